#pragma once
// EQ band settings over the effects library's second-order designs, and the
// master chain's direct-form-I step on f32.

#include <cmath>
#include <cstdint>

#include "fx/biquad.h"

namespace playback {

using fx::BiquadCoefficients;
using fx::BiquadCoefficientsF32;
using fx::design_high_pass;
using fx::design_high_shelf;
using fx::design_low_pass;
using fx::design_low_shelf;
using fx::design_peak;
using fx::high_pass_coefficients_f32;
using fx::high_shelf_coefficients_f32;
using fx::low_shelf_coefficients_f32;
using fx::peak_coefficients_f32;
using fx::to_f32;

enum class BiquadKind : std::uint8_t { Peak, LowShelf, HighShelf, LowPass, HighPass };

struct EqBandSettings {
  double frequency_hz = 1000.0;
  double gain_db = 0.0;
  double q = 0.707;
  BiquadKind kind = BiquadKind::Peak;
  friend bool operator==(const EqBandSettings&, const EqBandSettings&) = default;
};

// Picks the design by kind; any other kind value designs a peak.
BiquadCoefficients design_biquad(const EqBandSettings& settings, double sample_rate);

// Memory of one direct-form-I biquad channel on f32.
struct BiquadMemoryF32 {
  float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;
};

// One sample y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2. A non-finite result
// clears the memory and comes out as 0, so one bad sample never latches the
// filter into NaN. [audio thread]
inline float run_biquad_f32(const BiquadCoefficientsF32& c, BiquadMemoryF32& m, float x) noexcept {
  const float y = c.b0 * x + c.b1 * m.x1 + c.b2 * m.x2 - c.a1 * m.y1 - c.a2 * m.y2;
  if (!std::isfinite(y)) {
    m = BiquadMemoryF32{};
    return 0.0f;
  }
  m.x2 = m.x1;
  m.x1 = x;
  m.y2 = m.y1;
  m.y1 = y;
  return y;
}

}  // namespace playback
