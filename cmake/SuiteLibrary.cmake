# suite_library(<target> [DEPS <targets>...] [PRIVATE_DEPS <targets>...]
#               [TEST_DEPS <targets>...] [BENCH_DEPS <targets>...])
#
# One library per directory: include/ is public, src/ (recursively) is the
# implementation, tests/*.cpp become <target>_tests, bench/*.cpp become
# <target>_bench. Sources are globbed so that adding a file needs no edit here.
function(suite_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;TEST_DEPS;BENCH_DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/src/*.c")
  if(_src)
    add_library(${target} STATIC ${_src})
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                               PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()

  if(SUITE_BUILD_TESTS AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    file(GLOB_RECURSE _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(_tests)
      add_executable(${target}_tests ${_tests})
      target_include_directories(${target}_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src"
                                 "${CMAKE_CURRENT_SOURCE_DIR}/tests")
      target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_PRIVATE_DEPS} ${ARG_TEST_DEPS}
                            test_support GTest::gtest GTest::gmock GTest::gtest_main)
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
                           WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
                           PROPERTIES LABELS ${target})
    endif()
  endif()

  if(SUITE_BUILD_BENCHMARKS AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/bench")
    file(GLOB_RECURSE _bench CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/bench/*.cpp")
    if(_bench)
      add_executable(${target}_bench ${_bench})
      target_link_libraries(${target}_bench PRIVATE ${target} ${ARG_PRIVATE_DEPS} ${ARG_BENCH_DEPS}
                            benchmark::benchmark benchmark::benchmark_main)
    endif()
  endif()
endfunction()
