#pragma once
// Complex shapes of the periodic kernels: a ComplexBox (a rectangle of two enclosures)
// and a PhasorBall (a centre and a radius) carrying unit phasors e^(i theta) through
// harmonic recurrences, with the conversions and the ball product that keep them
// certified. Exactly zero parts stay exact.

#include <bit>
#include <cstdint>
#include <limits>

#include "dsp/enclosure.h"
#include "dsp/invariant.h"

namespace dsp {

namespace detail {

inline constexpr double kPhasorRadiusCap = 4.0;

// next_up, with NaN read as +inf: a bound that cannot be formed covers everything.
inline double round_up_or_infinity(double x) noexcept {
  return x != x ? std::numeric_limits<double>::infinity() : next_up(x);
}

inline double cap_radius(double r) noexcept {
  return r != r || r > kPhasorRadiusCap ? kPhasorRadiusCap : r;
}

inline double clamp_unit(double x) noexcept {
  if (x < -1.0) return -1.0;
  if (x > 1.0) return 1.0;
  return x;
}

// The magnitude of [lower, upper] rounded outward; +inf when it is unordered.
inline double deviation(double lower, double upper) noexcept {
  if (!(upper >= lower)) return std::numeric_limits<double>::infinity();
  return Enclosure::magnitude(Enclosure::round_outward(lower, upper));
}

// p x e with exact zeros kept: [+0, +0] when p or e is exactly zero.
inline Enclosure point_times(double p, Enclosure e) noexcept {
  if (p == 0.0 || e.is_exact_zero()) return {0.0, 0.0};
  const double a = p * e.lower;
  const double b = p * e.upper;
  if (a != a || b != b) return Enclosure::whole();
  return a < b ? Enclosure::round_outward(a, b) : Enclosure::round_outward(b, a);
}

}  // namespace detail

// Adds the two constants that cover the rounding of a binary64 evaluation near magnitude
// one to a radius r >= 0. [any thread]
inline double inflate_radius(double r) noexcept {
  constexpr double kHalfUlpOfOne = 0x1p-53;
  const double c = std::bit_cast<double>(std::uint64_t{0x3CC0000000000001ull});
  const double t = r == 0.0 ? kHalfUlpOfOne : next_up(r + kHalfUlpOfOne);
  return next_up(t + c);
}

struct PhasorBall;

// The complex values whose real part lies in `re` and imaginary part in `im`.
struct ComplexBox {
  Enclosure re;
  Enclosure im;

  // (x + iy) times the box, exact zeros kept; x and y are finite. [any thread]
  static ComplexBox scale_by_point(double x, double y, ComplexBox box) noexcept {
    const Enclosure p1 = detail::point_times(x, box.re);
    const Enclosure p2 = detail::point_times(y, box.im);
    Enclosure re;
    if (p2.is_exact_zero()) {
      re = p1;
    } else if (p1.is_exact_zero()) {
      re = {-p2.upper, -p2.lower};
    } else {
      re = Enclosure::sub(p1, p2);
    }
    const Enclosure im =
        Enclosure::sparse_add(detail::point_times(x, box.im), detail::point_times(y, box.re));
    return {re, im};
  }

  // The ball around the box's centre whose radius is the L1 distance bound, at most 4.
  static PhasorBall to_ball(ComplexBox box) noexcept;

  friend bool operator==(const ComplexBox&, const ComplexBox&) = default;
};

// A disc for a complex value of modulus about one: every value it stands for lies
// within `radius` of the centre. Radii produced here lie in [0, 4].
struct PhasorBall {
  double c_re = 0.0;
  double c_im = 0.0;
  double radius = 0.0;

  // The box of the ball, each bound clamped into [-1, 1]; the radius must be finite
  // and not negative, else the program aborts. [any thread]
  static ComplexBox to_box(PhasorBall ball) noexcept {
    if (!(ball.radius >= 0.0) || ball.radius == std::numeric_limits<double>::infinity()) {
      invariant_failure("a phasor ball needs a finite radius that is not negative");
    }
    return {side(ball.c_re, ball.radius), side(ball.c_im, ball.radius)};
  }

  // The product of two balls: the centre product clamped into [-1, 1] and the radius
  // r_a + r_b + r_a r_b plus the rounding and clamp of the centre, at most 4. A NaN
  // centre coordinate becomes 0 with the radius cap, which covers every unit phasor.
  // [any thread]
  static PhasorBall mul(PhasorBall a, PhasorBall b) noexcept {
    const ComplexBox exact = ComplexBox::scale_by_point(
        a.c_re, a.c_im, {Enclosure::point(b.c_re), Enclosure::point(b.c_im)});
    double c_re = detail::clamp_unit(a.c_re * b.c_re - a.c_im * b.c_im);
    double c_im = detail::clamp_unit(a.c_im * b.c_re + a.c_re * b.c_im);
    if (c_re != c_re || c_im != c_im) return {0.0, 0.0, detail::kPhasorRadiusCap};
    const Enclosure s = Enclosure::add(Enclosure::point(a.radius), Enclosure::point(b.radius));
    const Enclosure p = Enclosure::mul(Enclosure::point(a.radius), Enclosure::point(b.radius));
    const double d_re = detail::deviation(exact.re.lower - c_re, exact.re.upper - c_re);
    const double d_im = detail::deviation(exact.im.lower - c_im, exact.im.upper - c_im);
    const double m = detail::round_up_or_infinity(d_re + d_im);
    const double q = detail::round_up_or_infinity(s.upper + p.upper);
    return {c_re, c_im, detail::cap_radius(detail::round_up_or_infinity(q + m))};
  }

  friend bool operator==(const PhasorBall&, const PhasorBall&) = default;

 private:
  static Enclosure side(double centre, double radius) noexcept {
    const double lo = centre - radius;
    const double hi = centre + radius;
    const Enclosure e = hi >= lo ? Enclosure::round_outward(lo, hi) : Enclosure::whole();
    return {detail::clamp_unit(e.lower), detail::clamp_unit(e.upper)};
  }
};

inline PhasorBall ComplexBox::to_ball(ComplexBox box) noexcept {
  const double c_re = 0.5 * box.re.lower + 0.5 * box.re.upper;
  const double c_im = 0.5 * box.im.upper + 0.5 * box.im.lower;
  const double d_re = detail::deviation(box.re.lower - c_re, box.re.upper - c_re);
  const double d_im = detail::deviation(box.im.lower - c_im, box.im.upper - c_im);
  return {c_re, c_im, detail::cap_radius(detail::round_up_or_infinity(d_re + d_im))};
}

}  // namespace dsp
