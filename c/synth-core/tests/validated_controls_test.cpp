/*
 * Checks interval enclosures of polynomial controls against values worked out exactly. Four lanes
 * of coefficients and their reference values are validated into reordered channels, which then
 * seed derivative tables or are evaluated within a sub-cell. Amplitude factors are built and
 * multiplied separately, with MPFR giving the reference product. Unusable input gives an empty
 * optional, while broken calling rules, such as seeding the same tables twice, abort.
 */
#include "synth/phase_reconstruction/integration/validated_controls.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <random>

namespace synth {
namespace {

using dsp::Enclosure;

// Each value becomes an enclosure of zero width, and the coefficients not listed stay exactly
// zero, which is what lets a degree be found.
ControlCoefficients coefficients(std::initializer_list<double> values) {
  ControlCoefficients c{};
  std::size_t k = 0;
  for (double v : values) c[k++] = {v, v};
  return c;
}

std::array<ControlCoefficients, 4> lanes() {
  return {coefficients({0.5, 0.25, -0.125}), coefficients({2.0}), coefficients({0.0, 1.0}),
          coefficients({1.0, 0.0, 0.0, 0.5})};
}

TEST(ValidatedControls, ChannelsTakeLanesZeroTwoOneThree) {
  const auto v = validate_controls(lanes(), {0.5, 2.0, 0.0, 1.0});
  ASSERT_TRUE(v.has_value());
  // Channels 1 and 2 swap lanes, so the lane degrees 2, 0, 1, 3 appear here as 2, 1, 0, 3. The
  // reference values are passed in lane order and swap in the same way: channel 1 gets 0.0 and
  // channel 2 gets 2.0.
  const std::uint64_t degrees[4] = {2, 1, 0, 3};
  for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(v->channels[c].degree, degrees[c]) << c;
  EXPECT_EQ(v->channels[1].coefficients[1], (Enclosure{1.0, 1.0}));
  // Value enclosures follow the reference values (lane order) in channel order.
  EXPECT_NEAR(v->values[1].lower, 0.0, 1e-15);
  EXPECT_NEAR(v->values[2].lower, 2.0, 1e-15);
  EXPECT_FALSE(validate_controls(std::nullopt, {0, 0, 0, 0}).has_value());
  EXPECT_FALSE(validate_controls(lanes(), {HUGE_VAL, 0, 0, 0}).has_value());
}

TEST(ValidatedControls, SeedingWritesDerivativeColumnsOnce) {
  auto v = validate_controls(lanes(), {0.5, 2.0, 0.0, 1.0});
  ASSERT_TRUE(v.has_value());
  ControlTables tables{};
  ControlSeeds seeds{};
  // Seed n lands in cell (n, 0) of channel 1's table, so these two should turn up at (0, 0) and
  // (4, 0).
  seeds[0] = Enclosure{0.1, 0.2};
  seeds[4] = Enclosure{0.3, 0.3};
  seed_control_tables(tables, *v, seeds);
  // Channel 2 (lane 1) has degree 0: no (n, 1) cells.
  for (const TermCell& cell : tables[2]) EXPECT_FALSE(cell.filled());
  // Cell (n, m) is stored at n(n + 1)/2 + m, which puts (1, 1) at 2 and (2, 1) at 4. Channel 0 has
  // degree 2, so (3, 1) at index 7 stays empty.
  EXPECT_TRUE(tables[0][1 * 2 / 2 + 1].filled());  // (1, 1)
  EXPECT_TRUE(tables[0][2 * 3 / 2 + 1].filled());  // (2, 1)
  EXPECT_FALSE(tables[0][3 * 4 / 2 + 1].filled());
  EXPECT_TRUE(tables[1][0].filled());          // (0, 0) from the seeds
  EXPECT_TRUE(tables[1][4 * 5 / 2].filled());  // (4, 0)
  EXPECT_DEATH(seed_control_tables(tables, *v, seeds), "seeded twice");
}

TEST(ValidatedControls, ChannelValueInCell) {
  // Channel 1 is lane 2, the local time t itself: sub-cell 31 over its whole width is
  // t in [31/32, 1] - 0.5.
  const auto v = validate_controls(lanes(), {0.5, 2.0, 0.0, 1.0});
  ASSERT_TRUE(v.has_value());
  std::array<TermCell, 20> cells{};
  const auto e = channel_value_in_cell(*v, cells, 31, 0.0, 1.0);
  ASSERT_TRUE(e.has_value());
  // The exact ends are 31/32 - 0.5 = 0.46875 and 0.5. The bounds must lie strictly outside them,
  // as outward rounding gives, yet within 1e-15 so that the enclosure stays tight.
  EXPECT_LT(e->lower, 0.46875);
  EXPECT_GT(e->lower, 0.46875 - 1e-15);
  EXPECT_GT(e->upper, 0.5);
  EXPECT_LT(e->upper, 0.5 + 1e-15);
  struct Case {
    std::uint64_t a;
    double b, c;
  };
  // Index 32 is one past the last of the 32 sub-cells. The other rows keep a valid index and fail
  // through b and c alone: 0.6 with 0.5, a c above 1, a NaN and a negative b.
  for (const Case c : {Case{32, 0.0, 1.0}, Case{3, 0.6, 0.5}, Case{3, 0.0, 1.5},
                       Case{3, std::nan(""), 0.5}, Case{3, -0.1, 0.5}}) {
    std::array<TermCell, 20> fresh{};
    EXPECT_FALSE(channel_value_in_cell(*v, fresh, c.a, c.b, c.c).has_value()) << c.a << " " << c.b;
  }
}

TEST(ValidatedControls, ScaledColumnsReexpandInTheSubcellVariable) {
  // p(x) = 1 + 2x + 3x^2 about t = 0.25 with sub-cell width R = 0.5:
  // p(0.25 + 0.5y) = 1.6875 + 1.75 y + 0.75 y^2.
  OwnedChannel ch;
  ch.coefficients = coefficients({1.0, 2.0, 3.0});
  ch.degree = 2;
  // Passed in as 1 and updated by the call. It ends up enclosing 0.5^20, one factor for each of
  // the 20 columns, although the polynomial has just three coefficients.
  Enclosure p{1.0, 1.0};
  const auto out = scaled_column_values(ch.view(), {0.25, 0.25}, p, {0.5, 0.5});
  const double expected[3] = {1.6875, 1.75, 0.75};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_LE(out[i].lower, expected[i]) << i;
    EXPECT_GE(out[i].upper, expected[i]) << i;
  }
  for (std::size_t i = 3; i < 20; ++i) EXPECT_TRUE(out[i].is_exact_zero()) << i;
  EXPECT_LE(p.lower, std::ldexp(1.0, -20));
  EXPECT_GE(p.upper, std::ldexp(1.0, -20));
}

TEST(AmplitudeProduct, HoldsTheExactTruncatedProductOfThreeFactors) {
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  ControlCoefficients base{};
  ControlCoefficients first{};
  for (std::size_t k = 0; k < 20; ++k) {
    const double a = u(rng);
    const double b = u(rng);
    base[k] = {a, a};
    first[k] = {b, b};
  }
  // Each entry holds a scale, an offset and the index of its source: 0.5 x first + 0.25, then -2 x
  // base + 0. With base itself that makes three factors.
  const AmplitudeModulation mods[2] = {{{0.5, 0.5}, {0.25, 0.25}, 1},
                                       {{-2.0, -2.0}, {0.0, 0.0}, 0}};
  const auto f = build_amplitude_factors(base, first, first, mods);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->count, 3u);
  const auto product = amplitude_product(*f);
  ASSERT_TRUE(product.has_value());
  // Exact: base x (0.5 first + 0.25) x (-2 base), truncated to degree 24, in MPFR.
  std::array<mpfr_t, 25> exact;
  std::array<mpfr_t, 25> tmp;
  mpfr_t t;
  // At 2048 bits the products and sums of three 53-bit factors fit without rounding, so the
  // reference is exact.
  mpfr_init2(t, 2048);
  for (std::size_t k = 0; k < 25; ++k) {
    mpfr_init2(exact[k], 2048);
    mpfr_init2(tmp[k], 2048);
    mpfr_set_d(exact[k], k < 20 ? base[k].lower : 0.0, MPFR_RNDN);
  }
  const auto multiply = [&](const std::array<double, 20>& g) {
    // The product is gathered in tmp because every exact[j] is still being read; writing in place
    // would feed new terms back into the sum.
    for (auto& x : tmp) mpfr_set_zero(x, 1);
    for (std::size_t j = 0; j < 25; ++j) {
      for (std::size_t k = 0; k < 20 && j + k < 25; ++k) {
        mpfr_mul_d(t, exact[j], g[k], MPFR_RNDN);
        mpfr_add(tmp[j + k], tmp[j + k], t, MPFR_RNDN);
      }
    }
    for (std::size_t k = 0; k < 25; ++k) mpfr_set(exact[k], tmp[k], MPFR_RNDN);
  };
  std::array<double, 20> g2{};
  for (std::size_t k = 0; k < 20; ++k) g2[k] = -2.0 * base[k].lower;  // exact
  multiply(g2);
  // The first modulation 0.5 first + 0.25 in MPFR (its constant term would round).
  {
    for (auto& x : tmp) mpfr_set_zero(x, 1);
    for (std::size_t j = 0; j < 25; ++j) {
      for (std::size_t k = 0; k < 20 && j + k < 25; ++k) {
        mpfr_set_d(t, first[k].lower, MPFR_RNDN);
        mpfr_mul_d(t, t, 0.5, MPFR_RNDN);
        if (k == 0) mpfr_add_d(t, t, 0.25, MPFR_RNDN);
        mpfr_mul(t, t, exact[j], MPFR_RNDN);
        mpfr_add(tmp[j + k], tmp[j + k], t, MPFR_RNDN);
      }
    }
    for (std::size_t k = 0; k < 25; ++k) mpfr_set(exact[k], tmp[k], MPFR_RNDN);
  }
  for (std::size_t k = 0; k < 25; ++k) {
    // The exact coefficient must lie inside the closed enclosure, so touching either bound is
    // allowed.
    EXPECT_GE(mpfr_cmp_d(exact[k], (*product)[k].lower), 0) << k;
    EXPECT_LE(mpfr_cmp_d(exact[k], (*product)[k].upper), 0) << k;
    mpfr_clear(exact[k]);
    mpfr_clear(tmp[k]);
  }
  mpfr_clear(t);
}

