#include "fx/pitch_shifter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fx {

namespace {

float clamp_unit(float x) { return x < -1.0f ? -1.0f : x > 1.0f ? 1.0f : x; }  // NaN stays NaN

// t mod 1 into [0, 1); non-finite or rounding up to 1 gives 0.
float wrap_unit(float t) {
  float r = std::fmod(t, 1.0f);
  if (r < 0.0f) r += 1.0f;
  if (!std::isfinite(r) || r >= 1.0f) return 0.0f;
  return r;
}

float hann(float t) {
  if (!std::isfinite(t)) return 0.0f;
  float u = std::fmod(t, 1.0f);
  if (u < 0.0f) u += 1.0f;
  if (!(u < 1.0f)) return 0.0f;
  return 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * u);
}

}  // namespace

PitchShifter::PitchShifter(float sample_rate) {
  float rate = std::isfinite(sample_rate) ? sample_rate : 48000.0f;
  rate = std::clamp(rate, 8000.0f, 384000.0f);
  sample_rate_ = rate;
  const float nearest = std::round(0.06f * rate);
  window_frames_ = std::clamp<std::uint64_t>(static_cast<std::uint64_t>(nearest), 256, 4096);
  ring_.assign(4 * window_frames_, 0.0f);
}

void PitchShifter::set_semitones(float semitones) noexcept {
  float s = std::isfinite(semitones) ? std::clamp(semitones, -24.0f, 24.0f) : 0.0f;
  if (std::fabs(s - semitones_) < 0.001f) return;
  semitones_ = s;
  ratio_ = std::exp2(s / 12.0f);
  phase_step_ = std::min(std::fabs(ratio_ - 1.0f) /
                             static_cast<float>(std::max<std::uint64_t>(window_frames_, 1)),
                         0.25f);
  if (phase_step_ == 0.0f) phase_ = 0.0f;
}

float PitchShifter::read_tap(double delay) const noexcept {
  const double n = static_cast<double>(ring_.size());
  double d = std::isfinite(delay) ? std::clamp(delay, 0.0, std::max(n - 2.0, 0.0)) : 0.0;
  double p = std::fmod(static_cast<double>(write_index_) - d - 1.0, n);
  if (p < 0.0) p += n;
  if (!std::isfinite(p) || p >= n) p = 0.0;
  const std::size_t i = static_cast<std::size_t>(p);
  const float frac = std::clamp(static_cast<float>(p - static_cast<double>(i)), 0.0f, 1.0f);
  const std::size_t j = i + 1 == ring_.size() ? 0 : i + 1;
  return (1.0f - frac) * ring_[i] + frac * ring_[j];
}

float PitchShifter::process(float x) noexcept {
  ring_[write_index_] = clamp_unit(x);
  if (++write_index_ == ring_.size()) write_index_ = 0;
  if (phase_step_ == 0.0f) return clamp_unit(x);

  const float window = static_cast<float>(window_frames_);
  const bool up = ratio_ >= 1.0f;
  const float q = wrap_unit(phase_ + 0.5f);
  const float delay_a = (up ? 1.0f - phase_ : phase_) * window;
  const float delay_b = (up ? 1.0f - q : q) * window;
  const float tap_a = read_tap(delay_a);
  const float tap_b = read_tap(delay_b);
  const float weight_a = hann(phase_);
  const float weight_b = hann(q);
  const float y = (weight_a * tap_a + weight_b * tap_b) / std::max(weight_a + weight_b, 1e-6f);
  phase_ = wrap_unit(phase_ + phase_step_);
  return clamp_unit(y);
}

}  // namespace fx
