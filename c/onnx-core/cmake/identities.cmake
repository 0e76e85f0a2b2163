# Reads the identities file named by SUITE_IDENTITIES_FILE (default: the one
# beside this folder): lines "name.bytes = N" and "name.sha256 = HEX", '#'
# starts a comment. suite_read_identity(name BYTES_VAR SHA_VAR) sets both
# variables, to empty texts when the file names no such file;
# suite_read_identity_from(FILE name BYTES_VAR SHA_VAR) reads another file of
# the same form.
set(SUITE_IDENTITIES_FILE "${CMAKE_CURRENT_LIST_DIR}/../default_identities.txt"
    CACHE FILEPATH "Sizes and SHA-256 digests of the model and runtime files this build trusts")

function(suite_read_identity name bytes_var sha_var)
  suite_read_identity_from("${SUITE_IDENTITIES_FILE}" ${name} _bytes _sha)
  set(${bytes_var} "${_bytes}" PARENT_SCOPE)
  set(${sha_var} "${_sha}" PARENT_SCOPE)
endfunction()

function(suite_read_identity_from identities_file name bytes_var sha_var)
  if(NOT EXISTS "${identities_file}")
    message(FATAL_ERROR "identities file not found: ${identities_file}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${identities_file}")
  file(STRINGS "${identities_file}" _lines)
  set(_bytes "")
  set(_sha "")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "^[ \t]*${name}\\.bytes[ \t]*=[ \t]*([^ \t#]*)")
      set(_bytes "${CMAKE_MATCH_1}")
    elseif(_line MATCHES "^[ \t]*${name}\\.sha256[ \t]*=[ \t]*([^ \t#]*)")
      set(_sha "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  if(NOT _bytes STREQUAL "" OR NOT _sha STREQUAL "")
    if(NOT _bytes MATCHES "^[1-9][0-9]*$" OR NOT _sha MATCHES "^[0-9a-f]+$")
      message(FATAL_ERROR "${identities_file}: ${name} needs a nonzero size and a lowercase SHA-256")
    endif()
    string(LENGTH "${_sha}" _len)
    if(NOT _len EQUAL 64)
      message(FATAL_ERROR "${identities_file}: ${name}.sha256 must have 64 digits")
    endif()
  endif()
  set(${bytes_var} "${_bytes}" PARENT_SCOPE)
  set(${sha_var} "${_sha}" PARENT_SCOPE)
endfunction()
