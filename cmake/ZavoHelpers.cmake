# zavo_add_gtest(NAME SOURCES <files> LIBS <targets> [LABELS <labels>] [ENV <VAR=value>...])
# Builds a GoogleTest program and registers its cases with CTest. Every test gets
# the label "core" unless LABELS says otherwise; the sanitizer build runs "core".
function(zavo_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE
    ZAVO_TEST_DATA_DIR="${ZAVO_SOURCE_DATA_DIR}"
    ZAVO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ZAVO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(NOT ARG_LABELS)
    set(ARG_LABELS core)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${ARG_LABELS}" ENVIRONMENT "${ARG_ENV}")
endfunction()
