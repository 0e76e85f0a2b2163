#pragma once
// Twelve-bin pitch-class profiles (index 0 = C ... 11 = B) and the one rule by
// which every such profile of the analysis is normalised.

#include <array>

namespace spectrum {

using PitchProfile = std::array<float, 12>;

// Below this (2^-23) an energy, a sum or a weight counts as nothing.
inline constexpr float kEnergyFloor = 1.1920929e-7f;

// Divides every value by the sum when the sum exceeds 2^-23; otherwise leaves the
// profile as it is. [any thread]
inline void normalize_pitch_profile(PitchProfile& profile) noexcept {
  float sum = 0.0f;
  for (float v : profile) sum += v;
  if (sum > kEnergyFloor) {
    for (float& v : profile) v /= sum;
  }
}

}  // namespace spectrum
