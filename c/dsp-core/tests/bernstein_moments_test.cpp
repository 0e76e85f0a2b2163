/*
 * Checks enclosures of eight Fourier moments against a reference series summed with MPFR.
 * Factorials is built once and shared by the MpfrMoment objects, each of which sums one moment for
 * one angle and then tells whether a ComplexBox holds it. Further tests pin the value at angle 0,
 * the term counts of refused or abandoned calls, and the tail step called by itself.
 */
#include "dsp/spectral_proof/bernstein_moments.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace dsp {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 0! .. 259! exactly enough for the sums below.
struct Factorials {
  // The largest index used is n + 8 = 259 at n = 251; the numerator index j + n reaches 258 at j =
  // 7.
  static constexpr unsigned kCount = 260;
  mpfr_t f[kCount];
  Factorials() {
    for (unsigned i = 0; i < kCount; ++i) {
      mpfr_init2(f[i], 1024);
      mpfr_fac_ui(f[i], i, MPFR_RNDN);
    }
  }
  ~Factorials() {
    for (auto& v : f) mpfr_clear(v);
  }
  mpfr_srcptr at(unsigned i) const { return f[i]; }
};

// M_j(x) = 7!/j! sum_n (i x)^n (j + n)! / (n! (n + 8)!) in 1024-bit arithmetic: the
// Beta integrals of t^(j + n) (1 - t)^(7 - j) summed until far below binary64.
struct MpfrMoment {
  mpfr_t re, im;
  MpfrMoment() { mpfr_inits2(1024, re, im, static_cast<mpfr_ptr>(nullptr)); }
  ~MpfrMoment() { mpfr_clears(re, im, static_cast<mpfr_ptr>(nullptr)); }
  // An mpfr_t owns heap storage through a pointer, so a memberwise copy would clear the same
  // storage twice.
  MpfrMoment(const MpfrMoment&) = delete;
  MpfrMoment& operator=(const MpfrMoment&) = delete;

