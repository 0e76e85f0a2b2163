#pragma once
// Second-order filter designs (Audio EQ Cookbook, normalised by a0) in double
// precision with single-precision variants. Non-finite inputs give the identity.

#include <cmath>
#include <cstdint>

namespace playback {

struct BiquadCoefficients {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  friend bool operator==(const BiquadCoefficients&, const BiquadCoefficients&) = default;
};

struct BiquadCoefficientsF32 {
  float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
  friend bool operator==(const BiquadCoefficientsF32&, const BiquadCoefficientsF32&) = default;
};

enum class BiquadKind : std::uint8_t { Peak, LowShelf, HighShelf, LowPass, HighPass };

struct EqBandSettings {
  double frequency_hz = 1000.0;
  double gain_db = 0.0;
  double q = 0.707;
  BiquadKind kind = BiquadKind::Peak;
  friend bool operator==(const EqBandSettings&, const EqBandSettings&) = default;
};

BiquadCoefficients design_peak(double frequency_hz, double gain_db, double sample_rate, double q);
BiquadCoefficients design_low_shelf(double frequency_hz, double gain_db, double sample_rate, double q);
BiquadCoefficients design_high_shelf(double frequency_hz, double gain_db, double sample_rate, double q);
BiquadCoefficients design_low_pass(double frequency_hz, double sample_rate, double q);
BiquadCoefficients design_high_pass(double frequency_hz, double sample_rate, double q);
BiquadCoefficients design_biquad(const EqBandSettings& settings, double sample_rate);

BiquadCoefficientsF32 peak_coefficients_f32(float frequency_hz, float gain_db, float sample_rate, float q);
BiquadCoefficientsF32 low_shelf_coefficients_f32(float frequency_hz, float gain_db, float sample_rate, float q);
BiquadCoefficientsF32 high_shelf_coefficients_f32(float frequency_hz, float gain_db, float sample_rate, float q);
BiquadCoefficientsF32 high_pass_coefficients_f32(float frequency_hz, float sample_rate, float q);
// A double-precision design rounded to single precision, coefficient by coefficient.
BiquadCoefficientsF32 to_f32(const BiquadCoefficients& c) noexcept;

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
