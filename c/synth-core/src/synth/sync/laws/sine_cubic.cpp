/*
 * Integrates four cubics, each multiplied by the same sine, over one interval. The interval is
 * mapped to s in [-1, 1] about its midpoint, which leaves four moments of s against sine or
 * cosine; these depend only on E, the phase swept over half the interval, and are shared by the
 * four cubics.
 */
#include "synth/sine_cubic.h"

#include <cmath>
#include <numbers>

namespace synth {

std::array<double, 4> sine_cubic_moment_factors(double E) noexcept {
  double s0 = 0.0;
  double s1 = 0.0;
  double s2 = 0.0;
  double s3 = 0.0;
  // The sine and cosine of E enter only the closed forms.
  double sin_e = 0.0;
  double cos_e = 0.0;
  // The closed forms divide by powers of E and subtract nearly equal terms, so small E uses
  // series, which also covers E = 0 with factors 1, 0, 1/3, 0. The higher moments divide by higher
  // powers and switch later: at E = 0.3 the first two are closed and the last two are series.
  const bool small = std::fabs(E) < 0.125;
  const bool medium = std::fabs(E) < 0.5;
  if (!small || !medium) {
    sin_e = std::sin(E);
    cos_e = std::cos(E);
  }
  if (small) {
    const double e = E * E;
    s0 = 1.0 + e * (-1.0 / 6.0 +
                    e * (1.0 / 120.0 +
                         e * (-1.0 / 5040.0 +
                              e * (1.0 / 362880.0 + e * (-1.0 / 39916800.0 + e / 6227020800.0)))));
    s1 = E *
         (1.0 / 3.0 +
          e * (-1.0 / 30.0 + e * (1.0 / 840.0 + e * (-1.0 / 45360.0 +
                                                     e * (1.0 / 3991680.0 + e / (-518918400.0))))));
  } else {
    s0 = sin_e / E;
    s1 = (sin_e - E * cos_e) / (E * E);
  }
  if (medium) {
    static constexpr double kEvenDivisors[9] = {0, 2, 12, 30, 56, 90, 132, 182, 240};
    static constexpr double kOddDivisors[9] = {0, 6, 20, 42, 72, 110, 156, 210, 272};
    const double w = -(E * E);
    double u = (w / kEvenDivisors[1]) * 1.0;
    double v = (w / kOddDivisors[1]) * E;
    s2 = 1.0 / 3.0 + u / 5.0;
    s3 = E / 5.0 + v / 7.0;
    for (int k = 2; k <= 8; ++k) {
      // Each pass turns the previous cosine or sine series term into the next; the divisors are
      // 2k(2k - 1) and 2k(2k + 1).
      u = (w / kEvenDivisors[k]) * u;
      v = (w / kOddDivisors[k]) * v;
      s2 += u / static_cast<double>(2 * k + 3);
      s3 += v / static_cast<double>(2 * k + 5);
    }
  } else {
    const double r = 1.0 / E;
    const double r2 = r * r;
    s2 = r * (sin_e + 2.0 * r * cos_e - 2.0 * r2 * sin_e);
    s3 = r * (3.0 * r * sin_e - cos_e + 6.0 * r2 * cos_e - 6.0 * (r2 * r) * sin_e);
  }
  return {s0, s1, s2, s3};
}

std::array<double, 4> sine_weighted_cubic_integrals(double a, double b, double c, double d,
                                                    const std::array<double, 16>& cubics) noexcept {
  const double D = (b - a) * 0.5;
  const double G = (a + b) * 0.5;
  // c is the phase in turns at the midpoint, not at a, and d is in turns per time unit.
  const double E = (d * (2.0 * std::numbers::pi)) * D;
  const double phi = c * (2.0 * std::numbers::pi);
  const double sin_phi = std::sin(phi);
  const double cos_phi = std::cos(phi);
  const std::array<double, 4> S = sine_cubic_moment_factors(E);
  const double D2 = D * D;
  const double D3 = D * D2;
  std::array<double, 4> out{};
  for (int i = 0; i < 4; ++i) {
    const double c0 = cubics[4 * i];
    const double c1 = cubics[4 * i + 1];
    const double c2 = cubics[4 * i + 2];
    const double c3 = cubics[4 * i + 3];
    const double g3 = G * 3.0;
    // Re-expands the cubic about the midpoint G, with s scaled by the half-width D.
    const double a0 = c0 + G * (c1 + G * (c2 + G * c3));
    const double a1 = D * (c1 + G * ((c2 + c2) + g3 * c3));
    const double a2 = D2 * (c2 + g3 * c3);
    const double a3 = D3 * c3;
    // Odd products vanish over the symmetric range, so even powers pair with the cosine of E s and
    // odd powers with its sine.
    out[i] = (2.0 * D) * ((a0 * S[0] + a2 * S[2]) * sin_phi + (a1 * S[1] + a3 * S[3]) * cos_phi);
  }
  return out;
}

}  // namespace synth
