#pragma once
// Seconds to the bass engine's whole milliseconds.

#include <cstdint>

#include "base/saturate.h"

namespace grumbolt {

// Halves away from zero; negative and NaN give 0; saturating.
inline std::uint64_t seconds_to_ms(double seconds) noexcept {
  if (!(seconds > 0.0)) return 0;
  return base::saturating_round<std::uint64_t>(seconds * 1000.0);
}

}  // namespace grumbolt
