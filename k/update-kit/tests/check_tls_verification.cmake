# Fails when any C or C++ source of the suite names libcurl's peer or host
# verification switches; the product relies on their verifying defaults.
file(GLOB_RECURSE _sources
     "${ROOT}/c/*.cpp" "${ROOT}/c/*.h" "${ROOT}/c/*.c" "${ROOT}/k/*.cpp" "${ROOT}/k/*.h"
     "${ROOT}/e/*.cpp" "${ROOT}/e/*.h" "${ROOT}/d/*.cpp" "${ROOT}/d/*.h" "${ROOT}/test/*.cpp"
     "${ROOT}/test/*.h")
set(_found "")
foreach(_file IN LISTS _sources)
  file(STRINGS "${_file}" _lines REGEX "SSL_VERIFY(PEER|HOST)|VERIFYPEER|VERIFYHOST")
  if(_lines)
    list(APPEND _found "${_file}")
  endif()
endforeach()
list(LENGTH _sources _count)
if(_count EQUAL 0)
  message(FATAL_ERROR "no sources found under ${ROOT}")
endif()
if(_found)
  list(JOIN _found "\n  " _list)
  message(FATAL_ERROR "TLS verification options appear in:\n  ${_list}")
endif()
message(STATUS "${_count} sources checked: no TLS verification switch is touched")
