# What is installed besides the programs and the bundled data (those have their
# rules in their own folders), and the Debian package: cpack -G DEB in the build
# folder writes zavo_<version>-<release>_<arch>.deb. Configure with
# -DCMAKE_INSTALL_PREFIX=/usr for a package, so the manual pages name /usr paths.

# The user manual (the Help menus find it beside the programs).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The Python package, where Debian's python3 finds it.
set(ZAVO_PYTHON_DIR "lib/python3/dist-packages" CACHE STRING
    "Where the Python package zavo is installed, relative to the prefix")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/python/zavo DESTINATION ${ZAVO_PYTHON_DIR}
  PATTERN __pycache__ EXCLUDE
  PATTERN tests EXCLUDE
  PATTERN "*.pyc" EXCLUDE)
if(TARGET zavo_python_core)
  install(TARGETS zavo_python_core LIBRARY DESTINATION ${ZAVO_PYTHON_DIR}/zavo)
endif()
# The package's metadata, so that gymnasium finds zavo/LaneKeeping-v0 through its entry point.
file(STRINGS ${PROJECT_SOURCE_DIR}/python/pyproject.toml _zavo_py_version REGEX "^version = ")
string(REGEX REPLACE "^version = \"(.*)\"$" "\\1" _zavo_py_version "${_zavo_py_version}")
set(_zavo_dist_info ${CMAKE_BINARY_DIR}/zavo-${_zavo_py_version}.dist-info)
file(WRITE ${_zavo_dist_info}/METADATA
  "Metadata-Version: 2.1\nName: zavo\nVersion: ${_zavo_py_version}\n")
file(WRITE ${_zavo_dist_info}/entry_points.txt "[gymnasium.envs]\nzavo = zavo.env:register_envs\n")
install(DIRECTORY ${_zavo_dist_info} DESTINATION ${ZAVO_PYTHON_DIR})

# The sources of the two MATLAB functions, for building them with MATLAB's mex
# (the README's commands, run in share/zavo/src).
set(zavo_src "${CMAKE_INSTALL_DATADIR}/zavo/src")
install(FILES
  ${PROJECT_SOURCE_DIR}/pluginlink/protocol.h ${PROJECT_SOURCE_DIR}/pluginlink/protocol.cpp
  ${PROJECT_SOURCE_DIR}/pluginlink/socket_io.h ${PROJECT_SOURCE_DIR}/pluginlink/socket_io.cpp
  ${PROJECT_SOURCE_DIR}/pluginlink/plugin_client.h ${PROJECT_SOURCE_DIR}/pluginlink/plugin_client.cpp
  DESTINATION ${zavo_src}/pluginlink)
install(FILES
  ${PROJECT_SOURCE_DIR}/pluginlink/simulink_block/vimbel.cpp
  ${PROJECT_SOURCE_DIR}/pluginlink/simulink_block/vimbel_link.h
  ${PROJECT_SOURCE_DIR}/pluginlink/simulink_block/vimbel_link.cpp
  DESTINATION ${zavo_src}/pluginlink/simulink_block)
install(FILES
  ${PROJECT_SOURCE_DIR}/elevation/hobnik.cpp
  ${PROJECT_SOURCE_DIR}/elevation/elevation.h ${PROJECT_SOURCE_DIR}/elevation/elevation.cpp
  DESTINATION ${zavo_src}/elevation)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/ground/ DESTINATION ${zavo_src}/ground
  FILES_MATCHING PATTERN "*.h" PATTERN "*.cpp"
  PATTERN tests EXCLUDE PATTERN testing EXCLUDE)

# Debian's copyright file and changelog (gzip -9n, as the policy asks).
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(ZAVO_DEB_VERSION "${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}")
set(ZAVO_PACKAGE_MAINTAINER "zavo maintainers <maintainers@zavo-simulator.org>" CACHE STRING
    "Maintainer named in the Debian package")
string(TIMESTAMP ZAVO_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)  # honours SOURCE_DATE_EPOCH
configure_file(${PROJECT_SOURCE_DIR}/data/debian/changelog.in
  ${CMAKE_BINARY_DIR}/debian/changelog.Debian @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
  COMMAND gzip -9nf -k changelog.Debian
  DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/debian
  VERBATIM)
add_custom_target(zavo_debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright
  ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The installed programs and manual pages, for scripts/test-install.sh.
get_property(zavo_programs GLOBAL PROPERTY ZAVO_INSTALLED_PROGRAMS)
get_property(zavo_man_pages GLOBAL PROPERTY ZAVO_MAN_PAGES)
string(REPLACE ";" "\n" zavo_programs "${zavo_programs}")
string(REPLACE ";" "\n" zavo_man_pages "${zavo_man_pages}")
file(WRITE ${CMAKE_BINARY_DIR}/installed-programs.txt "${zavo_programs}\n")
file(WRITE ${CMAKE_BINARY_DIR}/installed-man-pages.txt "${zavo_man_pages}\n")
file(WRITE ${CMAKE_BINARY_DIR}/installed-octave-dir.txt "${ZAVO_OCTAVE_MEX_DIR}\n")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME zavo)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${ZAVO_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "vehicle-dynamics driving simulator with a scene generator")
# CPack puts the summary first and indents these lines; an empty line parts paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "zavo simulates a four-wheeled car in real time on the ground of a VRML 2.0
world, driven with a joystick, a steering wheel or the keyboard, or headless
from scripts. Simulink models and scripts read and write its states over TCP.

The package holds the simulator (zavo), the scene generator (plavik7) that
shapes terrains, roads, trees and buildings into worlds, the world viewer
(zavo-view), the plug-in client (zavo-plug), the vehicle file tool
(zavo-vehicle), the Octave elevation function (hobnik), the Python package
zavo, a demo world and the user manual.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Library dependencies come from dpkg-shlibdeps; the rest is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Coin loads the texture reader (simage) at run time; Qt its window plug-in;
# the FMU host libxml2 and libzip.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "python3, qt6-qpa-plugins, libsimage20, libxml2, libzip4")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "octave")
set(CPACK_STRIP_FILES ON)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
