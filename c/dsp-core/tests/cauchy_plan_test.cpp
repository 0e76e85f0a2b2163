/*
 * Checks what CauchyPhasePlan remembers per radius: majorants, one exponential bound per slot, and
 * derivative sums. majorant fills the slots in rotation, and exp_bound can then store into the
 * slot of its radius; derivative sums are tracked in a separate bit mask. A hit does not compare
 * the remaining arguments, so several tests pass different values on purpose to show that the
 * stored answer comes back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dsp/cauchy/cache.h"

namespace dsp {
namespace {

using Magnitudes = std::array<double, 20>;

Magnitudes filled(double v) {
  Magnitudes m;
  m.fill(v);
  return m;
}

TEST(CauchyPhasePlan, OnlyPowersOfTwoUpTo2To30AreCached) {
  const struct {
    double r;
    int exponent;
  } cases[] = {{1.0, 0},           {2.0, 1},  {1073741824.0, 30}, {0.75, -1}, {0.5, -1},
               {2147483648.0, -1}, {0.0, -1}, {-2.0, -1},         {3.0, -1},  {std::nan(""), -1}};
  for (const auto& c : cases) EXPECT_EQ(cacheable_radius_exponent(c.r), c.exponent) << c.r;

  const Enclosure coefficients[20]{};
  CauchyPhasePlan plan(coefficients);
  // The plan hands back the pointer it was given, so the array is declared first and outlives it.
  EXPECT_EQ(plan.coefficients(), coefficients);
  EXPECT_EQ(plan.count(), 20u);
  EXPECT_FALSE(plan.magnitudes.has_value());
  const Magnitudes m = filled(0.5);
  // Neither radius is cacheable: 0.75 is below 1 and 2^31 is past the limit of 2^30, so repeated
  // calls compute again and next_slot stays 0.
  for (double r : {0.75, 2147483648.0}) {
    const Enclosure first = plan.majorant(r, m, {r, r});
    const Enclosure again = plan.majorant(r, m, {r, r});
    EXPECT_EQ(first, again);
    for (const auto& slot : plan.slots()) EXPECT_EQ(slot.state, PhasePlanSlot::kEmpty);
    EXPECT_EQ(plan.next_slot(), 0u);
  }
}

TEST(CauchyPhasePlan, MajorantEnclosesTheSeriesAndRotatesItsSlots) {
  const Enclosure coefficients[20]{};
  CauchyPhasePlan plan(coefficients);
  Magnitudes m{};
  for (std::size_t k = 0; k < 20; ++k) m[k] = 1.0 / double(k + 1);
  const Enclosure half = plan.majorant(1.0, m, {1.0, 1.0});
  double exact = 0.0;
  // The sum starts at k = 1: the constant term m[0] = 1 is left out, and the value is 1/2 + ... +
  // 1/20, about 2.6.
  for (std::size_t k = 1; k < 20; ++k) exact += m[k];
  EXPECT_LE(half.lower, exact);
  EXPECT_GE(half.upper, exact);
  EXPECT_LT(half.upper - half.lower, 1e-13);

  // Six radii: the sixth takes slot 0; the first asked again is computed anew into slot 1.
  const double radii[] = {1.0, 2.0, 4.0, 8.0, 16.0, 32.0};
  CauchyPhasePlan ring(coefficients);
  for (double r : radii) ring.majorant(r, m, {r, r});
  EXPECT_EQ(ring.slots()[0].radius, 32.0);
  EXPECT_EQ(ring.next_slot(), 1u);
  // Radius 1 was evicted by 32, and asking for it again evicts radius 2 in turn, the oldest entry
  // left.
  ring.majorant(1.0, m, {1.0, 1.0});
  EXPECT_EQ(ring.slots()[1].radius, 1.0);
  EXPECT_EQ(ring.slots()[1].state, PhasePlanSlot::kMajorant);
  EXPECT_EQ(ring.next_slot(), 2u);

  // A hit answers from the slot, whatever magnitudes are passed.
  const Enclosure cached = ring.majorant(8.0, filled(100.0), {8.0, 8.0});
  EXPECT_EQ(cached, plan.majorant(8.0, m, {8.0, 8.0}));

  CauchyPhasePlan zeros(coefficients);
  EXPECT_EQ(zeros.majorant(4.0, Magnitudes{}, {4.0, 4.0}), (Enclosure{0.0, 0.0}));
  EXPECT_EQ(zeros.exp_bound(4.0, nullptr, {0.0, 0.0}, {2.0, 3.0}), exp_upper_bound(0.0));
}

TEST(CauchyPhasePlan, ExponentialBoundsAreKeptPerFactor) {
  const Enclosure coefficients[20]{};
  CauchyPhasePlan plan(coefficients);
  // Only the addresses matter: exp_bound tells factors apart by pointer, and both ints hold 0.
  const int factor_a = 0, factor_b = 0;
  const Enclosure majorant{0.5, 0.75}, f{1.0, 2.0};
  // The upper ends multiply to 0.75 x 2 = 1.5, followed by one step up.
  const ExpUpperBound expected = exp_upper_bound(next_up(1.5));

  // No slot for the radius: computed, never stored.
  EXPECT_EQ(plan.exp_bound(2.0, &factor_a, majorant, f), expected);
  for (const auto& slot : plan.slots()) EXPECT_EQ(slot.state, PhasePlanSlot::kEmpty);

  // majorant has to run first, since it claims the slot in which exp_bound stores its result.
  plan.majorant(2.0, filled(0.1), {2.0, 2.0});
  EXPECT_EQ(plan.exp_bound(2.0, &factor_a, majorant, f), expected);
  EXPECT_EQ(plan.slots()[0].state, 1u);
  EXPECT_EQ(plan.slots()[0].factor, &factor_a);
  // The same factor: the stored pair, even for other operands.
  EXPECT_EQ(plan.exp_bound(2.0, &factor_a, {5.0, 6.0}, {7.0, 8.0}), expected);
  // Another factor computes again and overwrites.
  const ExpUpperBound other = plan.exp_bound(2.0, &factor_b, {5.0, 6.0}, {7.0, 8.0});
  EXPECT_EQ(other, exp_upper_bound(next_up(48.0)));
  EXPECT_EQ(plan.slots()[0].factor, &factor_b);
  EXPECT_EQ(plan.slots()[0].exp_bound, other.value);
  // A bound that does not exist is kept as flag 0.
  EXPECT_FALSE(plan.exp_bound(2.0, &factor_a, {1e3, 2e3}, {1.0, 1.0}).ok);
  // The upper end 2000 lies past the range where exp fits a double, so the slot records a refusal.
  EXPECT_EQ(plan.slots()[0].state, 0u);
}

TEST(CauchyPhasePlan, DerivativeSumsAreRememberedPerRadius) {
  const Enclosure coefficients[20]{};
  CauchyPhasePlan plan(coefficients);
  // With unit magnitudes at t = 1 the sum is 1 + 2 + ... + 19 = 190.
  EXPECT_EQ(plan.derivative_sum(1.0, filled(1.0), 1.0), 190.0);
  EXPECT_EQ(plan.derivative_filled(), 1u);
  EXPECT_EQ(plan.derivative_sum(1.0, filled(3.0), 5.0), 190.0);  // t is not compared
  // 0.75 and 2^31 are computed every time and never stored.
  const double at = plan.derivative_sum(0.75, filled(1.0), 0.75);
  double expected = 0.0;
  for (int k = 1; k < 20; ++k) expected += k * std::pow(0.75, k);
  EXPECT_NEAR(at, expected, 1e-13);
  // Doubling the magnitudes scales the rounded steps by exactly 2, so equality holds without a
  // tolerance.
  EXPECT_EQ(plan.derivative_sum(0.75, filled(2.0), 0.75), 2 * at);
  EXPECT_EQ(plan.derivative_sum(2147483648.0, filled(0.0), 2147483648.0), 0.0);
  EXPECT_EQ(plan.derivative_filled(), 1u);
  plan.derivative_sum(1073741824.0, filled(1e-300), 1073741824.0);
  EXPECT_EQ(plan.derivative_filled(), 1u | (1u << 30));
}

}  // namespace
}  // namespace dsp
