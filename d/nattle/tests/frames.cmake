# The studio kit's headless frame runner (fixed-advance face, kept shapes, pixel probe)
# for the widget tests.
if(TARGET nattle_shell_tests)
  target_sources(nattle_shell_tests PRIVATE
                 "${CMAKE_SOURCE_DIR}/k/ostrel-studio-kit/tests/support/studio_frame.cpp"
                 "${CMAKE_SOURCE_DIR}/k/ostrel-kit/tests/support/rendered_frames.cpp")
  target_include_directories(nattle_shell_tests PRIVATE
                             "${CMAKE_SOURCE_DIR}/k/ostrel-studio-kit/tests")
endif()
