# The nine translated tables of the plug-in catalog, written at build time from one
# plain-text source per language (texts/<code>.txt, the kit's text source format) by the
# kit's generator; the tests read the sources' folder for the spelling check.
set(_nattle_text_sources "")
foreach(_code IN ITEMS zh-CN zh-Hant ja ko de fr es pt ru)
  list(APPEND _nattle_text_sources "${CMAKE_CURRENT_LIST_DIR}/${_code}.txt")
endforeach()
set(_nattle_text_tables "${CMAKE_CURRENT_BINARY_DIR}/texts/translations.cpp")
add_custom_command(OUTPUT "${_nattle_text_tables}"
                   COMMAND ostrel_text_tables --product nattle::components nattle_translated_tables
                           "${_nattle_text_tables}" ${_nattle_text_sources}
                   DEPENDS ostrel_text_tables ${_nattle_text_sources}
                   COMMENT "Writing the mix-bus plug-in's translated text tables"
                   VERBATIM)
target_sources(nattle_shell PRIVATE "${_nattle_text_tables}")
if(TARGET nattle_shell_tests)
  target_compile_definitions(nattle_shell_tests PRIVATE
                             NATTLE_TEXTS_DIR="${CMAKE_CURRENT_LIST_DIR}")
endif()
