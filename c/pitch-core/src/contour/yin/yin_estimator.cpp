#include "pitch/contour/yin_estimator.h"

#include <algorithm>
#include <cmath>

namespace pitch {

namespace {
// How much shallower than the deepest dip the chosen one may be.
constexpr float kDipMargin = 0.1f;
// How far the deepest lag may lie from a whole multiple of the chosen one.
constexpr double kMultipleTolerance = 0.1;
}  // namespace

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

  // d(tau) = sum of (x[j] - x[j + tau])^2 over `span` pairs whose midpoints are
  // centred in the window, so that every lag describes the window's centre (and so
  // the frame's instant) rather than its first half. Eight partial sums let the
  // compiler use vector registers without reordering any one sum.
  float* d = estimator.difference_.data();
  d[0] = 0.0f;
  for (std::size_t tau = 1; tau < lags; ++tau) {
    const float* a = x + (lags - tau) / 2;
    const float* b = a + tau;
    float partial[8] = {};
    std::size_t j = 0;
    for (; j + 8 <= span; j += 8) {
      for (std::size_t l = 0; l < 8; ++l) {
        const float diff = a[j + l] - b[j + l];
        partial[l] += diff * diff;
      }
    }
    float sum = ((partial[0] + partial[1]) + (partial[2] + partial[3])) +
                ((partial[4] + partial[5]) + (partial[6] + partial[7]));
    for (; j < span; ++j) {
      const float diff = a[j] - b[j];
      sum += diff * diff;
    }
    d[tau] = sum;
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

  // The period is the first dip below 1 - clarity threshold that is nearly as deep
  // as the deepest dip and divides the deepest one's lag (a period repeats at its
  // multiples). A loose threshold would otherwise take the period of a strong
  // formant, such as a vowel's 700 Hz against its 83 Hz voice.
  std::size_t deepest = 2;
  for (std::size_t t = 3; t < lags; ++t) {
    if (dn[t] < dn[deepest]) deepest = t;
  }
  const float bound = 1.0f - std::clamp(clarity_threshold, 0.0f, 1.0f);
  if (!(dn[deepest] < bound)) return std::nullopt;
  const float dip = std::min(bound, dn[deepest] + kDipMargin);
  // The parabola through the raw differences around a dip's bottom: the lag to a
  // fraction of a sample.
  const auto refined = [&](std::size_t t) {
    double lag = static_cast<double>(t);
    if (t + 1 < lags) {
      const double a = d[t - 1], b = d[t], c = d[t + 1];
      const double curvature = a - 2.0 * b + c;
      if (curvature > 0.0) lag += std::clamp(0.5 * (a - c) / curvature, -0.5, 0.5);
    }
    return lag;
  };
  const double deepest_lag = refined(deepest);

  // Walking down a dip stops at the latest at the deepest lag, which always qualifies.
  std::size_t tau = 2;
  double period = deepest_lag;
  for (; tau < deepest; ++tau) {
    if (!(dn[tau] <= dip)) continue;
    while (dn[tau + 1] < dn[tau]) ++tau;  // to the dip's bottom
    if (tau == deepest) break;
    const double lag = refined(tau);
    const double multiple = deepest_lag / lag;
    if (std::fabs(multiple - std::round(multiple)) <= kMultipleTolerance) {
      period = lag;
      break;
    }
    while (tau + 1 < deepest && dn[tau + 1] <= dip) ++tau;  // past the rejected dip
  }
  const float frequency = static_cast<float>(static_cast<double>(sample_rate) / period);
  if (!(frequency >= min_hz && frequency <= max_hz)) return std::nullopt;
  return YinEstimate{frequency, std::clamp(1.0f - dn[tau], 0.0f, 1.0f)};
}

}  // namespace pitch
