/*
 * Checks the harmonic series of a straight carrier against an independent long double quadrature,
 * and then its edges: exact zeros, a still phase, a range that starts late, declines and saturated
 * counters. The reference shares no code with the series, so agreement is evidence for both the
 * enclosures and the phase convention. Enclosures must contain the reference and also stay narrow,
 * since a very wide one would pass the first check alone. A decline is an empty optional with
 * untouched counters, while a saturated counter is an error.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "synth/phase_reconstruction/integration/affine/carrier.h"

namespace synth {
namespace {

using dsp::Enclosure;
using dsp::HarmonicCoefficient;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The phase is a single point and the level is 1, so the reference integral needs no factor for
// the level and no allowance for an uncertain start.
AffineCarrier carrier(double phase, double slope) {
  AffineCarrier c;
  c.phase = {phase, phase};
  c.slope = slope;
  c.level = 1.0;
  return c;
}

// Gauss-Legendre nodes and weights on [0, 1], 20 points, by Newton's method on P_20 in
// long double.
struct GaussRule {
  std::array<long double, 20> nodes{};
  std::array<long double, 20> weights{};
  GaussRule() {
    const long double pi = 3.141592653589793238462643383279502884L;
    for (int i = 0; i < 20; ++i) {
      // A close starting guess for root i, from the largest root down, so Newton's method settles
      // on a different root for each i.
      long double x = std::cos(pi * (i + 0.75L) / 20.5L);
      long double dp = 0.0L;
      for (int iter = 0; iter < 100; ++iter) {
        long double p0 = 1.0L;
        long double p1 = x;
        // The three-term recurrence leaves P_20 in p1 and P_19 in p0, the two values the
        // derivative formula below takes. The roots lie strictly inside (-1, 1), so x * x - 1 does
        // not vanish there.
        for (int n = 2; n <= 20; ++n) {
          const long double p2 = ((2 * n - 1) * x * p1 - (n - 1) * p0) / n;
          p0 = p1;
          p1 = p2;
        }
        dp = 20.0L * (x * p1 - p0) / (x * x - 1.0L);
        const long double dx = p1 / dp;
        x -= dx;
        if (std::abs(dx) < 1e-21L) break;
      }
      nodes[static_cast<std::size_t>(i)] = 0.5L * (1.0L + x);
      // On [-1, 1] the weight has a 2 on top; mapping to [0, 1] halves the length and turns it
      // into 1.
      weights[static_cast<std::size_t>(i)] = 1.0L / ((1.0L - x * x) * dp * dp);
    }
  }
};

// The channel integral of interval n: integral over [0, 1] of B_j(t) x
// sum_k 2 Re(C_k e^(2 pi i k (p_n + s t))), p_n = phase + n s turns, s = slope / 32, by
// 20-point Gauss-Legendre on 8 pieces in long double (far below the enclosures' width).
long double reference_channel(const std::vector<HarmonicCoefficient>& c, double phase, double slope,
                              int n, int j) {
  static const GaussRule rule;
  const long double pi = 3.141592653589793238462643383279502884L;
  const long double s = slope / 32.0L;
  // For phase 0.1 and slope 3, s is 0.09375 turns per interval, so interval 2 starts at 0.1 + 2 x
  // 0.09375 = 0.2875.
  const long double p = phase + n * s;
  const long double binomial[8] = {1, 7, 21, 35, 35, 21, 7, 1};
  long double total = 0.0L;
  // Splitting keeps the oscillation in each piece slow. In the fastest case, slope 12 with
  // harmonic 3, the phase turns 12 / 32 x 3 = 1.125 times in an interval, so about 0.14 times in a
  // piece.
  for (int piece = 0; piece < 8; ++piece) {
    for (std::size_t q = 0; q < 20; ++q) {
      const long double t = (piece + rule.nodes[q]) / 8.0L;
      long double f = 0.0L;
      for (std::size_t k = 0; k < c.size(); ++k) {
        // Entry k of the spectrum is harmonic k + 1: there is no constant term.
        const long double a = 2.0L * pi * (k + 1) * (p + s * t);
        f += 2.0L * (c[k].re * std::cos(a) - c[k].im * std::sin(a));
      }
      const long double b = binomial[j] * std::pow(t, j) * std::pow(1.0L - t, 7 - j);
      total += rule.weights[q] / 8.0L * b * f;
    }
  }
  return total;
}

TEST(AffineHarmonicSeries, ChannelsEncloseTheSignalIntegrals) {
  struct Case {
    const char* name;
    double phase, slope;
    std::vector<HarmonicCoefficient> spectrum;
  };
  const Case cases[] = {
      {"one harmonic", 0.1, 3.0, {{0.25, -0.1}}},
      {"saw-like, backwards", 0.7, -5.5, {{0.0, -0.3}, {0.0, -0.15}, {0.0, -0.1}, {0.0, -0.075}}},
      {"fast", 0.0, 12.0, {{0.1, 0.1}, {0.0, 0.0}, {-0.05, 0.02}}},
  };
  for (const Case& c : cases) {
    // Two components with the same spectrum at weight 0.5 add up to weight 1, so the reference may
    // use the spectrum once.
    const CarrierComponent components[2] = {{c.spectrum, {0.5, 0.5}}, {c.spectrum, {0.5, 0.5}}};
    PhaseMixtureWork work;
    const AffineSeriesOutcome out = AffineCarrier::harmonic_series(
        1.0, 1e-9, carrier(c.phase, c.slope), components, 0, 32, work);
    ASSERT_TRUE(out.has_value()) << c.name;
    ASSERT_TRUE(out->has_value()) << c.name;
    std::size_t nonzero = 0;
    for (const auto& x : c.spectrum) nonzero += x.is_exact_zero() ? 0 : 1;
    // Harmonics are counted after the components are combined, and an exact zero is left out. The
    // "fast" spectrum gives 2: not 3 for its entries, and not 4 for two components.
    EXPECT_EQ(work.affine_harmonics, nonzero) << c.name;
    EXPECT_GT(work.affine_series_terms, 0u) << c.name;
    for (int n = 0; n < 32; ++n) {
      for (int j = 0; j < 8; ++j) {
        const Enclosure e = (**out)[static_cast<std::size_t>(n)][static_cast<std::size_t>(j)];
        const long double ref = reference_channel(c.spectrum, c.phase, c.slope, n, j);
        // The slack of 1e-16 allows for rounding in the reference, not for an error of the
        // enclosure. The width limit of 1e-8 further down is ten times the accuracy asked for.
        EXPECT_LE(e.lower, ref + 1e-16L) << c.name << " interval " << n << " channel " << j;
        EXPECT_GE(e.upper, ref - 1e-16L) << c.name << " interval " << n << " channel " << j;
        EXPECT_LT(e.upper - e.lower, 1e-8) << c.name << " interval " << n << " channel " << j;
      }
    }
  }
}

TEST(AffineHarmonicSeries, ZeroCasesStayExact) {
  const std::vector<HarmonicCoefficient> zeros(5);
  // With a weight of zero these values must not enter any product, because 0 times infinity is NaN
  // and would spoil every channel.
  const std::vector<HarmonicCoefficient> bad = {{kNaN, HUGE_VAL}, {1.0, kNaN}};
  const std::vector<HarmonicCoefficient> one = {{0.25, 0.0}};
  struct Case {
    const char* name;
    std::vector<CarrierComponent> components;
  };
  const Case cases[] = {
      {"all-zero coefficients", {{zeros, {1.0, 1.0}}}},
      {"zero weight over non-finite coefficients", {{bad, {0.0, 0.0}}}},
      {"no components", {}},
  };
  for (const Case& c : cases) {
    PhaseMixtureWork work;
    const AffineSeriesOutcome out =
        AffineCarrier::harmonic_series(1.0, 1e-9, carrier(0.3, 2.0), c.components, 0, 32, work);
    ASSERT_TRUE(out.has_value() && out->has_value()) << c.name;
    for (const auto& interval : **out) {
      for (const Enclosure& e : interval) EXPECT_TRUE(e.lower == 0.0 && e.upper == 0.0) << c.name;
    }
    // Equality with a fresh object means no counter moved at all, neither for harmonics nor for
    // series terms.
    EXPECT_EQ(work, PhaseMixtureWork{}) << c.name;
  }
}

TEST(AffineHarmonicSeries, StillPhaseUsesTheExactMomentsAtTheStartPhase) {
  // Slope 0: every interval integrates 2 Re(C e^(2 pi i phase)) x 1/8 with no series terms.
  const std::vector<HarmonicCoefficient> one = {{0.25, 0.0}};
  const CarrierComponent components[1] = {{one, {1.0, 1.0}}};
  PhaseMixtureWork work;
  const AffineSeriesOutcome out =
      AffineCarrier::harmonic_series(1.0, 1e-9, carrier(0.125, 0.0), components, 0, 32, work);
  ASSERT_TRUE(out.has_value() && out->has_value());
  EXPECT_EQ(work.affine_series_terms, 0u);
  // 2 x 0.25 x cos(45 degrees) x 1/8 is about 0.0442, the same for all eight channels because each
  // Bernstein polynomial has the same integral.
  const double expected = 2.0 * 0.25 * std::cos(2.0 * M_PI * 0.125) * 0.125;
  for (const auto& interval : **out) {
    for (const Enclosure& e : interval) {
      EXPECT_LE(e.lower, expected);
      EXPECT_GE(e.upper, expected);
      EXPECT_LT(e.upper - e.lower, 1e-14);
    }
  }
}

TEST(AffineHarmonicSeries, IntervalsBeforeTheFirstStayZeroWhileTheRotationAdvances) {
  const std::vector<HarmonicCoefficient> spectrum = {{0.2, 0.1}, {0.0, 0.05}};
  const CarrierComponent components[1] = {{spectrum, {1.0, 1.0}}};
  PhaseMixtureWork a;
  PhaseMixtureWork b;
  const AffineSeriesOutcome whole =
      AffineCarrier::harmonic_series(1.0, 1e-9, carrier(0.4, 7.0), components, 0, 32, a);
  const AffineSeriesOutcome tail =
      AffineCarrier::harmonic_series(1.0, 1e-9, carrier(0.4, 7.0), components, 5, 32, b);
  ASSERT_TRUE(whole.has_value() && whole->has_value() && tail.has_value() && tail->has_value());
  for (std::size_t n = 0; n < 32; ++n) {
    for (std::size_t j = 0; j < 8; ++j) {
      const Enclosure e = (**tail)[n][j];
      if (n < 5) {
        EXPECT_TRUE(e.lower == 0.0 && e.upper == 0.0) << n;
      } else {
        // Exact equality holds only if both runs reach interval 5 through the same roundings.
        // Computing the phase of interval 5 directly would give valid enclosures too, but their
        // last bits could differ.
        EXPECT_EQ(e, (**whole)[n][j]) << n << " " << j;
      }
    }
  }
}

TEST(AffineHarmonicSeries, DeclinesBeforeAnyCounterOrFailsOnSaturation) {
  const std::vector<HarmonicCoefficient> spectrum = {{0.2, 0.1}};
  const std::vector<HarmonicCoefficient> infinite = {{HUGE_VAL, 0.0}};
  struct Case {
    const char* name;
    double g;
    double accuracy;
    // The span does not own its coefficients, so the two vectors above must outlive the case
    // table.
    std::span<const HarmonicCoefficient> harmonics;
    double slope;
  };
  const Case cases[] = {
      {"accuracy 0", 1.0, 0.0, spectrum, 1.0},
      {"accuracy NaN", 1.0, kNaN, spectrum, 1.0},
      {"infinite g", HUGE_VAL, 1e-9, spectrum, 1.0},
      {"NaN slope", 1.0, 1e-9, spectrum, kNaN},
      {"infinite coefficient", 1.0, 1e-9, infinite, 1.0},
  };
  for (const Case& c : cases) {
    const CarrierComponent components[1] = {{c.harmonics, {1.0, 1.0}}};
    PhaseMixtureWork work;
    const AffineSeriesOutcome out = AffineCarrier::harmonic_series(
        c.g, c.accuracy, carrier(0.0, c.slope), components, 0, 32, work);
    ASSERT_TRUE(out.has_value()) << c.name;
    EXPECT_FALSE(out->has_value()) << c.name;
    EXPECT_EQ(work, PhaseMixtureWork{}) << c.name;
  }
  const CarrierComponent components[1] = {{spectrum, {1.0, 1.0}}};
  PhaseMixtureWork full;
  // The counter has no room for the one harmonic of this spectrum. Saturation is an error rather
  // than a wrap to 0, and it names the first interval of the range, here 3.
  full.affine_harmonics = UINT32_MAX;
  const AffineSeriesOutcome out =
      AffineCarrier::harmonic_series(1.0, 1e-9, carrier(0.0, 1.0), components, 3, 32, full);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().failure, PhaseMixtureFailure::WorkBudgetExceeded);
  EXPECT_EQ(out.error().interval_index, 3u);
  PhaseMixtureWork terms;
  // Here there is room for one more series term, and the series for slope 1 needs more than that,
  // so the failure comes from the terms and not from the harmonics.
  terms.affine_series_terms = UINT32_MAX - 1;
  const AffineSeriesOutcome t =
      AffineCarrier::harmonic_series(1.0, 1e-9, carrier(0.0, 1.0), components, 0, 32, terms);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error().failure, PhaseMixtureFailure::WorkBudgetExceeded);
}

TEST(ComplexEnclosureMul, ZeroPartsShortCut) {
  using dsp::ComplexBox;
  const ComplexBox i{{0.0, 0.0}, {1.0, 1.0}};
  // The real part is 0 x 0 - 1 x 1, and widening around -1 is allowed. The imaginary part is a sum
  // of products with an exact zero factor and must stay exactly zero, not become a tiny interval
  // around it.
  const ComplexBox r = complex_enclosure_mul(i, i);  // i x i = -1
  EXPECT_LE(r.re.lower, -1.0);
  EXPECT_GE(r.re.upper, -1.0);
  EXPECT_TRUE(r.im.lower == 0.0 && r.im.upper == 0.0);
  const ComplexBox one{{1.0, 1.0}, {0.0, 0.0}};
  const ComplexBox z{{2.0, 3.0}, {0.0, 0.0}};
  const ComplexBox p = complex_enclosure_mul(one, z);
  EXPECT_TRUE(p.im.lower == 0.0 && p.im.upper == 0.0);
  EXPECT_LE(p.re.lower, 2.0);
  EXPECT_GE(p.re.upper, 3.0);
}

}  // namespace
}  // namespace synth
