# suite_library(<target> [CONCURRENT] [SINGLE_THREADED_TESTS <regex>]
#               [CONCURRENT_TESTS <regex>] [DEPS <targets>...] [PRIVATE_DEPS <targets>...]
#               [TEST_DEPS <targets>...] [BENCH_DEPS <targets>...])
#
# One library per directory: include/ is public, src/ (recursively) is the
# implementation, tests/*.cpp become <target>_tests, bench/*.cpp become
# <target>_bench. Sources are globbed so that adding a file needs no edit here.
#
# Every test carries the label <target>. CONCURRENT marks a library whose code
# runs on several threads at once (audio thread, workers, lock-free channels):
# its tests also carry the label "concurrent" and its test binary joins the
# target concurrent_tests, which the test command builds and runs under the
# thread sanitizer, where wrong memory orders show. Tests of such a library
# whose names match SINGLE_THREADED_TESTS run on one thread only (picture
# galleries, say): the sanitizer finds nothing there and multiplies their run
# time, so they keep only the library's label.
#
# The sanitizer tree (SUITE_CONCURRENT_ONLY) builds test binaries only to run
# them under the sanitizer. A large library whose threads sit in a few places
# names, with CONCURRENT_TESTS, the test files (paths below tests/, a regex)
# that drive them; there its binary holds only those *_test.cpp files and the
# shared test helpers beside them, so the sanitizer tree does not compile
# hundreds of single-threaded tests it would never run.
function(suite_library target)
  cmake_parse_arguments(ARG "CONCURRENT" "SINGLE_THREADED_TESTS;CONCURRENT_TESTS" "DEPS;PRIVATE_DEPS;TEST_DEPS;BENCH_DEPS" ${ARGN})
  file(GLOB_RECURSE _src CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/src/*.c")
  if(_src)
    add_library(${target} STATIC ${_src})
    target_include_directories(${target} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include"
                               PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    target_precompile_headers(${target} REUSE_FROM suite_standard_headers)
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()

  if(SUITE_BUILD_TESTS AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
    file(GLOB_RECURSE _tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
    if(SUITE_CONCURRENT_ONLY AND ARG_CONCURRENT AND ARG_CONCURRENT_TESTS)
      set(_kept)
      foreach(_file IN LISTS _tests)
        file(RELATIVE_PATH _relative "${CMAKE_CURRENT_SOURCE_DIR}/tests" "${_file}")
        if(NOT _relative MATCHES "_test[.]cpp$" OR _relative MATCHES "${ARG_CONCURRENT_TESTS}")
          list(APPEND _kept "${_file}")
        endif()
      endforeach()
      set(_tests ${_kept})
    endif()
    if(_tests)
      add_executable(${target}_tests ${_tests})
      target_include_directories(${target}_tests PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src"
                                 "${CMAKE_CURRENT_SOURCE_DIR}/tests")
      target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_PRIVATE_DEPS} ${ARG_TEST_DEPS}
                            test_support GTest::gtest GTest::gmock GTest::gtest_main)
      # Every test file parses the test framework's headers: once per tree is enough.
      target_precompile_headers(${target}_tests REUSE_FROM test_framework_pch)
      # Test code is optimised for a quick build; the code under test keeps the tree's
      # optimisation in its libraries.
      target_compile_options(${target}_tests PRIVATE -Og)
      gtest_discover_tests(${target}_tests DISCOVERY_MODE PRE_TEST
                           WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
                           PROPERTIES LABELS ${target}
                           # A skipped test is reported as skipped, not passed, so the
                           # test command can list what did not run and why.
                           SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
      if(ARG_CONCURRENT)
        # Discovery passes its properties as a flat list, which cannot hold a
        # list of labels; this script runs after it and sets both labels.
        set(_labels "${CMAKE_CURRENT_BINARY_DIR}/${target}_tests_labels.cmake")
        file(WRITE "${_labels}"
             "foreach(_test IN LISTS ${target}_tests_TESTS)\n"
             "  if(\"${ARG_SINGLE_THREADED_TESTS}\" STREQUAL \"\" OR NOT _test MATCHES \"${ARG_SINGLE_THREADED_TESTS}\")\n"
             "    set_tests_properties(\"\${_test}\" PROPERTIES LABELS \"${target};concurrent\")\n"
             "  endif()\n"
             "endforeach()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${_labels}")
        add_dependencies(concurrent_tests ${target}_tests)
      endif()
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
