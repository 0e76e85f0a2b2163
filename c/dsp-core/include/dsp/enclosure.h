#pragma once
// Enclosure: an interval of two binary64 bounds that is guaranteed to contain the true
// real value of a quantity computed in floating point. Every sum, difference, product
// and quotient moves both bounds outward by one unit in the last place, whether or not
// the floating-point operation was exact, so chains of operations stay certified under
// any rounding. Undefined cases (NaN, infinity minus infinity, zero times infinity, a
// divisor containing zero) answer the whole real line.
//
// The results assume the default floating-point environment: with flush-to-zero or
// denormals-are-zero set, subnormal bounds such as 2^-1074 read as zero and products
// no longer contain their true value.

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "dsp/invariant.h"

namespace dsp {

// The next binary64 value toward plus infinity, stepped on the bit pattern: +inf stays,
// -inf becomes the lowest finite value, both zeros become 2^-1074. NaN passes through.
inline double next_up(double x) noexcept {
  if (x != x || x == std::numeric_limits<double>::infinity()) return x;
  if (x == 0.0) return std::bit_cast<double>(std::uint64_t{1});
  const auto bits = std::bit_cast<std::int64_t>(x);
  return std::bit_cast<double>(bits > 0 ? bits + 1 : bits - 1);
}

// The next binary64 value toward minus infinity: the mirror of next_up.
inline double next_down(double x) noexcept {
  if (x != x || x == -std::numeric_limits<double>::infinity()) return x;
  if (x == 0.0) return std::bit_cast<double>(std::uint64_t{0x8000000000000001ull});
  const auto bits = std::bit_cast<std::int64_t>(x);
  return std::bit_cast<double>(bits > 0 ? bits - 1 : bits + 1);
}

struct Enclosure;

// Midpoint and radius of a real enclosure: [midpoint - radius, midpoint + radius]
// contains it.
struct MidpointRadius {
  double midpoint = 0.0;
  double radius = 0.0;
  friend bool operator==(const MidpointRadius&, const MidpointRadius&) = default;
};

struct Enclosure {
  double lower = 0.0;  // may be -inf
  double upper = 0.0;  // may be +inf

  static constexpr double kInfinity = std::numeric_limits<double>::infinity();

  // The whole real line: the answer to NaN input and to every undefined case.
  static constexpr Enclosure whole() noexcept { return {-kInfinity, kInfinity}; }
  // [x, x] without rounding; the whole line for NaN.
  static constexpr Enclosure point(double x) noexcept { return x != x ? whole() : Enclosure{x, x}; }

  // Both bounds compare equal to zero (+0 or -0).
  constexpr bool is_exact_zero() const noexcept { return lower == 0.0 && upper == 0.0; }

  // [next_down(lower), next_up(upper)], applied unconditionally.
  static Enclosure round_outward(double lower, double upper) noexcept {
    return {next_down(lower), next_up(upper)};
  }

  // [a.lower + b.lower, a.upper + b.upper] rounded outward. [any thread]
  static Enclosure add(Enclosure a, Enclosure b) noexcept {
    const double lo = a.lower + b.lower;
    const double hi = a.upper + b.upper;
    if (!(hi >= lo)) return whole();
    return round_outward(lo, hi);
  }

  // [a.lower - b.upper, a.upper - b.lower] rounded outward. [any thread]
  static Enclosure sub(Enclosure a, Enclosure b) noexcept {
    const double lo = a.lower - b.upper;
    const double hi = a.upper - b.lower;
    if (!(hi >= lo)) return whole();
    return round_outward(lo, hi);
  }

  // The hull of the four bound products rounded outward. [any thread]
  static Enclosure mul(Enclosure a, Enclosure b) noexcept {
    const double p0 = a.lower * b.lower;
    const double p1 = a.lower * b.upper;
    if (p0 != p0 || p1 != p1) return whole();
    const double p2 = a.upper * b.lower;
    const double p3 = a.upper * b.upper;
    if (p2 != p2 || p3 != p3) return whole();
    return hull_of_four(p0, p1, p2, p3);
  }

  // The hull of the four bound quotients rounded outward; the whole line when the
  // divisor contains zero (a zero bound of either sign included). [any thread]
  static Enclosure div(Enclosure a, Enclosure b) noexcept {
    if (b.lower <= 0.0 && b.upper >= 0.0) return whole();
    const double q0 = a.lower / b.lower;
    const double q1 = a.upper / b.lower;
    const double q2 = a.lower / b.upper;
    const double q3 = a.upper / b.upper;
    if (q0 != q0 || q1 != q1 || q2 != q2 || q3 != q3) return whole();
    return hull_of_four(q0, q1, q2, q3);
  }

  // Each bound of a clamped into limits, without rounding (clamping never widens); the
  // whole line for crossed or NaN limits. A NaN bound of a stays. [any thread]
  static Enclosure clamp_to(Enclosure a, Enclosure limits) noexcept {
    if (!(limits.upper >= limits.lower)) return whole();
    return {clamp_bound(a.lower, limits), clamp_bound(a.upper, limits)};
  }

