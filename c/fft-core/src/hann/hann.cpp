/*
 * Computes the magnitude spectrum of mean-free, Hann-windowed samples, and separately reduces a
 * list of magnitudes to the ratio of its geometric to its arithmetic mean.
 */
#include "fft/hann.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "fft/radix2.h"

namespace fft {

std::vector<float> hann_magnitudes(std::span<const float> samples, std::size_t requested_size) {
  // Rounded up to a power of two for the radix-2 transform: 1000 becomes 1024, and 0 becomes 2.
  const std::size_t n = std::max<std::size_t>(2, std::bit_ceil(requested_size));
  const std::size_t bins = n / 2 + 1;
  const std::size_t length = std::min(n, samples.size());
  if (length == 0) return std::vector<float>(bins, 0.0f);

  // Negative zero is the exact identity of float addition, so even a run of -0.0 samples keeps its
  // sign.
  float sum = -0.0f;
  for (std::size_t j = 0; j < length; ++j) sum += samples[j];
  const float mean = sum / static_cast<float>(length);

  // This window's expression rounds differently from `hann_window`'s, on purpose:
  // the stored spectra were measured with it.
  const float span = static_cast<float>(length == 1 ? 1 : length - 1);
  // The window spans only the samples present; the rest of the n points stay zero as padding.
  std::vector<float> re(n, 0.0f), im(n, 0.0f);
  for (std::size_t j = 0; j < length; ++j) {
    const float w =
        0.5f - std::cos((static_cast<float>(j) * (2.0f * std::numbers::pi_v<float>)) / span) * 0.5f;
    re[j] = (samples[j] - mean) * w;
  }
  radix2_fft_recursive(re, im, -1.0f);

  std::vector<float> magnitudes(bins);
  for (std::size_t k = 0; k < bins; ++k) magnitudes[k] = std::sqrt(im[k] * im[k] + re[k] * re[k]);
  return magnitudes;
}

float spectral_flatness(std::span<const float> magnitudes) {
  auto counts = [](float v) { return std::isfinite(v) && v >= 0.0f; };
  std::size_t count = 0;
  double sum = 0.0, peak = 0.0;
  for (float v : magnitudes) {
    if (!counts(v)) continue;
    ++count;
    sum += static_cast<double>(v);
    peak = std::max(peak, static_cast<double>(v));
  }
  if (count == 0 || sum <= 1e-12) return 0.0f;

  // The floor keeps the logarithm finite for zero bins and scales down with a small peak.
  // Magnitudes 1 and 0 become 1 and 1e-12: geometric mean 1e-6, arithmetic mean about 0.5,
  // flatness about 2e-6.
  const double floor = std::max(std::min(peak * 1e-12, 1e-12), std::numeric_limits<double>::min());
  double log_sum = 0.0, value_sum = 0.0;
  for (float v : magnitudes) {
    if (!counts(v)) continue;
    const double u = std::max(static_cast<double>(v), floor);
    log_sum += std::log(u);
    value_sum += u;
  }
  const double n = static_cast<double>(count);
  const double flatness = std::exp(log_sum / n) / (value_sum / n);
  return static_cast<float>(std::clamp(flatness, 0.0, 1.0));
}

}  // namespace fft
