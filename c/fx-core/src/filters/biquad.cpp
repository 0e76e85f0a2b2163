/*
 * Designs second-order filter sections in double precision and rounds the result to float for
 * Biquad. A Biquad factory calls its f32 wrapper, which calls the matching design function; that
 * one limits its inputs through prepare and scales the result through normalised. Non-finite input
 * skips the design and yields default coefficients.
 */
#include "fx/biquad.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace fx {

namespace {

struct Prepared {
  double w0, alpha, a, cos_w0;
};

bool finite(double v) {
  return std::isfinite(v);
}

Prepared prepare(double f, double gain, double fs, double q) {
  // The rate is limited first because the bounds for f depend on it: at fs = 1 they are 1e-4 and
  // 0.499, still in the order std::clamp needs. Staying below half the rate keeps sin(w0), and so
  // alpha, positive.
  fs = std::max(fs, 1.0);
  f = std::clamp(f, std::max(1e-6 * fs, 1e-4), 0.499 * fs);
  q = std::clamp(q, 1e-4, 1e4);
  gain = std::clamp(gain, -120.0, 120.0);
  const double w0 = 2.0 * std::numbers::pi * f / fs;
  // Dividing by 40 instead of 20 gives the square root of the linear gain, because the numerator
  // and the denominator each contribute one factor. For 12 dB, a is about 2 and a * a about 4.
  return Prepared{w0, std::sin(w0) / (2.0 * q), std::pow(10.0, gain / 40.0), std::cos(w0)};
}

// Scales all terms so that a0 becomes 1, which is why only five values are stored.
BiquadCoefficients normalised(double b0, double b1, double b2, double a0, double a1, double a2) {
  return BiquadCoefficients{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

}  // namespace

// At f the response is a * a, the full gain. With 0 dB, a is 1, numerator and denominator match,
// and the filter changes nothing.
BiquadCoefficients design_peak(double f, double gain, double fs, double q) {
  if (!finite(f) || !finite(fs) || !finite(q) || !finite(gain)) return {};
  const auto p = prepare(f, gain, fs, q);
  return normalised(1 + p.alpha * p.a, -2 * p.cos_w0, 1 - p.alpha * p.a, 1 + p.alpha / p.a,
                    -2 * p.cos_w0, 1 - p.alpha / p.a);
}

// The response is A * A at 0 Hz and 1 at half the sample rate.
BiquadCoefficients design_low_shelf(double f, double gain, double fs, double q) {
  if (!finite(f) || !finite(fs) || !finite(q) || !finite(gain)) return {};
  const auto p = prepare(f, gain, fs, q);
  const double A = p.a, c = p.cos_w0, s = 2 * std::sqrt(A) * p.alpha;
  return normalised(A * ((A + 1) - (A - 1) * c + s), 2 * A * ((A - 1) - (A + 1) * c),
                    A * ((A + 1) - (A - 1) * c - s), (A + 1) + (A - 1) * c + s,
                    -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - s);
}

// Mirrors the low shelf by flipping the sign of the cosine terms: the response is 1 at 0 Hz and A
// * A at half the rate.
BiquadCoefficients design_high_shelf(double f, double gain, double fs, double q) {
  if (!finite(f) || !finite(fs) || !finite(q) || !finite(gain)) return {};
  const auto p = prepare(f, gain, fs, q);
  const double A = p.a, c = p.cos_w0, s = 2 * std::sqrt(A) * p.alpha;
  return normalised(A * ((A + 1) + (A - 1) * c + s), -2 * A * ((A - 1) + (A + 1) * c),
                    A * ((A + 1) + (A - 1) * c - s), (A + 1) - (A - 1) * c + s,
                    2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - s);
}

// The numerator gives a response of 1 at 0 Hz and 0 at half the rate.
BiquadCoefficients design_low_pass(double f, double fs, double q) {
  if (!finite(f) || !finite(fs) || !finite(q)) return {};
  const auto p = prepare(f, 0.0, fs, q);
  const double c = p.cos_w0;
  return normalised((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + p.alpha, -2 * c, 1 - p.alpha);
}

// The opposite of the low pass: 0 at 0 Hz and 1 at half the rate.
BiquadCoefficients design_high_pass(double f, double fs, double q) {
  if (!finite(f) || !finite(fs) || !finite(q)) return {};
  const auto p = prepare(f, 0.0, fs, q);
  const double c = p.cos_w0;
  return normalised((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + p.alpha, -2 * c, 1 - p.alpha);
}

// Rounding comes last because low frequencies need the digits: at 20 Hz and 48000 Hz, 1 - cos(w0)
// is about 3.4e-6, while floats just below 1 are about 6e-8 apart.
BiquadCoefficientsF32 to_f32(const BiquadCoefficients& c) noexcept {
  return BiquadCoefficientsF32{static_cast<float>(c.b0), static_cast<float>(c.b1),
                               static_cast<float>(c.b2), static_cast<float>(c.a1),
                               static_cast<float>(c.a2)};
}

BiquadCoefficientsF32 peak_coefficients_f32(float f, float g, float fs, float q) {
  return to_f32(design_peak(f, g, fs, q));
}
BiquadCoefficientsF32 low_shelf_coefficients_f32(float f, float g, float fs, float q) {
  return to_f32(design_low_shelf(f, g, fs, q));
}
BiquadCoefficientsF32 high_shelf_coefficients_f32(float f, float g, float fs, float q) {
  return to_f32(design_high_shelf(f, g, fs, q));
}
BiquadCoefficientsF32 low_pass_coefficients_f32(float f, float fs, float q) {
  return to_f32(design_low_pass(f, fs, q));
}
BiquadCoefficientsF32 high_pass_coefficients_f32(float f, float fs, float q) {
  return to_f32(design_high_pass(f, fs, q));
}

Biquad Biquad::low_pass(float f, float fs, float q) noexcept {
  return from(low_pass_coefficients_f32(f, fs, q));
}
Biquad Biquad::high_pass(float f, float fs, float q) noexcept {
  return from(high_pass_coefficients_f32(f, fs, q));
}
Biquad Biquad::peaking(float f, float g, float fs, float q) noexcept {
  return from(peak_coefficients_f32(f, g, fs, q));
}
Biquad Biquad::low_shelf(float f, float g, float fs, float q) noexcept {
  return from(low_shelf_coefficients_f32(f, g, fs, q));
}
Biquad Biquad::high_shelf(float f, float g, float fs, float q) noexcept {
  return from(high_shelf_coefficients_f32(f, g, fs, q));
}

}  // namespace fx
