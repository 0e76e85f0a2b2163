#pragma once
// The histogram of 100 ms block peaks behind the typical peak of a measurement (a
// whole track or the live history): 321 bins of 0.5 dB from -120 dB.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace nattle {

inline constexpr std::size_t kPeakHistogramBins = 321;
using PeakHistogram = std::array<std::uint64_t, kPeakHistogramBins>;

// Counts one block peak level (dB); a non-finite level is not counted.
inline void count_peak(PeakHistogram& histogram, double level_db) noexcept {
  if (!std::isfinite(level_db)) return;
  const double bin = std::clamp(std::round((level_db + 120.0) * 2.0), 0.0, 320.0);
  ++histogram[static_cast<std::size_t>(bin)];
}

// The level the loudest 5 % of the blocks at most 18 dB under `loudness` (and above
// -70 dB) reach, at most `peak`; `peak` itself when the loudness is not finite or
// fewer than 20 blocks are that loud.
inline float typical_peak(const PeakHistogram& histogram, float loudness, float peak) noexcept {
  if (!std::isfinite(loudness)) return peak;
  const double floor_db = std::max(static_cast<double>(loudness) - 18.0, -70.0);
  const auto g = static_cast<std::size_t>(std::min(320.0, std::ceil((floor_db + 120.0) * 2.0)));
  std::uint64_t total = 0;
  for (std::size_t j = g; j < kPeakHistogramBins; ++j) total += histogram[j];
  if (total < 20) return peak;
  std::uint64_t running = 0;
  for (std::size_t j = kPeakHistogramBins; j-- > g;) {
    running += histogram[j];
    if (running > total / 20) return std::min(peak, static_cast<float>(j) * 0.5f - 120.0f);
  }
  return peak;
}

}  // namespace nattle
