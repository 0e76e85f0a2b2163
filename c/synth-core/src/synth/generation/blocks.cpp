#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/enclosure.h"
#include "dsp/periodic/scalar_bounds.h"
#include "synth/generation.h"
#include "synth/numeric.h"

namespace synth {

float polyblep(float t, float dt) noexcept {
  if (dt > t) {
    const float x = t / dt;
    return 2.0f * x - x * x - 1.0f;
  }
  if (t > 1.0f - dt) {
    const float x = (t - 1.0f) / dt;
    return x * x + 2.0f * x + 1.0f;
  }
  return 0.0f;
}

float BandLimitedOscillator::leak_for(float rate, float inc) noexcept {
  const float quarter = 0.25f * inc;
  const float first = 1.0f / (0.15f * rate);
  return 1.0f - (std::isnan(quarter) ? first : std::max(first, quarter));
}

void BandLimitedOscillator::set_frequency(float hz) noexcept {
  const float limit = 0.45f * sample_rate;
  if (!(sample_rate > 0.0f) || !std::isfinite(sample_rate)) {
    invariant_failure("min > max, or either was NaN");
  }
  float f = std::isfinite(hz) ? hz : 440.0f;
  f = std::clamp(f, 0.0f, limit);
  increment = f / sample_rate;
  leak = leak_for(sample_rate, increment);
}

float BandLimitedOscillator::sample() noexcept {
  const float p = phase;
  const float dt = increment;
  float value = 0.0f;
  const auto square = [p, dt](float width) {
    float q = p - width;
    if (q < 0.0f) q += 1.0f;
    return (p < width ? 1.0f : -1.0f) + polyblep(p, dt) - polyblep(q, dt);
  };
  switch (waveform) {
    case Waveform::Sine:
      value = std::sin(6.2831855f * p);
      break;
    case Waveform::Pulse:
      value = square(pulse_width);
      break;
    case Waveform::Triangle:
      triangle_state = std::clamp(4.0f * dt * square(0.5f) + leak * triangle_state, -2.0f, 2.0f);
      value = triangle_state;
      break;
    case Waveform::Saw:
    default:
      value = 2.0f * p - 1.0f - polyblep(p, dt);
      break;
  }
  phase = p + dt;
  if (phase >= 1.0f) phase -= 1.0f;
  return std::clamp(value, -1.0f, 1.0f);
}

WavefolderControls WavefolderControls::sanitized() const noexcept {
  WavefolderControls r;
  r.drive = sanitize_control(drive, 2.0f, 0.0f, 32.0f);
  r.bias = sanitize_control(bias, 0.0f, -8.0f, 8.0f);
  r.threshold = sanitize_control(threshold, 1.0f, 0.01f, 4.0f);
  r.mix = sanitize_control(mix, 1.0f, 0.0f, 1.0f);
  r.output_gain = sanitize_control(output_gain, 1.0f, -4.0f, 4.0f);
  r.output_offset = sanitize_control(output_offset, 0.0f, -4.0f, 4.0f);
  return r;
}

PolynomialBounds polynomial_bounds(std::span<const PolynomialPiece> pieces) noexcept {
  PolynomialBounds best;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  for (const PolynomialPiece& c : pieces) {
    if (!dsp::raise_coefficient_bounds(c, best.value, best.slope)) return {kInf, kInf};
  }
  return best;
}

std::string_view name_of(SignalPrecision v) noexcept {
  return v == SignalPrecision::LegacyF32 ? "LegacyF32" : "Binary64";
}
std::string_view name_of(CoordinateForm v) noexcept {
  return v == CoordinateForm::Polar ? "Polar" : "Cartesian";
}
std::string_view name_of(Gating v) noexcept {
  return v == Gating::OneShot ? "OneShot" : "Gated";
}

}  // namespace synth
