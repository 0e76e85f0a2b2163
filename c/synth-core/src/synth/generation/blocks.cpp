/*
 * Provides the oscillator's member functions and a few small synthesis helpers. The oscillator
 * members forward to the inline band_limited functions, which read and advance the oscillator
 * passed to them. The control, bounds and naming functions keep no state between calls.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/enclosure.h"
#include "dsp/periodic/scalar_bounds.h"
#include "synth/generation.h"
#include "synth/generation/band_limited_step.h"
#include "synth/numeric.h"

namespace synth {

float polyblep(float t, float dt) noexcept {
  return band_limited::polyblep(t, dt);
}

float BandLimitedOscillator::leak_for(float rate, float inc) noexcept {
  return band_limited::leak_for(rate, inc);
}

void BandLimitedOscillator::set_frequency(float hz) noexcept {
  band_limited::set_frequency(*this, hz);
}

float BandLimitedOscillator::sample() noexcept {
  // The lambda receives the waveform as a type, so decltype(w)::value can select the template
  // instance; a waveform outside the four runs the saw.
  return band_limited::with_waveform(
      waveform, [this](auto w) { return band_limited::sample<decltype(w)::value>(*this); });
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
    // Each call gets the bounds gathered so far. A piece that fails makes both bounds infinite and
    // ends the scan; an empty span returns the default bounds.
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
