#include "synth/sine_cubic.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

namespace synth {
namespace {

// The integral in 256-bit arithmetic from the exact antiderivative: with theta(t) =
// w t + k, integral t^n sin(theta) dt = sum_j n!/(n-j)! t^(n-j) w^-(j+1) f_j(theta),
// where f_j cycles through -cos, sin, cos, -sin. Far beyond binary64, so the result,
// rounded once, is the reference.
class MpfrIntegral {
 public:
  MpfrIntegral() {
    mpfr_inits2(kBits, w_, k_, t_, acc_, term_, tp_, trig_, wp_, pi_, tmp_, nullptr);
  }
  ~MpfrIntegral() { mpfr_clears(w_, k_, t_, acc_, term_, tp_, trig_, wp_, pi_, tmp_, nullptr); }

  double integral(double a, double b, double c, double d, const double* cubic) {
    // theta(t) = 2 pi (c + d (t - G)) = (2 pi d) t + 2 pi (c - d G); G exact in MPFR.
    mpfr_const_pi(pi_, MPFR_RNDN);
    mpfr_mul_2ui(pi_, pi_, 1, MPFR_RNDN);
    mpfr_set_d(w_, d, MPFR_RNDN);
    mpfr_mul(w_, w_, pi_, MPFR_RNDN);
    mpfr_set_d(tmp_, a, MPFR_RNDN);
    mpfr_add_d(tmp_, tmp_, b, MPFR_RNDN);
    mpfr_div_2ui(tmp_, tmp_, 1, MPFR_RNDN);  // G
    mpfr_mul_d(tmp_, tmp_, d, MPFR_RNDN);
    mpfr_d_sub(tmp_, c, tmp_, MPFR_RNDN);
    mpfr_mul(k_, tmp_, pi_, MPFR_RNDN);
    mpfr_t upper;
    mpfr_init2(upper, kBits);
    antiderivative(b, cubic, upper);
    antiderivative(a, cubic, acc_);
    mpfr_sub(upper, upper, acc_, MPFR_RNDN);
    const double r = mpfr_get_d(upper, MPFR_RNDN);
    mpfr_clear(upper);
    return r;
  }

 private:
  static constexpr mpfr_prec_t kBits = 256;

  // sum over n of c_n * F_n(t), F_n the antiderivative of t^n sin(theta(t)).
  void antiderivative(double t, const double* cubic, mpfr_t out) {
    mpfr_set_zero(out, 1);
    mpfr_set_d(t_, t, MPFR_RNDN);
    mpfr_mul(tmp_, w_, t_, MPFR_RNDN);
    mpfr_add(tmp_, tmp_, k_, MPFR_RNDN);  // theta
    for (int n = 0; n < 4; ++n) {
      for (int j = 0; j <= n; ++j) {
        // n! / (n - j)!
        unsigned long falling = 1;
        for (int q = 0; q < j; ++q) falling *= static_cast<unsigned long>(n - q);
        mpfr_pow_ui(tp_, t_, static_cast<unsigned long>(n - j), MPFR_RNDN);
        mpfr_pow_ui(wp_, w_, static_cast<unsigned long>(j + 1), MPFR_RNDN);
        switch (j % 4) {
          case 0:
            mpfr_cos(trig_, tmp_, MPFR_RNDN);
            mpfr_neg(trig_, trig_, MPFR_RNDN);
            break;
          case 1:
            mpfr_sin(trig_, tmp_, MPFR_RNDN);
            break;
          case 2:
            mpfr_cos(trig_, tmp_, MPFR_RNDN);
            break;
          default:
            mpfr_sin(trig_, tmp_, MPFR_RNDN);
            mpfr_neg(trig_, trig_, MPFR_RNDN);
            break;
        }
        mpfr_mul(term_, tp_, trig_, MPFR_RNDN);
        mpfr_div(term_, term_, wp_, MPFR_RNDN);
        mpfr_mul_ui(term_, term_, falling, MPFR_RNDN);
        mpfr_mul_d(term_, term_, cubic[n], MPFR_RNDN);
        mpfr_add(out, out, term_, MPFR_RNDN);
      }
    }
  }

