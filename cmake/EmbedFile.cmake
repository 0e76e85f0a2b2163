# suite_embed_file(<target> <file> <symbol>): compiles the bytes of <file> into
# <target> through the assembler's .incbin, with a C++ accessor
#   std::span<const std::byte> <symbol>() noexcept;   (global namespace)
# that the target's code declares where it uses it. The object is rebuilt when
# the file changes; a file made by a custom command of the same directory is
# made first.
function(suite_embed_file target file symbol)
  set(_source "${CMAKE_CURRENT_BINARY_DIR}/embedded/${symbol}.cpp")
  file(CONFIGURE OUTPUT "${_source}" @ONLY CONTENT [==[
// The bytes of @file@, embedded at build time.
#include <cstddef>
#include <span>

__asm__(".pushsection .rodata.@symbol@,\"a\",@progbits\n"
        ".balign 16\n"
        "@symbol@_begin:\n"
        ".incbin \"@file@\"\n"
        "@symbol@_end:\n"
        ".popsection\n");

extern "C" const std::byte @symbol@_begin[];
extern "C" const std::byte @symbol@_end[];

std::span<const std::byte> @symbol@() noexcept {
  return {@symbol@_begin, @symbol@_end};
}
]==])
  set_source_files_properties("${_source}" PROPERTIES OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${_source}")
endfunction()
