#pragma once
// Second-order filter sections: the Audio EQ Cookbook designs (Q form, computed
// in double precision and normalised by a0) and the single-precision section
// every effect of the library runs them through.

#include <cmath>

namespace fx {

// b0, b1, b2, a1, a2 already divided by a0. The identity set is 1, 0, 0, 0, 0.
struct BiquadCoefficients {
  double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
  friend bool operator==(const BiquadCoefficients&, const BiquadCoefficients&) = default;
};

struct BiquadCoefficientsF32 {
  float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
  friend bool operator==(const BiquadCoefficientsF32&, const BiquadCoefficientsF32&) = default;
};

// Designs in Hz, dB and Hz. A non-finite frequency, rate, q or gain gives the
// identity; otherwise the rate is raised to 1, the frequency clamped to
// max(1e-6 x rate, 1e-4) .. 0.499 x rate, q to 1e-4 .. 1e4 and the gain to
// -120 .. 120 dB. [any thread]
BiquadCoefficients design_peak(double frequency_hz, double gain_db, double sample_rate, double q);
BiquadCoefficients design_low_shelf(double frequency_hz, double gain_db, double sample_rate,
                                    double q);
BiquadCoefficients design_high_shelf(double frequency_hz, double gain_db, double sample_rate,
                                     double q);
BiquadCoefficients design_low_pass(double frequency_hz, double sample_rate, double q);
BiquadCoefficients design_high_pass(double frequency_hz, double sample_rate, double q);

// A double-precision design rounded to single precision, coefficient by coefficient.
BiquadCoefficientsF32 to_f32(const BiquadCoefficients& c) noexcept;

// The designs above on f32 arguments (widened exactly), rounded to f32.
BiquadCoefficientsF32 peak_coefficients_f32(float frequency_hz, float gain_db, float sample_rate,
                                            float q);
BiquadCoefficientsF32 low_shelf_coefficients_f32(float frequency_hz, float gain_db,
                                                 float sample_rate, float q);
BiquadCoefficientsF32 high_shelf_coefficients_f32(float frequency_hz, float gain_db,
                                                  float sample_rate, float q);
BiquadCoefficientsF32 low_pass_coefficients_f32(float frequency_hz, float sample_rate, float q);
BiquadCoefficientsF32 high_pass_coefficients_f32(float frequency_hz, float sample_rate, float q);

// One single-precision section with its own memory. y = b0 x + b1 x1 + b2 x2
// - a1 y1 - a2 y2, summed as b2 x2 + (b0 x + b1 x1) - a1 y1 - a2 y2.
struct Biquad {
  float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
  float x1 = 0.0f, x2 = 0.0f;  // previous two inputs
  float y1 = 0.0f, y2 = 0.0f;  // previous two outputs

  // Designed sections start with cleared memory. [any thread]
  static Biquad low_pass(float frequency_hz, float sample_rate, float q) noexcept;
  static Biquad high_pass(float frequency_hz, float sample_rate, float q) noexcept;
  static Biquad peaking(float frequency_hz, float gain_db, float sample_rate, float q) noexcept;
  static Biquad low_shelf(float frequency_hz, float gain_db, float sample_rate, float q) noexcept;
  static Biquad high_shelf(float frequency_hz, float gain_db, float sample_rate, float q) noexcept;
  static Biquad from(const BiquadCoefficientsF32& c) noexcept {
    return {c.b0, c.b1, c.b2, c.a1, c.a2};
  }

  // Takes the coefficients of `design` and keeps this section's memory, so a
  // filter redesigned per block runs on without a click. [audio thread]
  void retune(const Biquad& design) noexcept {
    b0 = design.b0;
    b1 = design.b1;
    b2 = design.b2;
    a1 = design.a1;
    a2 = design.a2;
  }

  // A non-finite x counts as 0. A non-finite result clears the memory and comes
  // out as 0, so an overflow silences one sample instead of latching. [audio thread]
  float process(float x) noexcept {
    if (!std::isfinite(x)) x = 0.0f;
    const float y = b2 * x2 + (b0 * x + b1 * x1) - a1 * y1 - a2 * y2;
    if (!std::isfinite(y)) {
      reset();
      return 0.0f;
    }
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }

  // Clears the memory; the coefficients stay. [audio thread]
  void reset() noexcept { x1 = x2 = y1 = y2 = 0.0f; }
};

}  // namespace fx
