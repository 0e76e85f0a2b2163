/*
 * Maps values of a finite range to positions 0..1 and back, and moves a value by a fraction of the
 * range. Arithmetic is done in double, while results at the limits return the exact floats given.
 */
#include "nattle/views/value_range.h"

#include <cmath>

namespace nattle::views {

std::optional<ValueRange> ValueRange::make(float min, float max) {
  if (!std::isfinite(min) || !std::isfinite(max) || !(min <= max)) return std::nullopt;
  if (!std::isfinite(static_cast<double>(max) - static_cast<double>(min))) return std::nullopt;
  return ValueRange(min, max);
}

ValueRange::ValueRange(float min, float max)
    : min_(min),
      max_(max),
      span_(static_cast<double>(max) - min),
      given_min_(min),
      given_max_(max) {}

double ValueRange::clamp(float x) const {
  // NaN counts as 0, which is then clamped into the range.
  if (std::isnan(x)) x = 0.0f;
  const double v = x;
  if (v <= min_) return min_;
  if (v >= max_) return max_;
  return v;
}

double ValueRange::normalize(float x) const {
  // Avoids 0 / 0 when min equals max.
  if (span_ == 0.0) return 0.0;
  const double t = (clamp(x) - min_) / span_;
  return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
}

float ValueRange::limit(double x) const {
  if (x <= min_) return given_min_;
  if (x >= max_) return given_max_;
  const float rounded = static_cast<float>(x);
  // Rounding to float must not carry the result past a limit.
  if (rounded < given_min_) return given_min_;
  if (rounded > given_max_) return given_max_;
  return rounded;
}

std::optional<float> ValueRange::from_normalized(double position) const {
  if (!std::isfinite(position)) return std::nullopt;
  if (position <= 0.0) return given_min_;
  if (position >= 1.0) return given_max_;
  return limit(position * span_ + min_);
}

// The step is a fraction of the range: on 0..10, current 4 and step 0.1 give 5.
std::optional<float> ValueRange::nudge(float current, double step) const {
  if (step == 0.0 || !std::isfinite(step) || span_ == 0.0) return std::nullopt;
  return limit(step * span_ + clamp(current));
}

}  // namespace nattle::views
