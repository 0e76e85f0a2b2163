#include "dsp/spectral_proof/trig.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

#include "dsp/enclosure.h"
#include "testing/allocation_counter.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kHalfSqrt2 = 0.7071067811865476;

bool contains(Enclosure e, double x) {
  return e.lower <= x && x <= e.upper;
}

// Units in the last place between the bounds. Each of the 15 series rounds widens both
// bounds by one step, so a point angle gives about 32 units.
constexpr double kKernelUlps = 40;
// Units in the last place between the bounds, for widths near `near`.
double ulps_wide(Enclosure e, double near) {
  return (e.upper - e.lower) / (std::nextafter(near, kInf) - near);
}

// (floor, ceiling) in binary64 of sin or cos of a binary64 angle in radians.
std::pair<double, double> mpfr_sin_cos_bounds(double x, bool cosine) {
  mpfr_t v, r;
  mpfr_inits2(200, v, r, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_d(v, x, MPFR_RNDN);
  if (cosine) {
    mpfr_cos(r, v, MPFR_RNDN);
  } else {
    mpfr_sin(r, v, MPFR_RNDN);
  }
  const std::pair<double, double> out{mpfr_get_d(r, MPFR_RNDD), mpfr_get_d(r, MPFR_RNDU)};
  mpfr_clears(v, r, static_cast<mpfr_ptr>(nullptr));
  return out;
}

// sin and cos of 2 pi k / n at 200 bits, as binary64 floor and ceiling: the 200-bit value
// lies within 2^-190 of the true one, far inside any binary64 step near the results.
struct TurnReference {
  std::pair<double, double> sine, cosine;
};
TurnReference mpfr_turn(std::int64_t k, std::uint64_t n) {
  // The turn reduced exactly first: g / n with 0 <= g < n.
  const __int128 g = ((static_cast<__int128>(k) % n) + n) % n;
  mpfr_t angle, s, c;
  mpfr_inits2(200, angle, s, c, static_cast<mpfr_ptr>(nullptr));
  mpfr_const_pi(angle, MPFR_RNDN);
  mpfr_mul_ui(angle, angle, 2 * static_cast<std::uint64_t>(g), MPFR_RNDN);
  mpfr_div_ui(angle, angle, n, MPFR_RNDN);
  mpfr_sin_cos(s, c, angle, MPFR_RNDN);
  TurnReference out{{mpfr_get_d(s, MPFR_RNDD), mpfr_get_d(s, MPFR_RNDU)},
                    {mpfr_get_d(c, MPFR_RNDD), mpfr_get_d(c, MPFR_RNDU)}};
  mpfr_clears(angle, s, c, static_cast<mpfr_ptr>(nullptr));
  return out;
}

// The enclosure meets the binary64 floor-ceiling pair of the 200-bit value (which may
// round either way of a binary64 value that the true value equals, a sine of 1/2 say).
// Exact quarter turns are checked apart: there the 200-bit value is off zero.
bool contains_reference(Enclosure e, std::pair<double, double> ref) {
  return e.lower <= ref.second && ref.first <= e.upper;
}

TEST(SinCosKernel, EnclosesTheTrueValues) {
  for (double x : {0.0, 0.1, -0.5, 0.5, kQuarterPi, -kQuarterPi, 1e-300, 1.0, -1.0}) {
    const SinCos sc = sin_cos_kernel(Enclosure::point(x));
    const auto s = mpfr_sin_cos_bounds(x, false);
    const auto c = mpfr_sin_cos_bounds(x, true);
    EXPECT_LE(sc.sine.lower, s.first) << x;
    EXPECT_GE(sc.sine.upper, s.second) << x;
    EXPECT_LE(sc.cosine.lower, c.first) << x;
    EXPECT_GE(sc.cosine.upper, c.second) << x;
    EXPECT_LE(ulps_wide(sc.sine, std::abs(s.first) + 1e-300), kKernelUlps) << x << " " << sc.sine;
    EXPECT_LE(ulps_wide(sc.cosine, c.first), kKernelUlps) << x << " " << sc.cosine;
  }
}

TEST(SinCosKernel, EdgeCases) {
  const SinCos zero = sin_cos_kernel({0, 0});
  EXPECT_TRUE(contains(zero.sine, 0.0));
  EXPECT_LT(zero.sine.upper, 1e-300);
  EXPECT_TRUE(contains(zero.cosine, 1.0));
  EXPECT_EQ(zero.cosine.upper, 1.0);

  const SinCos quarter = sin_cos_kernel(Enclosure::point(kQuarterPi));
  EXPECT_TRUE(contains(quarter.sine, kHalfSqrt2)) << quarter.sine;
  EXPECT_TRUE(contains(quarter.cosine, kHalfSqrt2)) << quarter.cosine;
  EXPECT_LE(ulps_wide(quarter.sine, kHalfSqrt2), kKernelUlps + 8);
  EXPECT_LE(ulps_wide(quarter.cosine, kHalfSqrt2), kKernelUlps + 8);

  const SinCos neg = sin_cos_kernel({-0.5, -0.5});
  const SinCos pos = sin_cos_kernel({0.5, 0.5});
  EXPECT_LE(std::abs(neg.sine.lower + pos.sine.upper), 4e-16);
  EXPECT_LE(std::abs(neg.sine.upper + pos.sine.lower), 4e-16);
  EXPECT_EQ(neg.cosine, pos.cosine);

  const SinCos straddle = sin_cos_kernel({-0.1, 0.2});
  EXPECT_LE(straddle.sine.lower, -0.0998);
  EXPECT_GE(straddle.sine.upper, 0.1987);
  EXPECT_EQ(straddle.cosine.upper, 1.0);
  EXPECT_LE(straddle.cosine.lower, std::cos(0.2));
}

TEST(RotateQuadrant, TurnsByQuarters) {
  const Enclosure s{0.5, 0.6}, c{0.8, 0.9};
  EXPECT_EQ(rotate_quadrant(s, c, 0), (SinCos{s, c}));
  EXPECT_EQ(rotate_quadrant(s, c, 1), (SinCos{c, {-0.6, -0.5}}));
  EXPECT_EQ(rotate_quadrant(s, c, 5), (SinCos{c, {-0.6, -0.5}}));
  EXPECT_EQ(rotate_quadrant(s, c, 2), (SinCos{{-0.6, -0.5}, {-0.9, -0.8}}));
  EXPECT_EQ(rotate_quadrant(s, c, 3), (SinCos{{-0.9, -0.8}, s}));
  const Enclosure whole = Enclosure::whole();
  EXPECT_EQ(rotate_quadrant(whole, whole, 0), (SinCos{whole, whole}));
  EXPECT_EQ(rotate_quadrant(s, whole, 1), (SinCos{whole, {-0.6, -0.5}}));
}

TEST(RotateQuadrantDeath, NegatingANonFiniteOperandAborts) {
  const Enclosure whole = Enclosure::whole();
  EXPECT_DEATH(rotate_quadrant(whole, {0, 1}, 1), "quarter-turn rotation needs a finite enclosure");
  EXPECT_DEATH(rotate_quadrant({0, 1}, {2, 1}, 3),
               "quarter-turn rotation needs a finite enclosure");
}

TEST(PiEnclosure, HoldsPi) {
  const auto pi = pi_enclosure();
  ASSERT_TRUE(pi.has_value());
  EXPECT_EQ(*pi, (Enclosure{3.141592653589793, 3.1415926535897936}));
  EXPECT_EQ(pi->upper, std::nextafter(pi->lower, kInf));
  mpfr_t p;
  mpfr_init2(p, 200);
  mpfr_const_pi(p, MPFR_RNDN);
  EXPECT_EQ(mpfr_get_d(p, MPFR_RNDD), pi->lower);
  EXPECT_EQ(mpfr_get_d(p, MPFR_RNDU), pi->upper);
  mpfr_clear(p);
}

TEST(TurnSinCosRational, QuarterTurnsAreExact) {
  struct Case {
    std::int64_t a;
    std::uint64_t b;
    double sine, cosine;
  };
  const Case cases[] = {{1, 4, 1, 0}, {3, 4, -1, 0}, {-1, 4, -1, 0},  {5, 4, 1, 0},
                        {0, 7, 0, 1}, {2, 4, 0, -1}, {-6, 12, 0, -1}, {INT64_MIN, 1, 0, 1}};
  for (const Case& c : cases) {
    const TurnSinCos t = turn_sincos_rational(c.a, c.b);
    ASSERT_TRUE(t.present) << c.a << "/" << c.b;
    EXPECT_EQ(t.sine, Enclosure::point(c.sine)) << c.a << "/" << c.b;
    EXPECT_EQ(t.cosine, Enclosure::point(c.cosine)) << c.a << "/" << c.b;
  }
  EXPECT_EQ(turn_sincos_rational(-1, 4), turn_sincos_rational(3, 4));
  EXPECT_FALSE(turn_sincos_rational(1, 0).present);
  EXPECT_FALSE(turn_sincos_rational(0, 0).present);
}

TEST(TurnSinCosRational, EighthTurn) {
  const TurnSinCos t = turn_sincos_rational(1, 8);
  ASSERT_TRUE(t.present);
  EXPECT_TRUE(contains(t.sine, kHalfSqrt2)) << t.sine;
  EXPECT_TRUE(contains(t.cosine, kHalfSqrt2)) << t.cosine;
  EXPECT_LE(ulps_wide(t.sine, kHalfSqrt2), kKernelUlps + 8);
  EXPECT_LE(ulps_wide(t.cosine, kHalfSqrt2), kKernelUlps + 8);
}

// Every grid of up to 4096 points, a spread of harmonics on each (negative ones and
// ones beyond a turn included): the enclosures hold the 200-bit values and stay tight.
TEST(TurnSinCosRational, HoldsTheHighPrecisionValue) {
  int checked = 0;
  for (std::uint64_t n = 1; n <= 4096; ++n) {
    const std::uint64_t stride = n / 12 + 1;
    for (std::uint64_t j = 0; j < n; j += stride) {
      for (std::int64_t k : {static_cast<std::int64_t>(j),
                             static_cast<std::int64_t>(j) - 3 * static_cast<std::int64_t>(n),
                             static_cast<std::int64_t>(j + 1)}) {
        const TurnSinCos t = turn_sincos_rational(k, n);
        ASSERT_TRUE(t.present);
        const __int128 g = ((static_cast<__int128>(k) % n) + n) % n;
        if (4 * g % n == 0) {
          const int q = static_cast<int>(4 * g / n);
          ASSERT_EQ(t.sine, Enclosure::point(q == 1 ? 1 : q == 3 ? -1 : 0)) << k << "/" << n;
          ASSERT_EQ(t.cosine, Enclosure::point(q == 0 ? 1 : q == 2 ? -1 : 0)) << k << "/" << n;
          continue;
        }
        const TurnReference ref = mpfr_turn(k, n);
        ASSERT_TRUE(contains_reference(t.sine, ref.sine)) << k << "/" << n << " " << t.sine;
        ASSERT_TRUE(contains_reference(t.cosine, ref.cosine)) << k << "/" << n << " " << t.cosine;
        ASSERT_LE(t.sine.upper - t.sine.lower, 8e-15) << k << "/" << n << " " << t.sine;
        ASSERT_LE(t.cosine.upper - t.cosine.lower, 8e-15) << k << "/" << n << " " << t.cosine;
        ++checked;
      }
    }
  }
  // Grids beyond 2^53, where the residual and the grid size convert inexactly.
  for (std::uint64_t n : {(std::uint64_t{1} << 60) + 1, ~std::uint64_t{0}}) {
    for (std::int64_t k : {std::int64_t{1}, INT64_MAX, INT64_MIN + 5, std::int64_t{1} << 58}) {
      const TurnSinCos t = turn_sincos_rational(k, n);
      ASSERT_TRUE(t.present);
      // The 200-bit angle of a huge k/n: reduce k modulo n first to keep its bits.
      const __int128 g = ((static_cast<__int128>(k) % n) + n) % n;
      mpfr_t angle, s, c, frac;
      mpfr_inits2(400, angle, s, c, frac, static_cast<mpfr_ptr>(nullptr));
      mpfr_set_ui(frac, static_cast<std::uint64_t>(g), MPFR_RNDN);
      mpfr_div_ui(frac, frac, n, MPFR_RNDN);
      mpfr_const_pi(angle, MPFR_RNDN);
      mpfr_mul(angle, angle, frac, MPFR_RNDN);
      mpfr_mul_ui(angle, angle, 2, MPFR_RNDN);
      mpfr_sin_cos(s, c, angle, MPFR_RNDN);
      EXPECT_TRUE(contains_reference(t.sine, {mpfr_get_d(s, MPFR_RNDD), mpfr_get_d(s, MPFR_RNDU)}))
          << k << "/" << n << " " << t.sine;
      EXPECT_TRUE(
          contains_reference(t.cosine, {mpfr_get_d(c, MPFR_RNDD), mpfr_get_d(c, MPFR_RNDU)}))
          << k << "/" << n << " " << t.cosine;
      mpfr_clears(angle, s, c, frac, static_cast<mpfr_ptr>(nullptr));
    }
  }
  EXPECT_GT(checked, 100000);
}

TEST(TurnSinCosInterval, Cases) {
  const TurnSinCos quarter = turn_sincos_interval(0.25, 0.25);
  ASSERT_TRUE(quarter.present);
  EXPECT_EQ(quarter.sine, (Enclosure{1, 1}));
  EXPECT_EQ(quarter.cosine, (Enclosure{0, 0}));
  EXPECT_EQ(turn_sincos_interval(-0.75, -0.75), quarter);

  const TurnSinCos wide = turn_sincos_interval(0, 0.3);
  ASSERT_TRUE(wide.present);
  EXPECT_EQ(wide.sine, (Enclosure{-1, 1}));
  EXPECT_EQ(wide.cosine, (Enclosure{-1, 1}));

  const TurnSinCos narrow = turn_sincos_interval(0, 0.01);
  ASSERT_TRUE(narrow.present);
  const double c = narrow.sine.upper;
  EXPECT_GT(c, 2 * M_PI * 0.01);
  EXPECT_LT(c, 2 * M_PI * 0.01 * (1 + 1e-14));
  EXPECT_EQ(narrow.sine.lower, -c);
  EXPECT_EQ(narrow.cosine.upper, 1.0);
  EXPECT_LE(narrow.cosine.lower, 1 - c);
  EXPECT_GT(narrow.cosine.lower, 1 - c - 1e-15);

  EXPECT_FALSE(turn_sincos_interval(0.5, 0.4).present);
  EXPECT_FALSE(turn_sincos_interval(kNaN, 1).present);
  EXPECT_FALSE(turn_sincos_interval(0, kInf).present);
  EXPECT_FALSE(turn_sincos_interval(-5, -6).present);
}

// Random small intervals of turns: the enclosures hold sin and cos of both ends and of
// a point inside.
TEST(TurnSinCosInterval, HoldsEveryAngleInside) {
  std::uint64_t state = 99;
  auto unit = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * 0x1p-53;
  };
  for (int i = 0; i < 3000; ++i) {
    const double a = (unit() - 0.5) * 20;
    const double width = i % 4 == 0 ? 0.0 : unit() * unit() * 0.3;
    const double b = a + width;
    const TurnSinCos t = turn_sincos_interval(a, b);
    ASSERT_TRUE(t.present);
    for (double x : {a, b, a + width * unit()}) {
      if (x > b) x = b;
      mpfr_t angle, s, c;
      mpfr_inits2(200, angle, s, c, static_cast<mpfr_ptr>(nullptr));
      mpfr_const_pi(angle, MPFR_RNDN);
      mpfr_mul_d(angle, angle, 2 * x, MPFR_RNDN);  // 2x is exact
      mpfr_sin_cos(s, c, angle, MPFR_RNDN);
      ASSERT_TRUE(contains_reference(t.sine, {mpfr_get_d(s, MPFR_RNDD), mpfr_get_d(s, MPFR_RNDU)}))
          << a << " " << b << " at " << x << " " << t.sine;
      ASSERT_TRUE(
          contains_reference(t.cosine, {mpfr_get_d(c, MPFR_RNDD), mpfr_get_d(c, MPFR_RNDU)}))
          << a << " " << b << " at " << x << " " << t.cosine;
      mpfr_clears(angle, s, c, static_cast<mpfr_ptr>(nullptr));
    }
  }
}

// The turn routines run on the audio thread.
TEST(TurnSinCos, AllocatesNothing) {
  (void)pi_enclosure();
  testing_support::AllocationCounter counter;
  double sink = 0;
  for (std::int64_t k = -5; k < 40; ++k) {
    sink += turn_sincos_rational(k, 37).sine.upper;
    sink += turn_sincos_interval(k * 0.01, k * 0.01 + 0.003).cosine.lower;
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_TRUE(std::isfinite(sink));
}

}  // namespace
}  // namespace dsp
