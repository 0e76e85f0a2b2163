/*
 * Checks the interval arithmetic used for panel integration against exact rational numbers, and
 * the text and counters that report the work done. Enclosures are pairs of doubles rounded
 * outward, so the tests ask whether the exact value lies inside, and compare endpoints directly
 * where the rounding is known. The helpers supply both sides: bernstein_mass gives the exact
 * integral, contains compares it without rounding, and points builds zero-width channels for the
 * budget and inflation tests.
 */
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "synth/phase_reconstruction/integration/panel_support.h"
#include "synth/phase_reconstruction/integration/results.h"

namespace synth {
namespace {

using dsp::Enclosure;
// The smallest positive double. Rounding up from zero lands here, so the radius of a point channel
// comes out as kTiny, not zero.
constexpr double kTiny = std::numeric_limits<double>::denorm_min();

// A finite double converts to a rational exactly, so neither comparison rounds. Both endpoints
// must be finite, since a rational cannot hold infinity or NaN.
bool contains(const Enclosure& e, const mpq_class& q) {
  return mpq_class(e.lower) <= q && q <= mpq_class(e.upper);
}

// The exact integral of C(7, k) t^k (1 - t)^(7 - k) over [a, b].
mpq_class bernstein_mass(int k, const mpq_class& a, const mpq_class& b) {
  // Expand (1 - t)^(7-k) and integrate term by term.
  mpq_class total = 0;
  const long binom7[] = {1, 7, 21, 35, 35, 21, 7, 1};
  // Since (1 - t)^(7-k) is the sum of (-1)^i C(7-k, i) t^i, each pass integrates one power of t.
  // For k = 7 there is one pass, with power 8, giving (b^8 - a^8) / 8; over [0, 1/2] that is
  // 1/2048.
  for (int i = 0; i <= 7 - k; ++i) {
    mpz_class c;
    mpz_bin_uiui(c.get_mpz_t(), 7 - k, i);
    const int power = k + i + 1;
    mpz_class bp, ap;
    mpq_class bq = 1, aq = 1;
    for (int p = 0; p < power; ++p) {
      bq *= b;
      aq *= a;
    }
    mpq_class term = mpq_class(c) * (bq - aq) / power;
    total += (i % 2 == 0) ? term : mpq_class(-term);
  }
  return total * binom7[k];
}

TEST(PhaseMixtureResults, FreshWorkAndErrorPrintInTableOrder) {
  const PhaseMixtureWork fresh;
  const std::string text = work_text(fresh);
  EXPECT_EQ(text.rfind("PhaseMixtureWork { candidate_panels: 0, stable_panels: 0, ", 0), 0u);
  EXPECT_NE(text.find("reader_hull_calls: 0, boundary_admitted_panels: 0, zero_components: 0, "
                      "affine_attempts: 0"),
            std::string::npos);
  EXPECT_NE(text.find("reader_moment_fallbacks: 0 }"), std::string::npos);
  std::size_t colons = 0;
  for (std::size_t at = text.find(": 0"); at != std::string::npos; at = text.find(": 0", at + 1)) {
    ++colons;
  }
  EXPECT_EQ(colons, 32u);

  PhaseMixtureWork work;
  work.zero_components = 4294967295ull;
  work.zero_components += 1;
  EXPECT_EQ(work.zero_components, 4294967296ull);
  EXPECT_NE(work_text(work).find("zero_components: 4294967296"), std::string::npos);

  const PhaseMixtureIntegrationError error{PhaseMixtureFailure::AccuracyNotMet, 0, 0.0, 1.0, {}};
  EXPECT_EQ(error.display(),
            "PhaseMixtureIntegrationError { failure: AccuracyNotMet, "
            "interval_index: 0, begin: 0.0, end: 1.0, work: " +
                work_text(PhaseMixtureWork{}) + " }");
}

TEST(PhaseMixtureResults, PositionsAndFailureNames) {
  // Small values turn to exponent form between 1e-4 and 5e-5, and 1e16 is already in that form.
  // Whole numbers in plain form keep a .0, and negative zero keeps its sign.
  const struct {
    double x;
    const char* text;
  } cases[] = {{0.0, "0.0"},   {1.0, "1.0"},    {0.25, "0.25"}, {1e-4, "0.0001"},
               {5e-5, "5e-5"}, {1e-5, "1e-5"},  {1e16, "1e16"}, {0.1 + 0.2, "0.30000000000000004"},
               {-0.0, "-0.0"}, {123.5, "123.5"}};
  for (const auto& c : cases) EXPECT_EQ(position_text(c.x), c.text) << c.x;
  const char* names[] = {"InvalidInterval",    "InvalidTrajectory",       "NonfiniteEnclosure",
                         "WorkBudgetExceeded", "ComponentBudgetExceeded", "BoundaryBudgetExceeded",
                         "DepthLimit",         "PrecisionFloor",          "AccuracyNotMet"};
  for (std::uint8_t v = 0; v < 9; ++v) {
    EXPECT_EQ(failure_name(static_cast<PhaseMixtureFailure>(v)), names[v]);
  }
}

TEST(PhaseMixtureResults, SaturatingCountersStick) {
  // The result tells whether the counter now stands at its maximum, not whether anything was lost:
  // 4294967294 + 1 fits exactly and still returns true.
  const struct {
    std::uint32_t start, amount, after;
    bool stuck;
  } cases[] = {{0, 1, 1, false},
               {4294967294u, 1, 4294967295u, true},
               {4294967295u, 1, 4294967295u, true},
               {4294967290u, 100, 4294967295u, true},
               {7, 0, 7, false}};
  for (const auto& c : cases) {
    std::uint32_t counter = c.start;
    EXPECT_EQ(saturating_add(counter, c.amount), c.stuck);
    EXPECT_EQ(counter, c.after);
  }
}

TEST(PhaseMixtureResults, RadiiRoundUpAndIntervalResultFillsThem) {
  Channels channels{};
  for (int k = 0; k < 8; ++k) channels[k] = {1.0 * k, 1.0 * k};
  channels[1] = {1.0, 3.0};
  const auto r = channel_radii(channels);
  EXPECT_EQ(r[0], kTiny);
  EXPECT_EQ(r[1], dsp::next_up(1.0));
  channels[2] = {std::nan(""), 1.0};
  EXPECT_EQ(channel_radii(channels)[2], std::numeric_limits<double>::infinity());
  const auto result = MixtureIntervalResult::of(channels, 3);
  EXPECT_EQ(result.midpoints[1], 2.0);
  EXPECT_EQ(result.panels, 3u);
}

TEST(MassWeights, EncloseTheExactBernsteinIntegrals) {
  for (const Enclosure& w : mass_weights(0.0, 1.0)) EXPECT_EQ(w, (Enclosure{0.125, 0.125}));
  for (const Enclosure& w : mass_weights(0.5, 0.5)) EXPECT_TRUE(w.is_exact_zero());

  // Numerators over 2048 for the left half: 256 less the sum of C(8, j) for j up to k, so 255,
  // then 255 - 8 = 247, then 247 - 28 = 219. Swapping t and 1 - t mirrors the order for the right
  // half.
  const long halves[] = {255, 247, 219, 163, 93, 37, 9, 1};
  const auto left = mass_weights(0.0, 0.5);
  const auto right = mass_weights(0.5, 1.0);
  for (int k = 0; k < 8; ++k) {
    EXPECT_TRUE(contains(left[k], mpq_class(halves[k], 2048))) << k;
    EXPECT_TRUE(contains(right[k], mpq_class(halves[7 - k], 2048))) << k;
    EXPECT_LT(left[k].upper - left[k].lower, 1e-14);
  }

  // At 1e-300 the exact mass for k = 7 is positive but far below the smallest double, so the lower
  // end must be 0 and the upper end above it. Near 1 the powers almost cancel.
  const double ends[][2] = {{0.0, 0.3},    {0.1, 0.2},
                            {0.7, 1.0},    {0.123456789, 0.987654321},
                            {0.0, 1e-300}, {0.9999999999, 1.0}};
  for (const auto& e : ends) {
    const auto w = mass_weights(e[0], e[1]);
    for (int k = 0; k < 8; ++k) {
      EXPECT_TRUE(contains(w[k], bernstein_mass(k, mpq_class(e[0]), mpq_class(e[1]))))
          << e[0] << " " << e[1] << " " << k;
      EXPECT_GE(w[k].lower, 0.0);
      EXPECT_LE(w[k].upper, 0.125);
    }
  }

  for (double m : {0.25, 0.5, 1.0 / 3.0, 0.9}) {
    const auto a = mass_weights(0.0, m);
    const auto b = mass_weights(m, 1.0);
    for (int k = 0; k < 8; ++k) {
      const Enclosure sum = Enclosure::add(a[k], b[k]);
      EXPECT_TRUE(contains(sum, mpq_class(1, 8))) << m << " " << k;
    }
  }
}

Channels points(double x) {
  Channels c{};
  c.fill(Enclosure{x, x});
  return c;
}

TEST(BoundaryBudget, AdmitsWithinBothBoundsAndRefusesWithoutChange) {
  // Field order after the sums is total bound, panel bound, admitted count and count limit. A
  // limit of 0 refuses even a zero-width panel.
  BoundaryBudget closed{{}, 1.0, 1.0, 0, 0};
  EXPECT_FALSE(closed.admit(points(0.0)));

  BoundaryBudget budget{{}, 1.0, 1.0, 0, 4};
  EXPECT_TRUE(budget.admit(points(0.5)));  // point channels still move every sum up
  // A point's radius rounds up to kTiny, and adding it to zero rounds up once more.
  for (double s : budget.radius_sums) EXPECT_EQ(s, 2 * kTiny);
  EXPECT_EQ(budget.admitted, 1u);

  // Only the last channel too wide: nothing changes.
  Channels wide = points(0.0);
  // A budget that added each channel as it checked would already have changed seven sums when
  // channel 7 fails.
  wide[7] = {-2.0, 2.0};
  const BoundaryBudget before = budget;
  EXPECT_FALSE(budget.admit(wide));
  EXPECT_EQ(budget.radius_sums, before.radius_sums);
  EXPECT_EQ(budget.admitted, before.admitted);

  Channels infinite = points(0.0);
  infinite[3].upper = std::numeric_limits<double>::infinity();
  EXPECT_FALSE(budget.admit(infinite));

  // A radius equal to the panel bound, and a sum equal to the total bound, are admitted.
  const Channels unit = [] {
    Channels c{};
    c.fill(Enclosure{-0.25, 0.25});
    return c;
  }();
  const double r = channel_radii(unit)[0];
  BoundaryBudget exact{{}, 1.0, r, 0, 2};
  EXPECT_TRUE(exact.admit(unit));
  BoundaryBudget sum_exact{{}, 0.0, r, 0, 2};
  // Uses the same outward addition as the running sum, so the first panel meets the bound exactly.
  // The second exceeds it while the count limit of 2 still has room.
  sum_exact.total_bound = Enclosure::add(Enclosure::point(0.0), Enclosure::point(r)).upper;
  EXPECT_TRUE(sum_exact.admit(unit));
  EXPECT_FALSE(sum_exact.admit(unit));
}

TEST(CompletionSupport, InflationAndRemainderBound) {
  const double nan = std::nan("");
  const struct {
    double radius;
    bool ok;
  } cases[] = {{-1e-300, false},
               {nan, false},
               {-0.0, true},
               {0.0, true},
               {std::numeric_limits<double>::infinity(), false}};
  for (const auto& c : cases) {
    Channels ch = points(1.0);
    std::array<double, 8> radii{};
    radii[4] = c.radius;
    EXPECT_EQ(inflate_channels(ch, radii), c.ok) << c.radius;
  }
  Channels ch = points(0.0);
  ch[1] = {1.0, 2.0};
  // Radii of zero still move both ends outward by one step, so [0, 0] becomes [-kTiny, kTiny].
  ASSERT_TRUE(inflate_channels(ch, {}));
  EXPECT_EQ(ch[0], (Enclosure{-kTiny, kTiny}));
  EXPECT_EQ(ch[1], (Enclosure{dsp::next_down(1.0), dsp::next_up(2.0)}));

  const auto zero = candidate_remainder_bound({0, 0}, {0, 0}, {0, 0}, 0.0, 0.0, 0.0);
  EXPECT_TRUE(zero.ok);
  EXPECT_GT(zero.k, 0.0);
  EXPECT_LT(zero.k, 16 * kTiny);

  // K encloses c (g + h) + |e| (h + l x) over the boxes.
  const auto k = candidate_remainder_bound({0.0, 0.5}, {0.5, 1.0}, {-3.0, 2.0}, 0.25, 0.125, 2.0);
  ASSERT_TRUE(k.ok);
  // The largest |e| comes from the lower end, -3, giving 0.375 + 3 * 1.125 = 3.75.
  EXPECT_GE(k.k, 1.0 * (0.25 + 0.125) + 3.0 * (0.125 + 2.0 * 0.5));
  EXPECT_FALSE(candidate_remainder_bound({0, 0}, {0, 0}, {0, 0}, nan, 0.0, 0.0).ok);
}

TEST(CompletionSupport, TaylorComponentsFillFourSlots) {
  EXPECT_EQ(prepare_taylor_components({}, 0, 0.0, 0.1)[0].present, 0u);
  const std::vector<dsp::HarmonicCoefficient> one = {{0.5, -0.25}};
  const auto table =
      dsp::HarmonicTable::build(1, dsp::HarmonicTable::layout(1)->bytes, std::nullopt);
  ASSERT_NE(table, nullptr);
  const auto series = dsp::HarmonicSeries::build(one, table, 1);
  ASSERT_TRUE(series.has_value());
  const dsp::HarmonicSeries* list[] = {&*series, &*series};
  const auto slots = prepare_taylor_components(list, 2, 0.0, 0.01);
  EXPECT_EQ(slots[0].present, 1u);
  EXPECT_EQ(slots[1].present, 1u);
  EXPECT_EQ(slots[2].present, 0u);
  // Slot 3 lies past the two components but has the same terms as a filled slot, so read present
  // to learn whether a slot is in use.
  EXPECT_EQ(slots[3].terms, slots[1].terms);
  EXPECT_EQ(slots[0], dsp::prepare_taylor(*series, 0.0, 0.01));
}

}  // namespace
}  // namespace synth
