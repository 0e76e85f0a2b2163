# Checks compiled objects whose arithmetic is pinned to the bit.
#
# Every object: no fused multiply-add instruction (vfmadd, vfmsub, vfnmadd, vfnmsub), which
# would change results between builds. With -DWIDE_OBJECTS=<regex>, every object whose path
# does not match holds no ymm or zmm register.
#
# With -DLEVELS_DIR=<folder> -DNAMESPACE=<ns>, the kernel builds found there
# (baseline.cpp.o, sse41.cpp.o, avx2.cpp.o) are checked too: the baseline and SSE4.1
# objects hold no 256-bit (ymm) instruction, the AVX2 object does, and the SSE4.1 and
# AVX2 objects define no global or weak symbol outside <ns>::<level> (a weak inline
# function compiled for AVX2 could otherwise be picked by the linker for baseline callers).
#
# With -DFMA_OBJECTS=<regex> -DFMA_FORM=<regex> -DFMA_FUNCTION=<regex> -DFMA_MOST=<n>, the
# objects whose path matches FMA_OBJECTS may hold fused multiply-adds written out by hand,
# and only those: every one must match FMA_FORM and lie in a function whose symbol matches
# FMA_FUNCTION, at most FMA_MOST in each such function, and at least one in the objects.
# Run with -DOBJECTS=<objects joined by |> -DOBJDUMP=<tool> -DNM=<tool>.

string(REPLACE "|" ";" objects "${OBJECTS}")
function(disassemble object out)
  execute_process(COMMAND "${OBJDUMP}" -d --no-show-raw-insn "${object}"
                  OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} failed on ${object}")
  endif()
  set(${out} "${listing}" PARENT_SCOPE)
endfunction()

if(objects STREQUAL "")
  message(FATAL_ERROR "no object files given")
endif()
set(fma_written 0)
foreach(object IN LISTS objects)
  disassemble("${object}" listing)
  if(DEFINED FMA_OBJECTS AND object MATCHES "${FMA_OBJECTS}")
    # Function headers ("<symbol>:") and fused multiply-add lines, in the listing's order.
    string(REGEX MATCHALL "<[^<>\n]+>:|vfn?m(add|sub)[^\n]*" items "${listing}")
    set(function "")
    set(in_function 0)
    foreach(item IN LISTS items)
      if(item MATCHES "^<(.+)>:$")
        set(function "${CMAKE_MATCH_1}")
        set(in_function 0)
      elseif(NOT item MATCHES "${FMA_FORM}")
        message(FATAL_ERROR "${object} holds a fused multiply-add not written out (${item})")
      elseif(NOT function MATCHES "${FMA_FUNCTION}")
        message(FATAL_ERROR "${object} holds a fused multiply-add in ${function}")
      else()
        math(EXPR in_function "${in_function} + 1")
        math(EXPR fma_written "${fma_written} + 1")
        if(in_function GREATER FMA_MOST)
          message(FATAL_ERROR
                  "${object} holds more than ${FMA_MOST} fused multiply-adds in ${function}")
        endif()
      endif()
    endforeach()
    continue()
  endif()
  string(REGEX MATCHALL "vfn?m(add|sub)[a-z0-9]*" hits "${listing}")
  if(hits)
    list(GET hits 0 first)
    message(FATAL_ERROR "${object} holds fused multiply-add instructions (${first})")
  endif()
endforeach()
if(DEFINED FMA_OBJECTS AND fma_written EQUAL 0)
  message(FATAL_ERROR "no object matching ${FMA_OBJECTS} holds the fused multiply-adds written out")
endif()
# With -DWIDE_OBJECTS=<regex>: every object whose path does not match it is baseline code
# and holds no 256-bit or 512-bit register.
if(DEFINED WIDE_OBJECTS)
  foreach(object IN LISTS objects)
    if(NOT object MATCHES "${WIDE_OBJECTS}")
      disassemble("${object}" listing)
      string(REGEX MATCH "%[yz]mm[0-9]+" hit "${listing}")
      if(hit)
        message(FATAL_ERROR "${object} is baseline code but uses ${hit}")
      endif()
    endif()
  endforeach()
endif()
if(NOT DEFINED LEVELS_DIR)
  if(DEFINED FMA_OBJECTS)
    message(STATUS "objects: no fused multiply-add but the ${fma_written} written out")
    return()
  endif()
  message(STATUS "objects: no fused multiply-add")
  return()
endif()

set(found "")
foreach(object IN LISTS objects)
  get_filename_component(name "${object}" NAME)
  foreach(level baseline sse41 avx2)
    if(name STREQUAL "${level}.cpp.o" AND object MATCHES "${LEVELS_DIR}")
      set(object_${level} "${object}")
      list(APPEND found ${level})
    endif()
  endforeach()
endforeach()
foreach(level baseline sse41 avx2)
  if(NOT DEFINED object_${level})
    message(FATAL_ERROR "no object file for the ${level} kernels among: ${OBJECTS}")
  endif()
endforeach()

function(count_ymm object out)
  disassemble("${object}" listing)
  string(REGEX MATCHALL "%ymm[0-9]+" hits "${listing}")
  list(LENGTH hits n)
  set(${out} ${n} PARENT_SCOPE)
endfunction()

foreach(level baseline sse41)
  count_ymm("${object_${level}}" n)
  if(NOT n EQUAL 0)
    message(FATAL_ERROR "the ${level} kernels use ymm registers (${n} operands)")
  endif()
endforeach()
count_ymm("${object_avx2}" n)
if(n EQUAL 0)
  message(FATAL_ERROR "the AVX2 kernels hold no ymm instruction: was -mavx2 applied?")
endif()

foreach(level sse41 avx2)
  execute_process(COMMAND "${NM}" -C --defined-only "${object_${level}}"
                  OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object_${level}}")
  endif()
  string(REPLACE "\n" ";" lines "${symbols}")
  foreach(line IN LISTS lines)
    # Local symbols (lower-case types) cannot be shared with another object.
    if(line MATCHES "^[0-9a-f]* [A-Zuvw] (.*)$")
      set(symbol "${CMAKE_MATCH_1}")
      # DW.ref.* (the unwinder's personality pointer) and __odr_asan.* (the address
      # sanitizer's one-definition markers) are data that the compiler adds to every object.
      if(NOT symbol MATCHES "^${NAMESPACE}::${level}::" AND NOT symbol MATCHES "^(DW\\.ref\\.|__odr_asan\\.)")
        message(FATAL_ERROR "the ${level} kernels export ${symbol}, which other code may link to")
      endif()
    endif()
  endforeach()
endforeach()
message(STATUS "kernel objects: no fused multiply-add; baseline and sse41 without ymm, avx2 with; no shared symbols")
