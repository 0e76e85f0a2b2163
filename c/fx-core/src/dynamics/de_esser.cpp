/*
 * Turns the whole signal down when its high frequencies get loud. A high-pass filter feeds only
 * the level detector, and the smoothed gain reduction is then applied to the unfiltered input.
 */
#include "fx/de_esser.h"

#include <algorithm>
#include <cmath>

#include "fx/setting_rules.h"

namespace fx {

namespace {
constexpr float kDetectorQ = 0.707f;
}

// The coefficients are the share of the old value kept per sample, so a larger one means slower
// movement.
DeEsser::DeEsser(float sample_rate, float frequency_hz) noexcept
    : rate_(sanitized_rate(sample_rate, 1000.0f, 768000.0f)),
      attack_(std::exp(-1.0f / (0.002f * rate_))),
      release_(std::exp(-1.0f / (0.020f * rate_))) {
  const float f = std::isfinite(frequency_hz) ? clamp_frequency(frequency_hz)
                                              : std::min(0.45f * rate_, 6000.0f);
  detector_ = Biquad::high_pass(f, rate_, kDetectorQ);
}

// A NaN would pass through the clamp, so callers check for finite values first.
float DeEsser::clamp_frequency(float f) const noexcept {
  return std::clamp(f, 20.0f, 0.45f * rate_);
}

void DeEsser::set_frequency(float frequency_hz) noexcept {
  if (!std::isfinite(frequency_hz)) return;
  detector_ = Biquad::high_pass(clamp_frequency(frequency_hz), rate_, kDetectorQ);
}

float DeEsser::process(float x) noexcept {
  if (!std::isfinite(x)) x = 0.0f;
  const float s = detector_.process(x);
  const float a = std::fabs(s);
  const float level = a < 1e-10f ? -200.0f : 20.0f * std::log10(a);
  // With ratio 4, a level 12 dB over the threshold aims for -9 dB.
  const float target =
      level > threshold_db ? -(1.0f - 1.0f / ratio_) * (level - threshold_db) : 0.0f;
  float r = std::isfinite(gain_reduction_db) ? gain_reduction_db : 0.0f;
  const float c = target < r ? attack_ : release_;
  r = c * r + (1.0f - c) * target;
  gain_reduction_db = r;
  return x * std::pow(10.0f, r / 20.0f);
}

void DeEsser::reset() noexcept {
  detector_.reset();
  gain_reduction_db = 0.0f;
}

}  // namespace fx
