/*
 * Derives three descriptors from a magnitude spectrum, placing bin k at k * rate / size Hz.
 * Rolloff and the low-band ratio weigh bins by squared magnitude, the centroid by plain magnitude.
 * Degenerate or near-silent input yields 0.
 */
#include "fft/spectral_shape.h"

#include <algorithm>

namespace fft {

namespace {

constexpr float kEpsilon = 1.1920929e-7f;

float bin_hz(std::size_t k, std::uint32_t rate, std::size_t size) noexcept {
  return static_cast<float>(k) * static_cast<float>(rate) / static_cast<float>(size);
}

bool degenerate(std::span<const float> m, std::uint32_t rate, std::size_t size) noexcept {
  return m.empty() || rate == 0 || size == 0;
}

}  // namespace

float spectral_rolloff(std::span<const float> magnitudes, std::uint32_t sample_rate,
                       std::size_t fft_size, float fraction) noexcept {
  if (degenerate(magnitudes, sample_rate, fft_size)) return 0.0f;
  float total = 0.0f;
  for (float m : magnitudes) total += m * m;
  // Written as a negation so that a NaN total also returns 0.
  if (!(total > kEpsilon)) return 0.0f;
  // Magnitudes 1, 2, 1 have energies 1, 4, 1; a fraction of 0.5 sets the target to 3, which the
  // running sum passes at bin 1.
  const float target = std::clamp(fraction, 0.0f, 1.0f) * total;
  float running = 0.0f;
  for (std::size_t k = 0; k < magnitudes.size(); ++k) {
    running += magnitudes[k] * magnitudes[k];
    if (running >= target) return bin_hz(k, sample_rate, fft_size);
  }
  return static_cast<float>(sample_rate) / 2.0f;
}

float spectral_centroid(std::span<const float> magnitudes, std::uint32_t sample_rate,
                        std::size_t fft_size) noexcept {
  if (degenerate(magnitudes, sample_rate, fft_size)) return 0.0f;
  float weighted = 0.0f, sum = 0.0f;
  for (std::size_t k = 0; k < magnitudes.size(); ++k) {
    weighted += bin_hz(k, sample_rate, fft_size) * magnitudes[k];
    sum += magnitudes[k];
  }
  if (!(sum > kEpsilon)) return 0.0f;
  // Magnitudes 1 and 3 at 100 and 200 Hz give 700 / 4 = 175 Hz.
  return weighted / sum;
}

float low_band_energy_ratio(std::span<const float> magnitudes, std::uint32_t sample_rate,
                            std::size_t fft_size, float upper_hz) noexcept {
  if (degenerate(magnitudes, sample_rate, fft_size)) return 0.0f;
  float total = 0.0f, low = 0.0f;
  for (std::size_t k = 0; k < magnitudes.size(); ++k) {
    const float e = magnitudes[k] * magnitudes[k];
    total += e;
    const float f = bin_hz(k, sample_rate, fft_size);
    // Bins below 20 Hz, bin 0 among them, count in the total but not in the low band, so the ratio
    // can stay under 1 even when upper_hz covers the whole spectrum.
    if (f >= 20.0f && f <= upper_hz) low += e;
  }
  if (!(total > kEpsilon)) return 0.0f;
  return std::clamp(low / total, 0.0f, 1.0f);
}

}  // namespace fft
