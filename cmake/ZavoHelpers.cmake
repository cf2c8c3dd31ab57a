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

# zavo_add_fuzzer(NAME SOURCES <files> LIBS <targets> [CORPUS <dir>] [DICT <file>] [SECONDS <n>])
# Builds a libFuzzer target (clang only) and registers a short run of it with
# CTest under the label "fuzz". The libraries it links are instrumented by the
# top-level -fsanitize=fuzzer-no-link of the fuzz build.
function(zavo_add_fuzzer name)
  cmake_parse_arguments(ARG "" "CORPUS;DICT;SECONDS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  if(NOT ARG_SECONDS)
    set(ARG_SECONDS 20)
  endif()
  set(corpus_args "")
  if(ARG_DICT)
    list(APPEND corpus_args -dict=${ARG_DICT})
  endif()
  if(ARG_CORPUS)
    set(work "${CMAKE_CURRENT_BINARY_DIR}/${name}-corpus")
    add_test(NAME ${name}-corpus-init COMMAND ${CMAKE_COMMAND} -E copy_directory ${ARG_CORPUS} ${work})
    set_tests_properties(${name}-corpus-init PROPERTIES LABELS fuzz FIXTURES_SETUP ${name}-corpus)
    list(APPEND corpus_args ${work})
  endif()
  add_test(NAME ${name}-run COMMAND ${name} -max_total_time=${ARG_SECONDS} -rss_limit_mb=2048 -timeout=10 ${corpus_args})
  set_tests_properties(${name}-run PROPERTIES LABELS fuzz)
  if(ARG_CORPUS)
    set_tests_properties(${name}-run PROPERTIES FIXTURES_REQUIRED ${name}-corpus)
  endif()
endfunction()
