#include "pitch/contour/yin_estimator.h"

#include <algorithm>
#include <cmath>

namespace pitch {

YinEstimator::YinEstimator(std::size_t size, std::size_t padding)
    : size_(size),
      padding_(std::min(padding, size)),
      difference_(padding_),
      normalized_(padding_) {}

std::optional<YinEstimate> yin_estimate(YinEstimator& estimator, std::span<const float> window,
                                        std::size_t size, std::uint32_t sample_rate, float min_hz,
                                        float max_hz, float power_threshold,
                                        float clarity_threshold) {
  if (size != estimator.size_ || window.size() < size || sample_rate == 0) return std::nullopt;
  const std::size_t lags = estimator.padding_;
  const std::size_t span = size - lags;  // samples each lag compares
  if (lags < 3 || span == 0) return std::nullopt;
  const float* x = window.data();

  double energy = 0.0;
  for (std::size_t j = 0; j < size; ++j) energy += static_cast<double>(x[j]) * x[j];
  if (!(energy >= power_threshold)) return std::nullopt;

  // d(tau) = sum over j of (x[j] - x[j + tau])^2. Looping over j outside and lags
  // inside keeps every d(tau) summed in j order and lets the inner loop vectorise.
  float* d = estimator.difference_.data();
  std::fill(d, d + lags, 0.0f);
  for (std::size_t j = 0; j < span; ++j) {
    const float xj = x[j];
    const float* shifted = x + j;
    for (std::size_t tau = 1; tau < lags; ++tau) {
      const float diff = xj - shifted[tau];
      d[tau] += diff * diff;
    }
  }

  // Cumulative mean normalised difference: d'(0) = 1.
  float* dn = estimator.normalized_.data();
  dn[0] = 1.0f;
  double running = 0.0;
  for (std::size_t tau = 1; tau < lags; ++tau) {
    running += d[tau];
    dn[tau] =
        running > 0.0 ? static_cast<float>(d[tau] * static_cast<double>(tau) / running) : 1.0f;
  }

  const float dip = 1.0f - std::clamp(clarity_threshold, 0.0f, 1.0f);
  std::size_t tau = 2;
  while (tau < lags && !(dn[tau] < dip)) ++tau;
  if (tau >= lags) return std::nullopt;
  while (tau + 1 < lags && dn[tau + 1] < dn[tau]) ++tau;

  // The parabola through the raw differences around the dip refines the period.
  double period = static_cast<double>(tau);
  if (tau + 1 < lags) {
    const double a = d[tau - 1], b = d[tau], c = d[tau + 1];
    const double curvature = a - 2.0 * b + c;
    if (curvature > 0.0) period += std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
  }
  const float frequency = static_cast<float>(static_cast<double>(sample_rate) / period);
  if (!(frequency >= min_hz && frequency <= max_hz)) return std::nullopt;
  return YinEstimate{frequency, std::clamp(1.0f - dn[tau], 0.0f, 1.0f)};
}

}  // namespace pitch
