# zavo_add_fmu(NAME <name> MODEL <static library> [RESOURCES <src>=<dest> ...])
# Builds an FMI 2.0 co-simulation FMU: <name>.so from the shared FMI layer and the
# model library (only the fmi2* functions exported, the C++ runtime linked in),
# modelDescription.xml written by the model's own describe program, and the zip
# ${CMAKE_BINARY_DIR}/<name>.fmu (target <name>_fmu).
function(zavo_add_fmu)
  cmake_parse_arguments(ARG "" "NAME;MODEL" "RESOURCES" ${ARGN})
  set(fmi ${PROJECT_SOURCE_DIR}/pluginlink/fmi)
  set(lib ${ARG_NAME}_fmu_binary)
  add_library(${lib} SHARED ${fmi}/fmu_export.cpp)
  target_include_directories(${lib} PRIVATE ${fmi})
  target_link_libraries(${lib} PRIVATE ${ARG_MODEL})
  set_target_properties(${lib} PROPERTIES OUTPUT_NAME ${ARG_NAME} PREFIX "" AUTOMOC OFF
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_fmu/binaries/linux64)
  target_link_options(${lib} PRIVATE LINKER:--version-script=${fmi}/fmu_exports.map)
  if(NOT ZAVO_SANITIZE AND NOT ZAVO_FUZZ)
    # Loads in any host. (Instrumented builds take the sanitizer runtime from the
    # host program, and the shared C++ runtime, whose start-up buffer the leak
    # checker would otherwise report once the library is unloaded.)
    target_link_options(${lib} PRIVATE -static-libstdc++ -static-libgcc LINKER:--no-undefined)
  endif()

  set(describe ${ARG_NAME}-fmu-description)
  add_executable(${describe} ${fmi}/describe_main.cpp)
  target_link_libraries(${describe} PRIVATE ${ARG_MODEL})
  set_target_properties(${describe} PROPERTIES AUTOMOC OFF)

  set(stage ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}_fmu)
  set(copies "")
  set(deps "")
  foreach(pair IN LISTS ARG_RESOURCES)
    string(REPLACE "=" ";" parts "${pair}")
    list(GET parts 0 src)
    list(GET parts 1 dest)
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy ${src} ${stage}/resources/${dest})
    list(APPEND deps ${src})
  endforeach()
  set(archive ${CMAKE_BINARY_DIR}/${ARG_NAME}.fmu)
  add_custom_command(OUTPUT ${archive}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/resources
    COMMAND ${describe} ${stage}/modelDescription.xml
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${archive}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${archive} --format=zip modelDescription.xml binaries resources
    WORKING_DIRECTORY ${stage}
    DEPENDS ${lib} ${describe} ${deps}
    COMMENT "Packing ${ARG_NAME}.fmu"
    VERBATIM)
  add_custom_target(${ARG_NAME}_fmu ALL DEPENDS ${archive})
endfunction()
