#pragma once
// Spectrum snapshots made to order for the report and assistant tests.

#include <array>
#include <cmath>

#include "nattle/service/spectrum/spectrum_analysis.h"

namespace nattle::test {

// The group levels (dB relative to the mean of groups 2..13) at which every
// standardised group input of the style estimator is 0: a mix the estimator sees as
// typical.
inline constexpr std::array<float, 16> kTypicalGroupsDb = {
    -20.0f,     -3.0820312f, 9.1953125f,  7.7460938f,  6.9960938f,  5.6171875f,
    3.3632812f, 1.5585938f,  -1.34375f,   -3.8789062f, -5.3867188f, -6.0117188f,
    -8.199219f, -9.652344f,  -11.035156f, -20.0f};

// A frame whose 16 groups of three bands carry 10^(level / 10) each, with the side
// `side_db` below the mid, tonal levels at -20 dB and a correlation of 0.9.
inline SpectrumAnalysis frame_with_groups(const std::array<float, 16>& group_db,
                                          float side_db = -12.0f) {
  SpectrumAnalysis frame;
  const float side_share = std::pow(10.0f, side_db / 10.0f);
  for (std::size_t i = 0; i < kSpectrumBands; ++i) {
    const float band = std::pow(10.0f, group_db[i / 3] / 10.0f) / 3.0f;
    const float mid = band / (1.0f + side_share);
    const float side = band - mid;
    // P / 4 + X / 2 = mid and P / 4 - X / 2 = side with equal channel powers.
    frame.bands[i] = {mid + side, mid + side, mid - side};
  }
  frame.tonal = {-20.0f, -20.0f, -20.0f, -20.0f};
  frame.correlation = 0.9f;
  return frame;
}

}  // namespace nattle::test
