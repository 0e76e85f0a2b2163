#pragma once
// Second-order filter designs (Audio EQ Cookbook, normalised by a0) in double
// precision with single-precision variants. Non-finite inputs give the identity.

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

}  // namespace playback
