#pragma once
// The rules both the host (publishing) and the inserts (reading) apply to the shared
// transport's values, so a value sanitised twice comes out the same.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/tempo_range.h"

namespace tamblin::companion {

inline constexpr std::uint32_t kMinRate = 8000;  // Hz
inline constexpr std::uint32_t kMaxRate = 384000;

// A finite speed above 0.1 within 0.25..2.5; anything else plays at 1.0.
inline double speed_factor(double speed) noexcept {
  return std::isfinite(speed) && speed > 0.1 ? std::clamp(speed, 0.25, 2.5) : 1.0;
}

// A finite tempo at or above the host range's lowest, else the default tempo.
inline double base_tempo(double tempo) noexcept {
  return std::isfinite(tempo) && tempo >= base::kHostTempoRange.lowest ? tempo
                                                                       : base::kDefaultTempoBpm;
}

// The base tempo capped at the host range's highest: what the host publishes and an
// offline render plays at.
inline double capped_base_tempo(double tempo) noexcept {
  return std::min(base_tempo(tempo), base::kHostTempoRange.highest);
}

inline std::uint32_t clamp_rate(std::uint32_t rate) noexcept {
  return std::clamp(rate, kMinRate, kMaxRate);
}

}  // namespace tamblin::companion
