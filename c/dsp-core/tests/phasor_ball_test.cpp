/*
 * Pins down the interval and ball arithmetic used for complex phasors, often to the last bit. The
 * Enclosure tests cover operations that leave exact zeros untouched and round other results
 * outward. ComplexBox and PhasorBall then convert between rectangles and discs, with a radius of 4
 * as the answer when nothing tighter is known. A randomised test checks that a product ball
 * contains the products of points drawn from its factors.
 */
#include "dsp/phasor_ball.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/splitmix64.h"
#include "dsp/enclosure.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Comparing bit patterns tells -0.0 from 0.0, which the ordinary equality of doubles does not.
std::uint64_t bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

void expect_bits(Enclosure got, Enclosure want, const char* what) {
  EXPECT_EQ(bits(got.lower), bits(want.lower)) << what << ": got " << got << ", want " << want;
  EXPECT_EQ(bits(got.upper), bits(want.upper)) << what << ": got " << got << ", want " << want;
}

// An enclosure whose bounds are both zero, of either sign, counts as exact: adding it returns the
// other operand unwidened, and multiplying by it gives exact zero even against the whole line.
TEST(ZeroAwareEnclosure, ExactZerosPassThrough) {
  const Enclosure whole = Enclosure::whole();
  struct Case {
    const char* what;
    Enclosure got, want;
  };
  // Results that are not exact move out by one step on each side: 1 + 2 gives 2.9999999999999996
  // to 3.0000000000000004. A NaN operand gives the whole line, unless an exact zero settles the
  // result.
  const Case cases[] = {
      {"zero plus [1, 2]", Enclosure::sparse_add({0, 0}, {1, 2}), {1, 2}},
      {"signed zeros plus the whole line", Enclosure::sparse_add({-0.0, 0.0}, whole), whole},
      {"[1, 2] plus zero", Enclosure::sparse_add({1, 2}, {0, -0.0}), {1, 2}},
      {"non-zero sum widens",
       Enclosure::sparse_add({1, 1}, {2, 2}),
       {2.9999999999999996, 3.0000000000000004}},
      {"scale", Enclosure::sparse_scale({0.5, 1}, 2), {0.9999999999999999, 2.0000000000000004}},
      {"scale by a negative",
       Enclosure::sparse_scale({0.5, 1}, -2),
       {-2.0000000000000004, -0.9999999999999999}},
      {"scale by zero", Enclosure::sparse_scale({1, kInf}, 0.0), {0, 0}},
      {"zero scaled", Enclosure::sparse_scale({0, 0}, kInf), {0, 0}},
      {"scale to NaN", Enclosure::sparse_scale({1, 2}, kNaN), whole},
      {"zero times the whole line", Enclosure::sparse_mul({0, 0}, whole), {0, 0}},
      {"non-zero product",
       Enclosure::sparse_mul({-1, 2}, {3, 4}),
       {-4.000000000000001, 8.000000000000002}},
      {"neg exact", Enclosure::neg({1, 2}), {-2, -1}},
      {"neg of an infinite bound", Enclosure::neg({-kInf, 3}), {-3.0000000000000004, kInf}},
      {"neg of crossed bounds", Enclosure::neg({2, 1}), {-2.0000000000000004, -0.9999999999999999}},
      {"neg of NaN", Enclosure::neg({kNaN, 1}), whole},
      {"neg_strict", Enclosure::neg_strict({-1, 3}), {-3, 1}},
  };
  for (const Case& c : cases) expect_bits(c.got, c.want, c.what);
}

TEST(ZeroAwareEnclosure, Magnitudes) {
  EXPECT_EQ(Enclosure::magnitude({1, 3}), 3);
  EXPECT_EQ(Enclosure::magnitude({-4, -2}), 4);
  EXPECT_EQ(Enclosure::magnitude({-4, 2}), 4);
  EXPECT_EQ(Enclosure::magnitude({-1, 2}), 2);
  // A NaN bound is passed over and the other bound decides, so this magnitude alone does not
  // reveal a NaN.
  EXPECT_EQ(Enclosure::magnitude({kNaN, 2}), 2);
  std::array<Enclosure, 8> eight{};
  // The lower bound has the larger size here and the upper bound does in the array of twenty, so
  // both sides are tested.
  for (int i = 0; i < 8; ++i) eight[i] = {-i - 0.5, i * 0.25};
  const auto m8 = Enclosure::coefficient_magnitudes(eight);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(m8[i], i + 0.5);
  std::array<Enclosure, 20> twenty{};
  for (int i = 0; i < 20; ++i) twenty[i] = {i * 1.0, i * 2.0};
  const auto m20 = Enclosure::coefficient_magnitudes(twenty);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(m20[i], i * 2.0);
}

