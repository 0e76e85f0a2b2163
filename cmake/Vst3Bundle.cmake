# suite_vst3_bundle(<target> SHELL <library> [OUTPUT_NAME <name>] [PREFIX <PREFIX>]
#                   [LINK <libraries>...] [RESOURCES <path>=<source>...])
#
# A plug-in module <name>.vst3/Contents/x86_64-linux/<name>.so at the top of the build
# tree, built from the shell folder's plugin/exports.cpp over <library> (the name is
# the target's unless OUTPUT_NAME gives another). Only the module's five entry points
# are exported: our code and every static library stay hidden, so several of our
# plug-ins can share a host. The bundle ships the code only: after each link the debug
# information moves into <name>.so.debug beside the bundle, which the module names by
# a debug link (a debugger finds it once copied next to the module). The kit's CJK face
# goes into Contents/Resources/fonts and each RESOURCES entry "<path>=<source file>"
# into Contents/Resources/<path> (copied when the source exists at build time), so the
# module finds them from its own folder wherever the host loads it from. Every bundle
# but the stem player's own is linked into d/tamblin/plugins, where the standalone
# program looks for its master insert and companions.
#
# The shell library's test target, where there is one, is built after the module and
# gets <PREFIX>_PLUGIN_BUNDLE and <PREFIX>_PLUGIN_MODULE (the bundle folder and the
# module file; PREFIX defaults to the upper-cased folder name).
# The RESOURCES entry of the ONNX Runtime that scripts/setup fetches, for a bundle whose
# module runs a model: once per bundle, in Contents/Resources/onnxruntime, a folder the
# runtime search of every product tries under its bundle's resources.
set(SUITE_ONNX_RUNTIME_RESOURCE
    "onnxruntime/libonnxruntime.so.1=${CMAKE_SOURCE_DIR}/resources/linux-x64/libonnxruntime.so.1")

function(suite_vst3_bundle target)
  cmake_parse_arguments(ARG "" "SHELL;OUTPUT_NAME;PREFIX" "LINK;RESOURCES" ${ARGN})
  if(NOT ARG_OUTPUT_NAME)
    set(ARG_OUTPUT_NAME "${target}")
  endif()
  if(NOT ARG_PREFIX)
    get_filename_component(_folder "${CMAKE_CURRENT_SOURCE_DIR}" NAME)
    string(TOUPPER "${_folder}" ARG_PREFIX)
  endif()
  set(_bundle "${CMAKE_BINARY_DIR}/${ARG_OUTPUT_NAME}.vst3")
  set(_exports "${CMAKE_SOURCE_DIR}/c/vst3-core/module/exports.map")

  add_library(${target} MODULE "${CMAKE_CURRENT_SOURCE_DIR}/plugin/exports.cpp")
  target_include_directories(${target} PRIVATE "${CMAKE_CURRENT_SOURCE_DIR}/src")
  target_link_libraries(${target} PRIVATE ${ARG_SHELL} ${ARG_LINK})
  set_target_properties(${ARG_SHELL} ${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                        VISIBILITY_INLINES_HIDDEN ON)
  set_target_properties(${target} PROPERTIES PREFIX "" OUTPUT_NAME "${ARG_OUTPUT_NAME}"
                        LIBRARY_OUTPUT_DIRECTORY "${_bundle}/Contents/x86_64-linux")
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL "-Wl,--version-script=${_exports}")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${_exports}")

  set(_resources "${_bundle}/Contents/Resources")
  set(_cjk "${CMAKE_SOURCE_DIR}/resources/fonts/NotoSansCJKsc-Regular.otf")
  list(APPEND ARG_RESOURCES "fonts/NotoSansCJKsc-Regular.otf=${_cjk}")
  foreach(_entry IN LISTS ARG_RESOURCES)
    if(NOT _entry MATCHES "^([^=]+)=(.+)$")
      message(FATAL_ERROR "suite_vst3_bundle: resource '${_entry}' is not <path>=<source>")
    endif()
    set(_to "${_resources}/${CMAKE_MATCH_1}")
    set(_from "${CMAKE_MATCH_2}")
    get_filename_component(_to_dir "${_to}" DIRECTORY)
    # A resource that setup has not made (yet) leaves the bundle without it; the
    # module then says the file is missing, as it would for a user's bundle.
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND "${CMAKE_COMMAND}" -DFROM=${_from} -DTO=${_to} -DDIR=${_to_dir}
                               -P "${CMAKE_SOURCE_DIR}/cmake/copy_if_present.cmake"
                       VERBATIM)
  endforeach()

  set(_debug "${CMAKE_BINARY_DIR}/${ARG_OUTPUT_NAME}.so.debug")
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND "${CMAKE_OBJCOPY}" --only-keep-debug "$<TARGET_FILE:${target}>" "${_debug}"
                     COMMAND "${CMAKE_OBJCOPY}" --strip-debug "--add-gnu-debuglink=${_debug}"
                             "$<TARGET_FILE:${target}>"
                     COMMENT "Splitting the debug information off ${ARG_OUTPUT_NAME}.so"
                     VERBATIM)

  # The standalone program loads its master insert and its stems' companions from
  # "plugins" beside it: a link there lets the program in the build tree find them.
  if(NOT ARG_OUTPUT_NAME STREQUAL "tamblin_plugin")
    set(_standalone_plugins "${CMAKE_BINARY_DIR}/d/tamblin/plugins")
    add_custom_command(TARGET ${target} POST_BUILD
                       COMMAND "${CMAKE_COMMAND}" -E make_directory "${_standalone_plugins}"
                       COMMAND "${CMAKE_COMMAND}" -E create_symlink "${_bundle}"
                               "${_standalone_plugins}/${ARG_OUTPUT_NAME}.vst3"
                       VERBATIM)
  endif()

  if(TARGET ${ARG_SHELL}_tests)
    add_dependencies(${ARG_SHELL}_tests ${target})
    target_compile_definitions(${ARG_SHELL}_tests PRIVATE
                               ${ARG_PREFIX}_PLUGIN_BUNDLE="${_bundle}"
                               ${ARG_PREFIX}_PLUGIN_MODULE="$<TARGET_FILE:${target}>")
  endif()
  set(${ARG_PREFIX}_PLUGIN_BUNDLE "${_bundle}" PARENT_SCOPE)
endfunction()
