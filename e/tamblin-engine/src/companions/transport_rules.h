#pragma once
// The rules both the host (publishing) and the inserts (reading) apply to the shared
// transport's values, so a value sanitised twice comes out the same.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tamblin::companion {

inline constexpr std::uint32_t kMinRate = 8000;  // Hz
inline constexpr std::uint32_t kMaxRate = 384000;

// A finite speed above 0.1 within 0.25..2.5; anything else plays at 1.0.
inline double speed_factor(double speed) noexcept {
  return std::isfinite(speed) && speed > 0.1 ? std::clamp(speed, 0.25, 2.5) : 1.0;
}

// A finite tempo of at least 20 BPM, else 120.
inline double base_tempo(double tempo) noexcept {
  return std::isfinite(tempo) && tempo >= 20.0 ? tempo : 120.0;
}

inline std::uint32_t clamp_rate(std::uint32_t rate) noexcept {
  return std::clamp(rate, kMinRate, kMaxRate);
}

}  // namespace tamblin::companion
