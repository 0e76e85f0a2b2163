#pragma once
// The fit of pitch-class weights to one of the 24 keys, shared by the song key
// tracker and the key of a sung melody: 0.65 x the weighted scale degrees plus
// 0.35 x the cosine to the Krumhansl-Kessler profile rotated onto the tonic.

#include <array>
#include <cmath>
#include <cstddef>

#include "harmony/pitch_class.h"
#include "spectrum/pitch_profile.h"

namespace tonality::detail {

struct DegreeWeight {
  int offset;  // semitones above the tonic
  float weight;
};

inline constexpr std::array<DegreeWeight, 7> kMajorDegrees = {
    {{0, 1.0f}, {2, 0.2f}, {4, 0.9f}, {5, 0.18f}, {7, 0.95f}, {9, 0.16f}, {11, 0.14f}}};
inline constexpr std::array<DegreeWeight, 7> kMinorDegrees = {
    {{0, 1.0f}, {2, 0.18f}, {3, 0.9f}, {5, 0.18f}, {7, 0.95f}, {8, 0.14f}, {10, 0.16f}}};
// Indexed by semitones above the tonic.
inline constexpr std::array<float, 12> kMajorProfile = {6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f,
                                                        2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f};
inline constexpr std::array<float, 12> kMinorProfile = {6.33f, 2.68f, 3.52f, 5.38f, 2.60f, 3.53f,
                                                        2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f};

// In single precision; the sums run over the degrees in table order and over the
// pitch classes from C. The cosine is 0 when either squared norm is at most 2^-23.
inline float key_fit(const std::array<float, 12>& p, harmony::PitchClass tonic,
                     bool minor) noexcept {
  const auto& degrees = minor ? kMinorDegrees : kMajorDegrees;
  const auto& profile = minor ? kMinorProfile : kMajorProfile;
  float a = 0.0f;
  for (const DegreeWeight& d : degrees) a += d.weight * p[(tonic + d.offset) % 12];
  float dot = 0.0f, rr = 0.0f, pp = 0.0f;
  for (std::size_t i = 0; i < 12; ++i) {
    const float r = profile[(i + 12 - tonic % 12) % 12];
    dot += r * p[i];
    rr += r * r;
    pp += p[i] * p[i];
  }
  const float c = (rr <= spectrum::kEnergyFloor || pp <= spectrum::kEnergyFloor)
                      ? 0.0f
                      : dot / (std::sqrt(rr) * std::sqrt(pp));
  return 0.65f * a + 0.35f * c;
}

}  // namespace tonality::detail