// The radius is half the width rounded up, so 1 to 2 has radius 0.5000000000000001. A single point
// keeps radius 0, and the array form must agree with the single one.
TEST(ZeroAwareEnclosure, MidpointRadius) {
  EXPECT_EQ(Enclosure::to_ball(Enclosure{1, 2}), (MidpointRadius{1.5, 0.5000000000000001}));
  EXPECT_EQ(Enclosure::to_ball(Enclosure{3, 3}), (MidpointRadius{3, 0}));
  const auto four = Enclosure::to_ball(std::array<Enclosure, 4>{{{1, 2}, {3, 3}, {-1, 1}, {0, 4}}});
  EXPECT_EQ(four[0], (MidpointRadius{1.5, 0.5000000000000001}));
  EXPECT_EQ(four[1], (MidpointRadius{3, 0}));
  EXPECT_EQ(four[2], (MidpointRadius{0, 1.0000000000000002}));
  EXPECT_EQ(four[3], (MidpointRadius{2, 2.0000000000000004}));
  // The ball covers the enclosure, also at extreme magnitudes.
  for (Enclosure e : {Enclosure{-1e308, 1.7e308}, Enclosure{0x1p-1074, 0x1p-1073},
                      Enclosure{0.1, 0.30000000000000004}}) {
    // The first width, 2.7e308, exceeds the largest double, and the second has a midpoint that
    // falls between two neighbouring subnormals. The ball must cover the interval in both cases.
    const MidpointRadius b = Enclosure::to_ball(e);
    EXPECT_LE(b.midpoint - b.radius, e.lower) << e;
    EXPECT_GE(b.midpoint + b.radius, e.upper) << e;
  }
  // Even a zero radius comes back positive, so the inflation has an absolute part and is not just
  // a factor.
  EXPECT_EQ(inflate_radius(0), 5.551115123125785e-16);
  EXPECT_GT(inflate_radius(1e-10), 1e-10 + 5.5e-16);
  EXPECT_EQ(inflate_radius(kInf), kInf);
}

// neg_strict aborts on the infinite or crossed bounds that neg accepts and widens, so callers of
// the strict form must check first.
TEST(ZeroAwareEnclosureDeath, BrokenPreconditionsAbort) {
  EXPECT_DEATH(Enclosure::neg_strict({-kInf, 1}), "negation needs a finite ordered enclosure");
  EXPECT_DEATH(Enclosure::neg_strict({2, 1}), "negation needs a finite ordered enclosure");
  EXPECT_DEATH(Enclosure::to_ball(Enclosure{2, 1}), "a ball needs an ordered enclosure");
  EXPECT_DEATH(Enclosure::to_ball(Enclosure{kNaN, 1}), "a ball needs an ordered enclosure");
  // A negative, NaN or infinite radius describes no usable disc and aborts the conversion.
  for (double r : {-1.0, kNaN, kInf}) {
    EXPECT_DEATH(PhasorBall::to_box({0, 0, r}), "a phasor ball needs a finite radius");
  }
}

// Multiplying by x + iy gives x re - y im and x im + y re. When x or y is zero its two products
// vanish exactly, and the part that remains is not widened a second time.
TEST(ComplexBox, ScaleByPointKeepsExactZeros) {
  const Enclosure whole = Enclosure::whole();
  // A zero coordinate ignores even an unbounded part of the box.
  const ComplexBox real_only = ComplexBox::scale_by_point(2.0, 0.0, {{1, 1}, whole});
  EXPECT_EQ(real_only.re, (Enclosure{1.9999999999999998, 2.0000000000000004}));
  EXPECT_EQ(real_only.im, whole);  // x times the whole imaginary part
  const ComplexBox rotated = ComplexBox::scale_by_point(0.0, 1.0, {{0.5, 0.5}, {0.25, 0.25}});
  // i (0.5 + 0.25i) = -0.25 + 0.5i; the real part is the exact negation.
  EXPECT_EQ(rotated.re, (Enclosure{-0.25000000000000006, -0.24999999999999997}));
  EXPECT_EQ(rotated.im, (Enclosure{0.49999999999999994, 0.5000000000000001}));
  const ComplexBox zero = ComplexBox::scale_by_point(3.0, -2.0, {{0, 0}, {0, 0}});
  EXPECT_EQ(zero, (ComplexBox{{0, 0}, {0, 0}}));
}