TEST(AmplitudeProduct, FactorEdgeCases) {
  const ControlCoefficients base = coefficients({0.0, 1.0, 2.0});
  const auto one = build_amplitude_factors(base, base, base, {});
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(one->count, 1u);
  EXPECT_EQ(one->degrees[0], 2u);
  // An offset added to an exactly zero constant replaces it without rounding.
  const AmplitudeModulation shift[1] = {{{1.0, 1.0}, {0.3, 0.3}, 0}};
  const auto f = build_amplitude_factors(base, base, base, shift);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->slots[1][0], (Enclosure{0.3, 0.3}));
  // Three modulations plus the base would make four factors, one more than a product can hold, so
  // the build gives nothing.
  const AmplitudeModulation three[3] = {};
  EXPECT_FALSE(build_amplitude_factors(base, base, base, three).has_value());
  const AmplitudeModulation bad[1] = {{{1.0, HUGE_VAL}, {0.0, 0.0}, 0}};
  EXPECT_FALSE(build_amplitude_factors(base, base, base, bad).has_value());
  // Filled in by hand, since build_amplitude_factors refuses such input before a count of 4 could
  // arise.
  AmplitudeFactors broken;
  broken.count = 4;
  EXPECT_DEATH(amplitude_product(broken), "one to three factors");
}

}  // namespace
}  // namespace synth
