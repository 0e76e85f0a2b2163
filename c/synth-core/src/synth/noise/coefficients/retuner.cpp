/*
 * Computes noise filter coefficients one section at a time from two scales, h for the design
 * frequency and v for that frequency times b. With prepare set, the h-side roots are computed and
 * cached; otherwise they are read back, so a preparing pass must come first. Both paths then
 * derive k[0] and k[1] from h and the numerator from v.
 */
#include <cmath>
#include <numbers>

#include "synth/noise.h"
#include "synth/numeric.h"

namespace synth {
namespace {

constexpr double kAlpha = 0.16827744039039283;
constexpr double kBeta = 0.07598850481752528;
constexpr double kGamma = 0.26062022079755076;
constexpr double kDelta = 0.8317225596096072;
constexpr double kEpsilon = 1.1846317159800255;

double m_of(double y) noexcept {
  return std::sqrt(kAlpha * y + kBeta);
}
double t_of(double y) noexcept {
  return kGamma - kDelta * y;
}
// The larger root of z^2 - s z + t/16 with s = (m + 1) / 2.
double big_of(double y) noexcept {
  const double s = (m_of(y) + 1.0) * 0.5;
  return (std::sqrt(s * s - 0.25 * t_of(y)) + s) * 0.5;
}
double small_of(double y, double big) noexcept {
  // The roots multiply to t/16, so dividing by the larger gives the smaller without subtracting
  // nearly equal numbers.
  return (0.25 * t_of(y)) / (4.0 * big);
}
double n_of(double y, double x) noexcept {
  return (t_of(y) * x) * x + ((y - kEpsilon) * x + 1.0);
}
double squared(double q) noexcept {
  return q * q;
}

void scaled_numerator(double h, double v, double x, double inv_p, NoiseCoefficients& k) noexcept {
  // Equal scales copy the denominator terms exactly, where p * (1/p) could round away from 1. This
  // reads k[0] and k[1], so the caller must set them first.
  if (v == h) {
    k[4] = 1.0;
    k[5] = k[0];
    k[6] = k[1];
    return;
  }
  const double d = std::sqrt(n_of(h, x) / n_of(v, x));
  const double big_v = big_of(v);
  k[4] = inv_p * (d * big_v);
  k[5] = inv_p * (d * ((1.0 - m_of(v)) * 0.5));
  k[6] = (small_of(v, big_v) * d) * inv_p;
}

}  // namespace

void NoiseRetuner::retune(const NoiseRetuneRequest& r, std::span<NoiseRetunerCache> cache,
                          std::span<NoiseCoefficients> coefficients, std::uint32_t first) noexcept {
  // Wide callers pass the sections already done as first; first == n does nothing.
  for (std::uint32_t d = first; d < r.n; ++d) {
    if (d >= 32 || d >= cache.size() || d >= coefficients.size() || d >= r.freqs.size()) {
      invariant_failure("noise retuner: section index past the bank");
    }
    NoiseRetunerCache& c = cache[d];
    NoiseCoefficients& k = coefficients[d];
    const double freq = r.freqs[d];
    double h = 0.0;
    if (r.prepare) {
      h = squared(r.a / (freq * std::numbers::pi));
      const double p = big_of(h);
      c = {p, (1.0 - m_of(h)) * 0.5, small_of(h, p), h};
    } else {
      h = c[3];
    }
    const double v = squared(r.a / ((freq * r.b) * std::numbers::pi));
    const double inv_p = 1.0 / c[0];
    k[0] = c[1] * inv_p;
    k[1] = c[2] * inv_p;
    scaled_numerator(h, v, r.x, inv_p, k);
  }
}

NoiseRetunerForm choose_noise_retuner(std::uint32_t sections, bool has_avx,
                                      bool has_avx512f) noexcept {
  if (sections < 4) return NoiseRetunerForm::Baseline;
  // Seven sections are one short of an eight-lane block, so they fall through to the AVX test.
  if (sections > 7 && has_avx512f) return NoiseRetunerForm::Avx512;
  if (has_avx) return NoiseRetunerForm::Avx;
  return NoiseRetunerForm::Baseline;
}

}  // namespace synth
