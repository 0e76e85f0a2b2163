#pragma once
// What the stereo fold view reads per frequency band from the engine's band powers:
// where the band sits between the speakers, how much of it is side signal, how loud it
// is, and whether it would nearly vanish in mono.
//
// [any thread]

#include <array>
#include <span>

#include "nattle/service/spectrum/spectrum_analysis.h"

namespace nattle::views {

inline constexpr std::size_t kStereoBands = nattle::kSpectrumBands;
// One band's powers: left, right and the left-right cross product.
using StereoBandInput = nattle::BandPower;

struct StereoBandReading {
  float balance = 0.0f;   // -1 (left) .. 1 (right)
  float side = 0.0f;      // 0 (all mid) .. 1 (all side)
  float level_db = 0.0f;  // the band's level, at least -120 dB
  float mid_db = 0.0f;    // the mid share of that level, at least -120 dB
  bool warning = false;   // audible, yet more than 6 dB down in mono
};

// Finite for every input, silence included (a NaN balance reads 0).
StereoBandReading stereo_band_reading(const StereoBandInput& band) noexcept;
std::array<StereoBandReading, kStereoBands> stereo_band_readings(
    std::span<const StereoBandInput, kStereoBands> bands) noexcept;

}  // namespace nattle::views
