/*
 * Holds the per-track settings and derives from them the pan gains and the low-cut filter that the
 * mix applies. Both new settings and a change of content speed lead to design_low_cut, which skips
 * the redesign when the frequency has hardly moved.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "playback/stem_strip.h"

namespace playback {

StemStrip StemStrip::create(float sample_rate, float meter_coefficient) noexcept {
  StemStrip s;
  s.sample_rate = sample_rate;
  s.meter_coefficient = meter_coefficient;
  return s;
}

void StemStrip::design_low_cut() noexcept {
  // Below 20 Hz the old design stays in place. A NaN fails this comparison and gets the top
  // frequency on the next lines.
  if (low_cut_hz < 20.0f) return;
  const float top = 0.44f * sample_rate;
  // A 100 Hz cut at speed 2 is designed at 200 Hz; at a 48 kHz rate the limit is 21120 Hz.
  const float f = std::isnan(low_cut_hz) ? top : std::min(low_cut_hz * content_speed, top);
  if (std::fabs(f - designed_low_cut_hz) > 0.25f) {
    low_cut = high_pass_coefficients_f32(f, sample_rate, 0.707f);
    designed_low_cut_hz = f;
  }
}

void StemStrip::follow_content_speed(double speed) noexcept {
  const float s = std::isfinite(speed) && speed > 0.0 ? static_cast<float>(speed) : 1.0f;
  if (s == content_speed) return;
  content_speed = s;
  design_low_cut();
}

void StemStrip::apply_settings(const StripSettings& settings) noexcept {
  pan = settings.pan;
  low_cut_hz = settings.low_cut_hz;
  send = settings.send;

  design_low_cut();

  // A NaN pan would poison the whole main sum, and one beyond the ends would
  // turn a gain negative: both are held to the law's domain.
  const float p = std::isnan(settings.pan) ? 0.0f : std::clamp(settings.pan, -1.0f, 1.0f);
  // Centre and both ends are set exactly, since rounding in sin and cos would leave a trace of the
  // silent side.
  if (p == 0.0f) {
    pan_left = pan_right = 1.0f;
  } else if (p == -1.0f) {
    pan_left = kPanGainCap;
    pan_right = 0.0f;
  } else if (p == 1.0f) {
    pan_left = 0.0f;
    pan_right = kPanGainCap;
  } else {
    // For p = 0.5 the angle is 3/8 of pi, giving about 0.54 left and 1.31 right before the cap.
    const float angle = (p + 1.0f) * std::numbers::pi_v<float> / 4.0f;
    pan_left = std::min(std::numbers::sqrt2_v<float> * std::cos(angle), kPanGainCap);
    pan_right = std::min(std::numbers::sqrt2_v<float> * std::sin(angle), kPanGainCap);
  }
}

void StemStrip::reset() noexcept {
  memory[0] = memory[1] = BiquadMemoryF32{};
  peak[0] = peak[1] = 0.0f;
  mean_square[0] = mean_square[1] = 0.0f;
}

}  // namespace playback