// The radius is the sum of the two half-widths, 0.5 + 0.25 = 0.75, rounded up. That is larger than
// the distance to a corner, about 0.56, so the box is covered.
TEST(ComplexBox, ToBall) {
  const PhasorBall b = ComplexBox::to_ball({{0.5, 1.5}, {-0.25, 0.25}});
  EXPECT_EQ(b.c_re, 1.0);
  EXPECT_EQ(b.c_im, 0.0);
  EXPECT_GE(b.radius, 0.75);
  EXPECT_LT(b.radius, 0.75 + 1e-15);
  // An unbounded part has no finite half-width, so the radius becomes the cap of 4.
  EXPECT_EQ(ComplexBox::to_ball({{0, kInf}, {0, 0}}).radius, 4.0);
  EXPECT_EQ(ComplexBox::to_ball({Enclosure::whole(), {0, 0}}).radius, 4.0);
}

TEST(PhasorBall, ToBoxClampsToTheUnitSquare) {
  // The real part would run from 0.5 to 1.5, but coordinates of a unit phasor stay within -1 and
  // 1, so the upper end is cut to exactly 1.
  const ComplexBox box = PhasorBall::to_box({1, 0, 0.5});
  EXPECT_EQ(box.re, (Enclosure{0.49999999999999994, 1}));
  EXPECT_EQ(box.im, (Enclosure{-0.5000000000000001, 0.5000000000000001}));
  // A NaN centre says nothing about the position and yields the full range. A radius of -0.0 is
  // accepted because it is not below zero.
  EXPECT_EQ(PhasorBall::to_box({kNaN, 0, -0.0}).re, (Enclosure{-1, 1}));
}

// Random unit phasors with radii up to one: every product of points of the two discs lies
// within the product ball, whose centre stays in the unit square and radius at most 4
// (the cap, which stands for every unit phasor, is checked on its own below).
TEST(PhasorBall, ProductContainsEveryProductOfMembers) {
  // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
  base::SplitMix64 rng(42);
  for (int i = 0; i < 20000; ++i) {
    // One iteration in three draws radii up to 1, and the rest stay below 1e-9, where rounding
    // errors weigh more against the radius.
    auto random_ball = [&] {
      const double angle = rng.next_unit() * 6.283185307179586;
      const double r = i % 3 == 0 ? rng.next_unit() : rng.next_unit() * 1e-9;
      return PhasorBall{std::cos(angle), std::sin(angle), r};
    };
    const PhasorBall a = random_ball();
    const PhasorBall b = random_ball();
    const PhasorBall p = PhasorBall::mul(a, b);
    ASSERT_LE(p.radius, 4.0);
    ASSERT_GE(p.radius, 0.0);
    ASSERT_LE(std::abs(p.c_re), 1.0);
    ASSERT_LE(std::abs(p.c_im), 1.0);
    for (int k = 0; k < 4; ++k) {
      const long double ta = rng.next_unit() * 6.283185307179586L, tb = rng.next_unit() * 6.28L;
      // A fraction from 0 to 1 scales the radius, so the drawn point lies inside its disc.
      const long double ua = rng.next_unit(), ub = rng.next_unit();
      const long double za_re = a.c_re + a.radius * ua * std::cos(ta);
      const long double za_im = a.c_im + a.radius * ua * std::sin(ta);
      const long double zb_re = b.c_re + b.radius * ub * std::cos(tb);
      const long double zb_im = b.c_im + b.radius * ub * std::sin(tb);
      const long double z_re = za_re * zb_re - za_im * zb_im;
      const long double z_im = za_im * zb_re + za_re * zb_im;
      // The small relative allowance covers rounding in the check's own arithmetic.
      ASSERT_LE(std::hypot(z_re - p.c_re, z_im - p.c_im), p.radius * (1 + 1e-15L))
          << "ball " << p.c_re << " " << p.c_im << " " << p.radius;
    }
  }
  // With no usable centre the result is the ball of radius 4 around zero. A centre in the unit
  // square is at most 1 + sqrt(2), about 2.42, from a unit phasor, so radius 4 reaches them all.
  const PhasorBall nan_centre = PhasorBall::mul({kNaN, 0, 0}, {1, 0, 0});
  EXPECT_EQ(nan_centre, (PhasorBall{0, 0, 4}));
  // Uncapped, the radius would be 3 + 3 + 3 * 3 = 15.
  EXPECT_EQ(PhasorBall::mul({1, 0, 3}, {1, 0, 3}).radius, 4.0);
}

}  // namespace
}  // namespace dsp
