// The Inter variable font, embedded at build time (the build names the TrueType file
// that setup unpacked: OSTREL_EMBEDDED_FONT_PATH).

#include <cstdint>
#include <memory>
#include <vector>

#include "ostrel/fonts/fonts.h"

#ifndef OSTREL_EMBEDDED_FONT_PATH
#error "OSTREL_EMBEDDED_FONT_PATH must name the Inter variable TrueType file"
#endif

__asm__(
    ".section .rodata.ostrel_inter,\"a\",@progbits\n"
    ".balign 16\n"
    ".globl ostrel_inter_font_begin\n"
    ".hidden ostrel_inter_font_begin\n"
    "ostrel_inter_font_begin:\n"
    ".incbin \"" OSTREL_EMBEDDED_FONT_PATH
    "\"\n"
    ".globl ostrel_inter_font_end\n"
    ".hidden ostrel_inter_font_end\n"
    "ostrel_inter_font_end:\n"
    ".previous\n");

extern "C" const std::uint8_t ostrel_inter_font_begin[];
extern "C" const std::uint8_t ostrel_inter_font_end[];

namespace ostrel {

const FontBytes& embedded_font_bytes() {
  // One copy per process: the toolkit's font entries share vectors.
  static const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
      ostrel_inter_font_begin, ostrel_inter_font_end);
  return bytes;
}

}  // namespace ostrel