  // Delegating to the default constructor initialises re and im before the sum writes to them. At
  // x = 0 only n = 0 contributes, and j!/8! x 7!/j! = 1/8 for every j.
  MpfrMoment(double x, unsigned j) : MpfrMoment() {
    static const Factorials factorials;
    mpfr_t term, power;
    // At x = -20 and j = 7 the terms x^n / (n! (n + 8)) pass 10^6 in magnitude while the moment
    // stays within 1/8, so the partial sums cancel heavily and need many spare bits.
    mpfr_inits2(1024, term, power, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_zero(re, 1);
    mpfr_set_zero(im, 1);
    mpfr_set_ui(power, 1, MPFR_RNDN);
    for (unsigned n = 0; n + 8 < Factorials::kCount; ++n) {
      // term = x^n (j + n)! / (n! (n + 8)!) x 7! / j!
      mpfr_mul(term, power, factorials.at(j + n), MPFR_RNDN);
      mpfr_div(term, term, factorials.at(n), MPFR_RNDN);
      mpfr_div(term, term, factorials.at(n + 8), MPFR_RNDN);
      mpfr_mul(term, term, factorials.at(7), MPFR_RNDN);
      mpfr_div(term, term, factorials.at(j), MPFR_RNDN);
      // i^n: 1, i, -1, -i.
      mpfr_ptr part = n % 2 == 0 ? re : im;
      if (n % 4 < 2) {
        mpfr_add(part, part, term, MPFR_RNDN);
      } else {
        mpfr_sub(part, part, term, MPFR_RNDN);
      }
      mpfr_mul_d(power, power, x, MPFR_RNDN);
    }
    mpfr_clears(term, power, static_cast<mpfr_ptr>(nullptr));
  }
  bool inside(const ComplexBox& b) const {
    // mpfr_cmp_d compares with the exact value of the double, so the reference is not rounded
    // before it is tested.
    return mpfr_cmp_d(re, b.re.lower) >= 0 && mpfr_cmp_d(re, b.re.upper) <= 0 &&
           mpfr_cmp_d(im, b.im.lower) >= 0 && mpfr_cmp_d(im, b.im.upper) <= 0;
  }
};

TEST(BernsteinFourierMoments, EncloseTheIntegralsForEveryAngleInside) {
  struct Case {
    Enclosure x;
    double tolerance;
  };
  const Case cases[] = {
      {{2.0 * std::numbers::pi, 2.0 * std::numbers::pi}, 1e-12},
      {{-2.0 * std::numbers::pi, -2.0 * std::numbers::pi}, 1e-12},
      {{1e-9, 1e-9}, 1e-14},
      {{0.3, 0.30000001}, 1e-6},
      {{-2.0, 1.0}, 10.0},
      {{12.0, 12.0}, 1e-9},
      {{-20.0, -20.0}, 1e-4},
      {{0.0, 0.5}, 1.0},
  };
  for (const Case& c : cases) {
    const BernsteinMoments m = bernstein_fourier_moments(c.x, c.tolerance);
    ASSERT_EQ(m.ok, 1u) << c.x.lower;
    EXPECT_GT(m.terms, 0u);
    // A wide input such as [-2, 1] must hold the moments of the angles inside it, sampled here at
    // both ends and the midpoint -0.5.
    for (const double x : {c.x.lower, 0.5 * c.x.lower + 0.5 * c.x.upper, c.x.upper}) {
      for (unsigned j = 0; j < 8; ++j) {
        const MpfrMoment exact(x, j);
        EXPECT_TRUE(exact.inside(m.moments[j]))
            << "X " << x << " j " << j << " re [" << m.moments[j].re.lower << ", "
            << m.moments[j].re.upper << "] exact " << mpfr_get_d(exact.re, MPFR_RNDN);
      }
    }
    for (const ComplexBox& b : m.moments) {
      EXPECT_LE(b.re.upper - b.re.lower, 2.0 * c.tolerance + 1e-15);
      EXPECT_LE(b.im.upper - b.im.lower, 2.0 * c.tolerance + 1e-15);
    }
  }
}

TEST(BernsteinFourierMoments, ZeroAngleGivesExactEighths) {
  const BernsteinMoments m = bernstein_fourier_moments({0.0, 0.0}, 1e-12);
  EXPECT_EQ(m.ok, 1u);
  EXPECT_EQ(m.terms, 0u);
  for (const ComplexBox& b : m.moments) {
    EXPECT_EQ(b.re, (Enclosure{0.125, 0.125}));
    EXPECT_EQ(b.im, (Enclosure{0.0, 0.0}));
  }
}

TEST(BernsteinFourierMoments, RejectsOrGivesUpWithTheirTermCounts) {
  struct Case {
    const char* name;
    Enclosure x;
    double tolerance;
    std::uint32_t terms;
  };
  // Inputs refused up front report 0 terms, while a sum that runs without meeting its tolerance
  // reports the cap of 128.
  const Case cases[] = {
      {"|X| 200 reaches the cap", {200.0, 200.0}, 1e-6, 128},
      {"unreachable tolerance", {1.0, 1.0}, 1e-300, 128},
      {"tolerance 0", {1.0, 1.0}, 0.0, 0},
      {"tolerance -1", {1.0, 1.0}, -1.0, 0},
      {"tolerance NaN", {1.0, 1.0}, kNaN, 0},
      {"tolerance inf", {1.0, 1.0}, kInf, 0},
      {"infinite X", {1.0, kInf}, 1e-6, 0},
      {"NaN X", {kNaN, 1.0}, 1e-6, 0},
  };
  for (const Case& c : cases) {
    const BernsteinMoments m = bernstein_fourier_moments(c.x, c.tolerance);
    EXPECT_EQ(m.ok, 0u) << c.name;
    EXPECT_EQ(m.terms, c.terms) << c.name;
  }
}

TEST(AcceptMomentTail, RejectsARatioOfOneOrMore) {
  std::array<ComplexBox, 8> t{};
  t.fill({{0.125, 0.125}, {0.0, 0.0}});
  EXPECT_FALSE(accept_moment_tail(t, t, 3.0, 2, 1.0).has_value());  // rho = 1
  EXPECT_FALSE(accept_moment_tail(t, t, kNaN, 2, 1.0).has_value());
  // The tail is 1/8 x (1/3) / (1 - 1/3) = 1/16, so the box must reach beyond [1/16, 3/16]; the
  // strict comparisons also demand outward rounding.
  const auto ok = accept_moment_tail(t, t, 1.0, 2, 1.0);  // rho 1/3: tail 1/16
  ASSERT_TRUE(ok.has_value());
  EXPECT_LT((*ok)[0].re.lower, 0.125 - 0.0625);
  EXPECT_GT((*ok)[0].re.upper, 0.125 + 0.0625);
}

}  // namespace
}  // namespace dsp
