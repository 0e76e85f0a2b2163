/*
 * Holds scalar rounding helpers to values computed outside them: an upper bound for e^a against
 * MPFR, a midpoint and radius against exact GMP rationals, and an evaluation error bound against
 * its formula in rationals. The comparisons demand that a result errs only on the covering side,
 * and for the two upper bounds also that it is not much too large.
 */
#include "dsp/periodic/scalar_bounds.h"

#include <gmpxx.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/splitmix64.h"
#include "dsp/cauchy/exp_bound.h"
#include "dsp/enclosure.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(ExpUpperBound, RefusedArguments) {
  for (const double a : {710.0, 1024.0, 1024.5, -1e-300, -1.0, kNaN, kInf, -kInf}) {
    SCOPED_TRACE(a);
    EXPECT_FALSE(exp_upper_bound(a).ok);
  }
  // -0 counts as zero and gives exactly 1, although a negative value as small as -1e-300 is
  // refused above.
  EXPECT_EQ(exp_upper_bound(0.0), (ExpUpperBound{true, 1.0}));
  EXPECT_EQ(exp_upper_bound(-0.0), (ExpUpperBound{true, 1.0}));
}

// At or above MPFR's upward e^a, and close to it.
TEST(ExpUpperBound, BoundsTheExponentialFromAbove) {
  const double args[] = {5e-324, 1e-300, 1e-8,  0.0625,        0.0625 * 8, 0.5,  1.0,
                         2.5,    10.0,   100.0, 0.0625 * 1024, 700.0,      709.0};
  mpfr_t x;
  // 53 bits match a double, so setting and reading x are exact and mpfr_exp is the only step that
  // rounds, upwards.
  mpfr_init2(x, 53);
  for (const double a : args) {
    SCOPED_TRACE(a);
    mpfr_set_d(x, a, MPFR_RNDN);
    mpfr_exp(x, x, MPFR_RNDU);
    const double exact_up = mpfr_get_d(x, MPFR_RNDU);
    const ExpUpperBound b = exp_upper_bound(a);
    ASSERT_TRUE(b.ok);
    EXPECT_TRUE(std::isfinite(b.value));
    EXPECT_GE(b.value, 1.0);
    EXPECT_GE(b.value, exact_up);
    EXPECT_LE(b.value, exact_up * (1 + 1e-9));
  }
  mpfr_clear(x);
  const double e = exp_upper_bound(1.0).value;
  // The double 2.718281828459045 lies just below e, so an upper bound has to exceed it strictly.
  EXPECT_GT(e, 2.718281828459045);
  EXPECT_LT(e, 2.7182818284592);  // each step rounds up; 4 squarings scale that
}

TEST(MidpointRadius, Cases) {
  const double tiny = std::bit_cast<double>(std::uint64_t{1});
  // For 1 and 3 the exact radius is 1, yet the next double above it is expected; for 0 and 0 it is
  // the smallest subnormal, not 0. A NaN or infinite end gives an infinite radius.
  const struct {
    double a, b;
    double m, r;
  } cases[] = {
      {1.0, 3.0, 2.0, 1.0000000000000002},
      {0.0, 0.0, 0.0, tiny},
      {kNaN, 1.0, kNaN, kInf},
      {1.0, kNaN, kNaN, kInf},
      {-kInf, 1.0, -kInf, kInf},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
    const MidpointRadius mr = midpoint_radius(c.a, c.b);
    if (std::isnan(c.m)) {
      EXPECT_TRUE(std::isnan(mr.midpoint));
    } else {
      EXPECT_EQ(mr.midpoint, c.m);
    }
    EXPECT_EQ(mr.radius, c.r);
  }
}

TEST(MidpointRadius, BallCoversTheInterval) {
  base::SplitMix64 rng(7);
  for (int i = 0; i < 2000; ++i) {
    double a = std::ldexp(rng.next_unit() - 0.5, static_cast<int>(rng.next() % 80) - 40);
    double b = a + std::ldexp(rng.next_unit(), static_cast<int>(rng.next() % 80) - 60);
    const MidpointRadius mr = midpoint_radius(a, b);
    // GMP converts finite doubles exactly, so m - r and m + r carry no rounding that could hide a
    // gap.
    const mpq_class m(mr.midpoint), r(mr.radius);
    EXPECT_LE(m - r, mpq_class(a)) << a << " " << b;
    EXPECT_GE(m + r, mpq_class(b)) << a << " " << b;
  }
}

TEST(EvaluationErrorBound, AllZerosGiveTheFloor) {
  // Read as a double, bit pattern 128 is 128 * 2^-1074, the same floor that the exact formula
  // below adds as 128 * eta.
  EXPECT_EQ(std::bit_cast<std::uint64_t>(evaluation_error_bound(0, 0, 0, 0, 0, 0)), 128u);
}

// The same formula in exact rationals: the bound lies at or above it, and close.
TEST(EvaluationErrorBound, BoundsTheExactFormula) {
  const struct {
    double v, p, q, d, r, w;
  } cases[] = {{1, 0, 0, 0, 0, 0},      {1, 2, 3, 4, 0.5, 0.25},          {0, 1, 1, 0, 0, 1},
               {1e-300, 0, 0, 7, 1, 1}, {3.5, 1e-3, 2e-3, 2, 1e-15, 1e3}, {0, 0, 0, 7, 1, 1}};
  const mpq_class eta(std::bit_cast<double>(std::uint64_t{1}));
  const mpq_class two_47(std::ldexp(1.0, -47)), two_49(std::ldexp(1.0, -49));
  const mpq_class above_47(7.105427357601003e-15);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v << " " << c.p << " " << c.q << " " << c.d);
    const mpq_class v(c.v), p(c.p), q(c.q), d(c.d), r(c.r), w(c.w);
    // The mpq_class casts give both arms of ?: one type; GMP's expression templates would
    // otherwise make them differ.
    const mpq_class h = c.v == 0 ? mpq_class(32 * eta) : mpq_class(v * two_49 + 32 * eta);
    const mpq_class s1 = h + p * q;
    const mpq_class delta = c.d == 0 ? above_47 : mpq_class(14 * d + above_47);
    const mpq_class g = delta + (delta + 1) * two_47;
    const mpq_class k = c.v == 0 ? mpq_class(0) : r * v;
    const mpq_class vt = c.v == 0 ? s1 : mpq_class(v + s1);
    const mpq_class s2 = s1 + g * vt;
    const mpq_class total = k + w * s2;
    const mpq_class exact = total == 0 ? mpq_class(128 * eta) : mpq_class(total + 128 * eta);
    const double bound = evaluation_error_bound(c.v, c.p, c.q, c.d, c.r, c.w);
    EXPECT_GE(mpq_class(bound), exact);
    // The absolute 256 * eta matters for subnormal results. The last case comes to about 99 * 32 *
    // eta + 128 * eta = 3296 * eta, where a millionth is less than one representable step.
    EXPECT_LE(mpq_class(bound), exact * mpq_class(1.000001) + mpq_class(256) * eta);
  }
}

}  // namespace
}  // namespace dsp
