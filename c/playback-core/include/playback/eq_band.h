#pragma once
// One parametric EQ band: clamped settings, coefficients and two-channel state,
// re-tuned without touching the state so a gliding gain never clicks.

#include "playback/biquad.h"

namespace playback {

struct EqBand {
  double state[8] = {};  // filter memory of both channels, owned by the processing chain
  double sample_rate = 48000.0;
  BiquadCoefficients coefficients;
  EqBandSettings settings;

  // Rate: non-finite -> 48000, clamped to 8000..384000.
  static EqBand create(float sample_rate, const EqBandSettings& settings) noexcept;
  // Redesigns only when the clamped settings differ. [audio thread]
  void set(const EqBandSettings& settings) noexcept;
  void reset_state() noexcept;

  // Frequency 20..0.45 fs (NaN -> 1000), gain -24..24 dB (NaN -> 0), q 0.1..24 (NaN -> 0.707).
  EqBandSettings clamped(const EqBandSettings& settings) const noexcept;
};

}  // namespace playback
