include(GoogleTest)

# A test's time limit. The crash-cut proofs replay thousands of cut files and
# run several times slower under the sanitizers, so that build gets more.
if(INKNOTE_SANITIZE)
  set(INKNOTE_TEST_TIMEOUT 900)
else()
  set(INKNOTE_TEST_TIMEOUT 300)
endif()

# inknote_add_tests(<prefix> LIBS <libs...> [SUPPORT <sources...>])
# Every *_test.cpp file of the calling folder becomes one test program; each
# test runs in its own process, since the libraries keep process-wide state.
function(inknote_add_tests prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;SUPPORT" ${ARGN})
  file(GLOB test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp")
  foreach(src ${test_sources})
    get_filename_component(stem ${src} NAME_WE)
    set(target ${prefix}_${stem})
    add_executable(${target} ${src} ${ARG_SUPPORT})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    gtest_discover_tests(${target}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT ${INKNOTE_TEST_TIMEOUT})
  endforeach()
endfunction()

# inknote_add_benchmarks(<prefix> LIBS <libs...>): every *_bench.cpp becomes a program.
function(inknote_add_benchmarks prefix)
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB bench_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp")
  foreach(src ${bench_sources})
    get_filename_component(stem ${src} NAME_WE)
    add_executable(${prefix}_${stem} ${src})
    target_link_libraries(${prefix}_${stem} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
  endforeach()
endfunction()
