/*
 * Computes scalar error and range bounds in plain doubles, rounding upward so that each bound
 * stays on the large side of the real value. One part encloses the phasor of an angle range given
 * in turns, another gives an interval's midpoint and radius, and the rest bound polynomial values,
 * slopes and evaluation error. The functions share no state.
 */
#include "dsp/periodic/scalar_bounds.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dsp/spectral_proof/trig.h"

namespace dsp {

std::optional<PhasorBall> phase_rotation_enclosure(double k1, double k2, double c,
                                                   double d) noexcept {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double m = 0.5 * d + 0.5 * c;
  // Subtracting m from itself gives NaN for an infinite or NaN midpoint, so one test rejects both.
  if (m - m != 0.0) return std::nullopt;
  // The half-widths as outward-stepped magnitudes: a point interval still counts one
  // subnormal step, and a NaN end makes the width infinite.
  const double below =
      Enclosure::magnitude(Enclosure::sub(Enclosure::point(m), Enclosure::point(c)));
  const double above =
      Enclosure::magnitude(Enclosure::sub(Enclosure::point(d), Enclosure::point(m)));
  const double rho = below > above ? below : above;
  const TurnSinCos sc = turn_sincos_interval(m, m);
  if (!sc.present) return std::nullopt;
  const PhasorBall centre = ComplexBox::to_ball({sc.cosine, sc.sine});
  // The cap stays in force when rho is infinite or a product is NaN.
  double spread = detail::kPhasorRadiusCap;
  if (rho == rho && rho != kInf) {
    const double p1 = k1 * rho;
    const double p2 = k2 * rho;
    if (p1 == p1 && p2 == p2) {
      // A chord is no longer than its arc, so a turn within k * rho radians of the midpoint moves
      // the phasor by at most that distance.
      const double up = next_up(p1 > p2 ? p1 : p2);
      spread = up < detail::kPhasorRadiusCap ? up : detail::kPhasorRadiusCap;
    }
  }
  const double total = centre.radius + spread;
  const double radius = total == total && next_up(total) < detail::kPhasorRadiusCap
                            ? next_up(total)
                            : detail::kPhasorRadiusCap;
  return PhasorBall{centre.c_re, centre.c_im, radius};
}

MidpointRadius midpoint_radius(double a, double b) noexcept {
  const double m = 0.5 * b + 0.5 * a;
  const double r1 = Enclosure::sub(Enclosure::point(m), Enclosure::point(a)).upper;
  const double r2 = Enclosure::sub(Enclosure::point(b), Enclosure::point(m)).upper;
  // With a = 1 and b = 3 the midpoint is 2 and both radii come out near 1. A NaN r1 yields r2.
  if (r1 != r1) return {m, r2};
  return {m, r1 > r2 ? r1 : r2};
}

namespace {

constexpr double kEta = 4.9406564584124654e-324;

// Exact zeros pass through sums and annihilate products without a step.
double sum_up(double x, double y) noexcept {
  if (x == 0.0) return y;
  if (y == 0.0) return x;
  return next_up(x + y);
}
double product_up(double x, double y) noexcept {
  if (x == 0.0 || y == 0.0) return 0.0;
  return next_up(x * y);
}

}  // namespace

double evaluation_error_bound(double v, double p, double q, double d, double r, double w) noexcept {
  constexpr double kTwoPowMinus49 = 1.7763568394002505e-15;
  constexpr double kTwoPowMinus47 = 7.105427357601002e-15;
  constexpr double kAboveTwoPowMinus47 = 7.105427357601003e-15;
  // The 32 * kEta keeps h above zero even where v * 2^-49 underflows.
  const double h = v == 0.0 ? 32 * kEta : next_up(next_up(v * kTwoPowMinus49) + 32 * kEta);
  const double s1 = sum_up(h, product_up(p, q));
  const double delta =
      d == 0.0 ? kAboveTwoPowMinus47 : next_up(next_up(14.0 * d) + kAboveTwoPowMinus47);
  // Compounds two relative errors: (1 + delta)(1 + e) - 1 = delta + e (1 + delta), with e = 2^-47.
  const double g = sum_up(delta, next_up(next_up(delta + 1.0) * kTwoPowMinus47));
  const double k = v == 0.0 ? 0.0 : product_up(r, v);
  const double v_total = v == 0.0 ? s1 : sum_up(v, s1);
  const double s2 = sum_up(s1, product_up(g, v_total));
  const double total = sum_up(k, product_up(w, s2));
  return total == 0.0 ? 128 * kEta : next_up(total + 128 * kEta);
}

// The sums of |c[k]| and k |c[k]| bound a polynomial and its slope for arguments in [-1, 1].
// Coefficients 1, -2, 0.5 and zeros give just over 3.5 and 3. Results only raise the outputs, and
// a non-finite coefficient leaves both untouched.
bool raise_coefficient_bounds(const std::array<double, 8>& c, double& value,
                              double& slope) noexcept {
  double v = 0.0;
  double d = 0.0;
  for (int k = 0; k < 8; ++k) {
    if (!std::isfinite(c[k])) return false;
    const double a = std::fabs(c[k]);
    if (a != 0.0) v = next_up(v + a);
    if (k > 0) {
      double t = static_cast<double>(k) * a;
      if (t != 0.0) {
        t = next_up(t);
        d = next_up(d + t);
      }
    }
  }
  value = std::max(value, v);
  slope = std::max(slope, d);
  return true;
}

}  // namespace dsp
