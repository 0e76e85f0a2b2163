/*
 * Keeps one EQ band's settings, the coefficients designed from them and its filter history. Both
 * create and set pass settings through clamped before designing, so the stored settings always
 * describe the stored coefficients. The filter itself is run by the caller, which reads the
 * coefficients and updates the state.
 */
#include "playback/eq_band.h"

#include <algorithm>
#include <cmath>

namespace playback {

BiquadCoefficients design_biquad(const EqBandSettings& s, double fs) {
  switch (s.kind) {
    case BiquadKind::LowShelf:
      return design_low_shelf(s.frequency_hz, s.gain_db, fs, s.q);
    case BiquadKind::HighShelf:
      return design_high_shelf(s.frequency_hz, s.gain_db, fs, s.q);
    case BiquadKind::LowPass:
      return design_low_pass(s.frequency_hz, fs, s.q);
    case BiquadKind::HighPass:
      return design_high_pass(s.frequency_hz, fs, s.q);
    case BiquadKind::Peak:
    default:
      return design_peak(s.frequency_hz, s.gain_db, fs, s.q);
  }
}

// Reads sample_rate, so create must set that first. At 8000 Hz the upper limit is 0.45 * 8000 =
// 3600, so an 8000 Hz shelf moves down to 3600 Hz.
EqBandSettings EqBand::clamped(const EqBandSettings& s) const noexcept {
  EqBandSettings c = s;
  c.frequency_hz =
      std::clamp(std::isfinite(s.frequency_hz) ? s.frequency_hz : 1000.0, 20.0, 0.45 * sample_rate);
  c.gain_db = std::clamp(std::isfinite(s.gain_db) ? s.gain_db : 0.0, -24.0, 24.0);
  c.q = std::clamp(std::isfinite(s.q) ? s.q : 0.707, 0.1, 24.0);
  return c;
}

EqBand EqBand::create(float sample_rate, const EqBandSettings& settings) noexcept {
  EqBand band;
  band.sample_rate = std::isfinite(sample_rate)
                         ? std::clamp(static_cast<double>(sample_rate), 8000.0, 384000.0)
                         : 48000.0;
  band.settings = band.clamped(settings);
  band.coefficients = design_biquad(band.settings, band.sample_rate);
  return band;
}

void EqBand::set(const EqBandSettings& s) noexcept {
  const EqBandSettings c = clamped(s);
  // Compares clamped values with clamped values, so two out-of-range requests that clamp alike
  // cost no redesign, and a NaN can't defeat the test.
  if (c == settings) return;
  coefficients = design_biquad(c, sample_rate);
  settings = c;
}

void EqBand::reset_state() noexcept {
  for (double& v : state) v = 0.0;
}

}  // namespace playback
