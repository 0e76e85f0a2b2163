/*
 * Evaluates two channels at a fractional position with a short windowed sinc. create fills one
 * flat table with a normalised row of taps for each 1/256 step of the fraction, and interpolate
 * blends the two rows around the requested fraction.
 */
#include "resample/sinc_interpolator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace resample {

std::array<float, kInterpolatorTaps> sinc_row(std::size_t row, double cutoff) {
  constexpr double kPi = std::numbers::pi;
  double values[kInterpolatorTaps];
  double sum = 0.0;
  for (std::size_t k = 0; k < kInterpolatorTaps; ++k) {
    // Distance in samples from the interpolation point to tap k's sample.
    const double t = static_cast<double>(k) - 15.0 - static_cast<double>(row) / 256.0;
    // sin(cutoff·π·t)/(π·t) tends to cutoff as t goes to 0, where the quotient itself would be
    // 0/0; row 0 meets this at tap 15.
    const double s = std::fabs(t) < 0x1p-52 ? cutoff : std::sin(cutoff * kPi * t) / (kPi * t);
    const double w = 0.42 + 0.5 * std::cos(kPi * t / 16.0) + 0.08 * std::cos(2.0 * kPi * t / 16.0);
    values[k] = w * s;
    sum += values[k];
  }
  std::array<float, kInterpolatorTaps> out;
  // Dividing by the sum makes the taps of every row add up to about 1, so a constant signal keeps
  // its level at any fraction.
  for (std::size_t k = 0; k < kInterpolatorTaps; ++k) out[k] = static_cast<float>(values[k] / sum);
  return out;
}

std::optional<SincInterpolator> SincInterpolator::create(double ratio) {
  if (!(ratio > 0.0) || !std::isfinite(ratio)) return std::nullopt;
  SincInterpolator interpolator;
  // Above 1 the ratio lowers the cutoff: 2.0 gives 0.45, while 0.5 keeps 0.9.
  interpolator.cutoff_ = 0.9 / (ratio > 1.0 ? ratio : 1.0);
  interpolator.table_.reserve(kInterpolatorRows * kInterpolatorTaps);
  for (std::size_t r = 0; r < kInterpolatorRows; ++r) {
    const auto values = sinc_row(r, interpolator.cutoff_);
    interpolator.table_.insert(interpolator.table_.end(), values.begin(), values.end());
  }
  return interpolator;
}

InterpolatedPair SincInterpolator::interpolate(std::span<const float, kInterpolatorTaps> first,
                                               std::span<const float, kInterpolatorTaps> second,
                                               double f) const noexcept {
  double a = 0.0;
  if (std::isfinite(f)) a = (f < 0.0 ? 0.0 : (f > 1.0 ? 1.0 : f)) * 256.0;
  // Capping r at 255 keeps hi within the table, which therefore needs a row 256. For f = 1.0, a is
  // 256, r is 255 and frac is 1, which yields row 256 itself. A non-finite f is treated as 0.
  const std::size_t r = std::min<std::size_t>(static_cast<std::size_t>(std::trunc(a)), 255);
  const float frac = static_cast<float>(a - static_cast<double>(r));
  const float* lo = table_.data() + r * kInterpolatorTaps;
  const float* hi = lo + kInterpolatorTaps;
  float sum_first = 0.0f;
  float sum_second = 0.0f;
  for (std::size_t k = 0; k < kInterpolatorTaps; ++k) {
    const float coefficient = (hi[k] - lo[k]) * frac + lo[k];
    sum_first += coefficient * first[k];
    sum_second += coefficient * second[k];
  }
  return {sum_first, sum_second};
}

}  // namespace resample
