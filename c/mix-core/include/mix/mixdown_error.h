#pragma once
// The mixdown's error: one kind per failure, each with a fixed display text.

#include <ostream>
#include <string_view>

namespace mix {

enum class MixdownError {
  InvalidStem,     // a fader or pan outside its range
  InvalidStemPcm,  // a mixed stem that is not finite mono or stereo at the mix rate
  InvalidCeiling,
  MemoryBudget,
  PcmRange,  // a mixed sample beyond the 32-bit float range
  Cancelled,
};

// The display text, e.g. "mixdown cancelled".
std::string_view error_text(MixdownError e) noexcept;
// The variant name, e.g. "MemoryBudget".
std::string_view debug_name(MixdownError e) noexcept;
std::ostream& operator<<(std::ostream& os, MixdownError e);

}  // namespace mix
