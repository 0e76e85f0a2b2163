/*
 * Adds high-passed, asymmetric saturation to a signal and computes the harmonics it produces for
 * display. Parameters are turned into cached drive, bias and mix values by apply, which process
 * then uses with one remembered input per channel. The harmonic view runs a private stage, so it
 * leaves live filter state alone.
 */
#include "fx/mixbus/colour_stage.h"

#include <cmath>
#include <numbers>

#include "mixbus/stage_math.h"

namespace fx::mixbus {

ColourStage::ColourStage(float rate) noexcept : filters_(detail::filters_at<2>(rate)) {
  for (auto& f : filters_) f.set_cutoff_q(173.0f, 0.70710677f);
}

void ColourStage::apply(const ParamValues& v) noexcept {
  drive_ = std::pow(10.0f, v[kDrive] * 0.05f);
  bias_ = v[kAsymmetry] * 0.003f;
  const float b2 = 1.0f + bias_ * bias_;
  bias_level_ = bias_ / std::sqrt(b2);
  // The inverse of the sigmoid's slope at the bias point, per unit of drive.
  gain_norm_ = b2 * std::sqrt(b2) / drive_;
  mix_ = detail::at_most(v[kColourEnabled] * v[kAmount] * 0.01f * v[kSaturationMix] * 0.01f, 1.0f);
}

float ColourStage::process(unsigned channel, float x) noexcept {
  detail::check_channel(channel);
  const float p = previous_[channel];
  previous_[channel] = x;
  const float u1 = bias_ + drive_ * x;
  const float u0 = bias_ + drive_ * p;
  // The mean of u / sqrt(1 + u^2) over [u0, u1], the antiderivative's difference
  // quotient rewritten without u1 - u0 below the line: exact when u1 = u0.
  const float s = (u1 + u0) / (std::sqrt(u1 * u1 + 1.0f) + std::sqrt(u0 * u0 + 1.0f));
  // The averaged curve lies half a sample late, so the mean of both inputs is subtracted, leaving
  // only the distortion. Silence gives exactly the bias level and cancels.
  const float e = (s - bias_level_) * gain_norm_ - (x + p) * 0.5f;
  const auto out = filters_[channel].tick(e);
  return x + mix_ * out.high;
}

ColourHarmonics colour_harmonics(const Patch& patch, float rate, float level_db) noexcept {
  ColourHarmonics result;
  const float fs = detail::view_rate(rate);
  const float level = std::isfinite(level_db) ? detail::clamp_to(level_db, -72.0f, 24.0f) : -9.0f;
  result.level_db = level;
  // One cycle spans 64 samples, so 48000 Hz gives 750 Hz and each harmonic fits the analysis
  // length exactly.
  result.fundamental_hz = fs * 0.015625f;
  const float amplitude = std::pow(10.0f, level / 20.0f);
  for (unsigned n = 0; n < 64; ++n)
    result.input[n] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * float(n) / 64.0f);
  result.output = result.input;
  if (!patch.switches[kBypass - kValueCount] && patch.switches[kColourEnabled - kValueCount]) {
    ColourStage stage(fs);
    stage.apply(patch.to_values());
    // Repeated passes let the filter settle; only the last one remains in the output.
    for (unsigned pass = 0; pass < 24; ++pass)
      for (unsigned n = 0; n < 64; ++n) result.output[n] = stage.process(0, result.input[n]);
  }
  for (unsigned k = 1; k <= 12; ++k) {
    float c = 0.0f, s = 0.0f;
    for (unsigned n = 0; n < 64; ++n) {
      const float phase = 2.0f * std::numbers::pi_v<float> * float(k * n) / 64.0f;
      c += result.output[n] * std::cos(phase);
      s += result.output[n] * std::sin(phase);
    }
    // The factor is 2/64, which turns the sums into a peak amplitude. The floor below limits
    // readings to -120 dB.
    const float magnitude = std::hypot(c, s) * 0.03125f;
    result.harmonics_db[k - 1] = 20.0f * std::log10(magnitude > 1e-6f ? magnitude : 1e-6f);
  }
  return result;
}

}  // namespace fx::mixbus