  mpfr_t w_, k_, t_, acc_, term_, tp_, trig_, wp_, pi_, tmp_;
};

constexpr std::array<double, 16> kCubics = {0.5, -1.25, 0.75, 2.0, 1.0,  0.0, 0.0,  0.0,
                                            0.0, 1.0,   0.0,  0.0, -0.3, 0.2, -1.5, 0.9};

double relative_error(double got, double want, double scale) {
  return std::fabs(got - want) / scale;
}

TEST(SineWeightedCubics, AtZeroFrequencyTheFactorsAreThePlainMoments) {
  const std::array<double, 4> s = sine_cubic_moment_factors(0.0);
  EXPECT_EQ(s[0], 1.0);
  EXPECT_EQ(s[1], 0.0);
  EXPECT_EQ(s[2], 1.0 / 3.0);
  EXPECT_EQ(s[3], 0.0);
  // Then each value is sin(2 pi c) times the plain integral of its cubic.
  const double a = 0.25, b = 1.75, c = 0.1;
  const std::array<double, 4> v = sine_weighted_cubic_integrals(a, b, c, 0.0, kCubics);
  for (int i = 0; i < 4; ++i) {
    const double* p = &kCubics[4 * i];
    const auto prim = [p](double t) {
      return t * (p[0] + t * (p[1] / 2 + t * (p[2] / 3 + t * p[3] / 4)));
    };
    EXPECT_NEAR(v[i], std::sin(6.283185307179586 * c) * (prim(b) - prim(a)), 1e-14);
  }
}

TEST(SineWeightedCubics, EmptySpanGivesZerosAndNaNFrequencyGivesNaNs) {
  const std::array<double, 4> zero = sine_weighted_cubic_integrals(0.4, 0.4, 0.3, 7.0, kCubics);
  for (double v : zero) EXPECT_EQ(v, 0.0);
  const std::array<double, 4> nan = sine_weighted_cubic_integrals(
      0.0, 1.0, 0.3, std::numeric_limits<double>::quiet_NaN(), kCubics);
  for (double v : nan) EXPECT_TRUE(std::isnan(v));
}

TEST(SineWeightedCubics, AgreeWithHighPrecisionIntegralsOnBothSidesOfEachSwitch) {
  MpfrIntegral oracle;
  // Half-span angles just below, at and above the two switches, and well inside each
  // branch. Span [a, b] with D = 0.5, so E = pi d.
  const double pi = 3.141592653589793;
  const double angles[] = {
      1e-9, 0.01, std::nextafter(0.125, 0.0), 0.125, 0.2, std::nextafter(0.5, 0.0), 0.5, 0.8,
      3.0,  40.0};
  for (double e : angles) {
    for (double c : {0.0, 0.13, 0.71}) {
      const double a = 0.3, b = 1.3;
      const double d = e / pi;
      const std::array<double, 4> got = sine_weighted_cubic_integrals(a, b, c, d, kCubics);
      for (int i = 0; i < 4; ++i) {
        const double want = oracle.integral(a, b, c, d, &kCubics[4 * i]);
        // Absolute scale: the integral of |p| over the span bounds each value.
        double scale = 0.0;
        for (int n = 0; n < 4; ++n) scale += std::fabs(kCubics[4 * i + n]) * std::pow(1.3, n);
        SCOPED_TRACE(testing::Message() << "E " << e << " c " << c << " cubic " << i);
        EXPECT_LT(relative_error(got[i], want, scale), 1e-14);
      }
    }
  }
}

// The four factors from their closed forms in 256-bit arithmetic, rounded once.
std::array<double, 4> exact_factors(double e_in) {
  mpfr_t e, s, c, t, u, r;
  mpfr_inits2(256, e, s, c, t, u, r, nullptr);
  mpfr_set_d(e, e_in, MPFR_RNDN);
  mpfr_sin(s, e, MPFR_RNDN);
  mpfr_cos(c, e, MPFR_RNDN);
  mpfr_ui_div(r, 1, e, MPFR_RNDN);
  std::array<double, 4> out{};
  mpfr_mul(t, s, r, MPFR_RNDN);  // S0 = sin E / E
  out[0] = mpfr_get_d(t, MPFR_RNDN);
  mpfr_mul(t, e, c, MPFR_RNDN);  // S1 = (sin E - E cos E) / E^2
  mpfr_sub(t, s, t, MPFR_RNDN);
  mpfr_mul(t, t, r, MPFR_RNDN);
  mpfr_mul(t, t, r, MPFR_RNDN);
  out[1] = mpfr_get_d(t, MPFR_RNDN);
  // S2 = r (s + 2 r c - 2 r^2 s)
  mpfr_mul(t, r, c, MPFR_RNDN);
  mpfr_mul_ui(t, t, 2, MPFR_RNDN);
  mpfr_add(t, t, s, MPFR_RNDN);
  mpfr_mul(u, r, r, MPFR_RNDN);
  mpfr_mul(u, u, s, MPFR_RNDN);
  mpfr_mul_ui(u, u, 2, MPFR_RNDN);
  mpfr_sub(t, t, u, MPFR_RNDN);
  mpfr_mul(t, t, r, MPFR_RNDN);
  out[2] = mpfr_get_d(t, MPFR_RNDN);
  // S3 = r (3 r s - c + 6 r^2 c - 6 r^3 s)
  mpfr_mul(t, r, s, MPFR_RNDN);
  mpfr_mul_ui(t, t, 3, MPFR_RNDN);
  mpfr_sub(t, t, c, MPFR_RNDN);
  mpfr_mul(u, r, r, MPFR_RNDN);
  mpfr_mul(u, u, c, MPFR_RNDN);
  mpfr_mul_ui(u, u, 6, MPFR_RNDN);
  mpfr_add(t, t, u, MPFR_RNDN);
  mpfr_pow_ui(u, r, 3, MPFR_RNDN);
  mpfr_mul(u, u, s, MPFR_RNDN);
  mpfr_mul_ui(u, u, 6, MPFR_RNDN);
  mpfr_sub(t, t, u, MPFR_RNDN);
  mpfr_mul(t, t, r, MPFR_RNDN);
  out[3] = mpfr_get_d(t, MPFR_RNDN);
  mpfr_clears(e, s, c, t, u, r, nullptr);
  return out;
}

double ulps(double got, double want) {
  return std::fabs(got - want) / (std::nextafter(std::fabs(want), INFINITY) - std::fabs(want));
}

TEST(SineWeightedCubics, FactorsOnBothSidesOfEachSwitchMatchTheExactValues) {
  // The series are accurate to a few ulps below their switch; just above it the closed
  // forms carry the cancellation of sin E - E cos E and its kind, which grows as E
  // shrinks: at 0.125 (S1) and 0.5 (S3) that is tens of ulps.
  struct Case {
    double e;
    std::array<double, 4> max_ulps;
  };
  const Case cases[] = {
      {std::nextafter(0.125, 0.0), {2, 2, 2, 4}},
      {0.125, {2, 128, 2, 4}},
      {std::nextafter(0.5, 0.0), {2, 64, 2, 4}},
      {0.5, {2, 64, 16, 128}},
      {-0.3, {2, 64, 2, 4}},
      {2.0, {2, 8, 8, 16}},
  };
  for (const Case& c : cases) {
    const std::array<double, 4> got = sine_cubic_moment_factors(c.e);
    const std::array<double, 4> want = exact_factors(c.e);
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(testing::Message() << "E " << c.e << " factor " << k);
      EXPECT_LE(ulps(got[k], want[k]), c.max_ulps[k]);
    }
  }
}

TEST(SineWeightedCubics, RandomSpansAgreeWithTheHighPrecisionIntegrals) {
  MpfrIntegral oracle;
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> start(-2.0, 2.0), width(0.0, 1.0), freq(-3.0, 3.0),
      phase(-1.0, 1.0);
  for (int n = 0; n < 300; ++n) {
    const double a = start(rng);
    const double b = a + width(rng);
    const double c = phase(rng);
    const double d = freq(rng);
    const std::array<double, 4> got = sine_weighted_cubic_integrals(a, b, c, d, kCubics);
    for (int i = 0; i < 4; ++i) {
      const double want = oracle.integral(a, b, c, d, &kCubics[4 * i]);
      double scale = 0.0;
      const double m = std::max(std::fabs(a), std::fabs(b));
      for (int q = 0; q < 4; ++q) scale += std::fabs(kCubics[4 * i + q]) * std::pow(m, q);
      EXPECT_LT(relative_error(got[i], want, scale * (b - a) + 1e-300), 1e-13)
          << a << " " << b << " " << c << " " << d << " cubic " << i;
    }
  }
}

}  // namespace
}  // namespace synth