  // Adds e to each of eight lanes. A lane that is exactly zero becomes e unchanged, and
  // an exactly zero e leaves the lanes unchanged, so exact zeros take no widening.
  // [any thread]
  static void add_to_each(std::array<Enclosure, 8>& lanes, Enclosure e) noexcept {
    for (Enclosure& lane : lanes) {
      if (lane.is_exact_zero()) {
        lane = e;
      } else if (!e.is_exact_zero()) {
        lane = add(lane, e);
      }
    }
  }

  // Zero-aware operations: an exactly zero operand passes through, or gives [+0, +0],
  // without the one-ulp widening, so sums of silent terms stay exact.

  // a + b; a when b is exactly zero and b when a is (bit for bit). [any thread]
  static Enclosure sparse_add(Enclosure a, Enclosure b) noexcept {
    if (a.is_exact_zero()) return b;
    if (b.is_exact_zero()) return a;
    return add(a, b);
  }

  // e x k; [+0, +0] when either is exactly zero (also for infinite bounds). [any thread]
  static Enclosure sparse_scale(Enclosure e, double k) noexcept {
    if (e.is_exact_zero() || k == 0.0) return {0.0, 0.0};
    const double p0 = e.lower * k;
    const double p1 = e.upper * k;
    if (p0 != p0 || p1 != p1) return whole();
    return p0 < p1 ? round_outward(p0, p1) : round_outward(p1, p0);
  }

  // a x b; [+0, +0] when either is exactly zero. [any thread]
  static Enclosure sparse_mul(Enclosure a, Enclosure b) noexcept {
    if (a.is_exact_zero() || b.is_exact_zero()) return {0.0, 0.0};
    return mul(a, b);
  }

  // -e: exact for a finite ordered e; otherwise the hull of the negated bounds rounded
  // outward, the whole line for a NaN bound. [any thread]
  static Enclosure neg(Enclosure e) noexcept {
    const bool finite = e.lower - e.lower == 0.0 && e.upper - e.upper == 0.0;
    if (finite && e.lower <= e.upper) return {-e.upper, -e.lower};
    if (e.lower != e.lower || e.upper != e.upper) return whole();
    const double a = -e.upper;
    const double b = -e.lower;
    return a < b ? round_outward(a, b) : round_outward(b, a);
  }

  // -e exactly; e must be finite and ordered, else the program aborts. [any thread]
  static Enclosure neg_strict(Enclosure e) noexcept {
    const bool finite = e.lower - e.lower == 0.0 && e.upper - e.upper == 0.0;
    if (!finite || !(e.lower <= e.upper)) {
      invariant_failure("negation needs a finite ordered enclosure");
    }
    return {-e.upper, -e.lower};
  }

  // The largest absolute value in e. [any thread]
  static double magnitude(Enclosure e) noexcept {
    if (e.lower >= 0.0) return e.upper;
    if (e.upper <= 0.0) return -e.lower;
    return -e.lower > e.upper ? -e.lower : e.upper;
  }

  // The magnitudes of a batch of 20 or 8 enclosures, lane by lane. [any thread]
  template <std::size_t N>
  requires(N == 20 || N == 8) static std::array<double, N> coefficient_magnitudes(
      const std::array<Enclosure, N>& e) noexcept {
    std::array<double, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = magnitude(e[i]);
    return out;
  }

  // Midpoint inside e and a radius covering it; e must be ordered, else the program
  // aborts. [any thread]
  static MidpointRadius to_ball(Enclosure e) noexcept {
    if (!(e.lower <= e.upper)) invariant_failure("a ball needs an ordered enclosure");
    double m = 0.5 * e.upper + 0.5 * e.lower;
    if (m < e.lower) m = e.lower;
    if (m > e.upper) m = e.upper;
    const double r_low = e.lower == m ? 0.0 : next_up(m - e.lower);
    const double r_high = e.upper == m ? 0.0 : next_up(e.upper - m);
    return {m, r_low > r_high ? r_low : r_high};
  }

  // to_ball of four consecutive enclosures, in order. [any thread]
  static std::array<MidpointRadius, 4> to_ball(const std::array<Enclosure, 4>& e) noexcept {
    return {to_ball(e[0]), to_ball(e[1]), to_ball(e[2]), to_ball(e[3])};
  }

  friend bool operator==(const Enclosure&, const Enclosure&) = default;

 private:
  static Enclosure hull_of_four(double v0, double v1, double v2, double v3) noexcept {
    double lo = kInfinity;
    double hi = -kInfinity;
    for (double v : {v0, v1, v2, v3}) {
      if (v < lo) lo = v;
      if (v > hi) hi = v;
    }
    return round_outward(lo, hi);
  }
  static constexpr double clamp_bound(double x, Enclosure limits) noexcept {
    const double raised = limits.lower > x ? limits.lower : x;
    return limits.upper < raised ? limits.upper : raised;
  }
};

// "Enclosure { lower: 1.0, upper: 2.0000000000000004 }": shortest round-trip bounds.
std::string debug_text(const Enclosure& e);
std::ostream& operator<<(std::ostream& os, const Enclosure& e);

}  // namespace dsp
