/*
 * Sums spectrum magnitudes into bands of equal mel width from 30 Hz up to a rate-dependent top,
 * then scales by the loudest band and compresses logarithmically.
 */
#include <algorithm>
#include <cmath>

#include "base/saturate.h"
#include "fft/mel_bands.h"

namespace fft {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;  // 2^-23
constexpr float kLowEdgeHz = 30.0f;
constexpr float kLowEdgeMel = 47.293438f;  // mel(30 Hz)

float mel(float hz) noexcept {
  return 2595.0f * std::log10(1.0f + hz / 700.0f);
}

}  // namespace

std::array<float, kMelBandCount> mel_bands(std::span<const float> magnitudes,
                                           std::uint32_t sample_rate,
                                           std::size_t fft_size) noexcept {
  std::array<float, kMelBandCount> bands{};
  if (sample_rate == 0 || magnitudes.empty() || fft_size == 0) return bands;
  // A rate of 44100 gives 16000 Hz and 8000 gives 4000 Hz; the lower limit of 31 keeps the top
  // above the 30 Hz edge.
  const float top_hz = std::max(std::min(0.5f * static_cast<float>(sample_rate), 16000.0f), 31.0f);
  const float span = std::max(mel(top_hz) - kLowEdgeMel, kEpsilon);
  const float bin_hz = static_cast<float>(sample_rate) / static_cast<float>(fft_size);
  for (std::size_t i = 1; i < magnitudes.size(); ++i) {
    const float hz = static_cast<float>(i) * bin_hz;
    if (!(hz >= kLowEdgeHz && hz <= top_hz)) continue;
    const float position = (mel(hz) - kLowEdgeMel) / span * static_cast<float>(kMelBandCount);
    // A bin exactly at top_hz lands on position kMelBandCount, one past the end, so the clamp puts
    // it in the last band.
    const int band =
        std::clamp(base::saturating_floor<int>(position), 0, static_cast<int>(kMelBandCount) - 1);
    // NaN and negative magnitudes add nothing.
    bands[static_cast<std::size_t>(band)] += std::fmax(magnitudes[i], 0.0f);
  }
  float peak = 0.0f;
  for (float band : bands) peak = std::fmax(peak, band);
  // Near-silent input skips the scaling and returns its raw sums. Otherwise the loudest band
  // becomes about ln 2 = 0.693 and an empty one stays just above zero.
  if (peak > kEpsilon) {
    for (float& band : bands) band = std::log(1.0f + band / peak + 0.000001f);
  }
  return bands;
}

}  // namespace fft
