# Install rules shared by the programs: each program's CMakeLists calls
#   zavo_install_program(<target> [MAN <arguments that print its help>])
# next to its add_executable. The program goes to bin/; with MAN its manual page
# <target>.1 is written at build time from the help text it prints (plus
# data/man/<target>.txt when present), so the page and --help cannot drift.
include(GNUInstallDirs)

option(ZAVO_MANPAGES "Write the manual pages from the programs' --help texts" ON)
if(ZAVO_MANPAGES AND NOT ZAVO_SANITIZE)
  find_package(Python3 COMPONENTS Interpreter)
  if(NOT Python3_Interpreter_FOUND)
    message(STATUS "No python3: the manual pages are not written")
  endif()
endif()
set(ZAVO_MAN_DIR "${CMAKE_BINARY_DIR}/man")

function(zavo_install_program target)
  cmake_parse_arguments(ARG "" "" "MAN" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  set_property(GLOBAL APPEND PROPERTY ZAVO_INSTALLED_PROGRAMS ${target})
  if(NOT ARG_MAN OR NOT ZAVO_MANPAGES OR ZAVO_SANITIZE OR NOT Python3_Interpreter_FOUND)
    return()
  endif()
  set(page "${ZAVO_MAN_DIR}/${target}.1.gz")
  set(extra "${PROJECT_SOURCE_DIR}/data/man/${target}.txt")
  set(extra_args "")
  set(extra_dep "")
  if(EXISTS "${extra}")
    set(extra_dep "${extra}")
    set(extra_args --extra "${extra}"
      --define "DATADIR=${CMAKE_INSTALL_FULL_DATADIR}/zavo"
      --define "DOCDIR=${CMAKE_INSTALL_FULL_DOCDIR}"
      --define "BINDIR=${CMAKE_INSTALL_FULL_BINDIR}")
  endif()
  add_custom_command(
    OUTPUT "${page}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${ZAVO_MAN_DIR}"
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/data/man/help_to_man.py"
            --out "${page}" --name ${target} --version ${PROJECT_VERSION} ${extra_args}
            -- $<TARGET_FILE:${target}> ${ARG_MAN}
    DEPENDS ${target} "${PROJECT_SOURCE_DIR}/data/man/help_to_man.py"
            ${extra_dep}
    COMMENT "Writing the manual page ${target}(1)"
    VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS "${page}")
  install(FILES "${page}" DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  set_property(GLOBAL APPEND PROPERTY ZAVO_MAN_PAGES ${target})
endfunction()
