/*
 * Runs the adaptive panel loop on scripted steps, so that its decisions can be tested without real
 * integrands. An interval starts as the panel [0, 1]; a stable panel is completed, another is
 * bounded by its hull, and a result too wide to be accepted leads to halving until the depth
 * limit. The tests cover refused limits, the failure and range that get reported, the order of
 * completion and the panel counts. The last test runs 32 such intervals through the block driver,
 * which share one work record.
 */
#include "synth/phase_reconstruction/integration/panel_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace synth {
namespace {

using dsp::Enclosure;

// Scripted steps: panels of at least `stable_depth` are stable and completed with the
// channels w_k x value; others are boundary panels read as [lo, hi] x w_k.
struct FakeSteps {
  // The default of 255 lies above the depths reached here, so unless a test lowers it no panel is
  // stable and each one goes to the hull.
  std::uint8_t stable_depth = 255;
  double value = 1.0;
  bool decline = false;
  std::optional<PhaseMixtureFailure> failure;
  bool hull_available = true;
  Enclosure hull_value{0.5, 0.5};
  std::uint8_t narrow_from_depth = 0;  // shallower panels read as [-1, 1]
  std::vector<MixturePanel> completed;

  bool classify(const MixturePanel& p) { return p.depth >= stable_depth; }
  // A scripted failure takes precedence over a decline, and neither records the panel: `completed`
  // lists successful completions only, in the order the loop asked for them.
  PanelCompletion complete(const MixturePanel& p, const Channels& w, const std::array<double, 8>&,
                           PhaseMixtureWork&) {
    if (failure) return *failure;
    if (decline) return PanelDeclined{};
    completed.push_back(p);
    Channels c{};
    for (int k = 0; k < 8; ++k) c[k] = Enclosure::mul(w[k], {value, value});
    return c;
  }
  // Panels shallower than `narrow_from_depth` read as [-1, 1], which forces a halving before the
  // narrower `hull_value` is seen. With the default of 0 no panel is treated that way.
  std::optional<Channels> hull(const MixturePanel& p, const Channels& w) {
    if (!hull_available) return std::nullopt;
    const Enclosure v = p.depth < narrow_from_depth ? Enclosure{-1.0, 1.0} : hull_value;
    Channels c{};
    for (int k = 0; k < 8; ++k) c[k] = Enclosure::mul(w[k], v);
    return c;
  }
};

CompletionLimits generous() {
  return {1e-6, 0.25, 1000, 1000, 16, 8};
}

TEST(PanelLoop, SetUpAndBudgetFailures) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The tolerance must be positive, the fraction after it strictly between 0 and 1, and the fifth
  // limit nonzero; NaN is refused as well. These cases and an empty candidate budget fail before a
  // panel is counted. An empty component budget is noticed only after the first panel has been
  // taken up, hence the candidate count of 1.
  const struct {
    CompletionLimits limits;
    PhaseMixtureFailure failure;
    std::uint32_t candidates_after;
  } cases[] = {
      {{0.0, 0.25, 1000, 1000, 16, 8}, PhaseMixtureFailure::AccuracyNotMet, 0},
      {{-1e-6, 0.25, 1000, 1000, 16, 8}, PhaseMixtureFailure::AccuracyNotMet, 0},
      {{1e-6, 0.0, 1000, 1000, 16, 8}, PhaseMixtureFailure::AccuracyNotMet, 0},
      {{1e-6, 1.0, 1000, 1000, 16, 8}, PhaseMixtureFailure::AccuracyNotMet, 0},
      {{nan, 0.25, 1000, 1000, 16, 8}, PhaseMixtureFailure::AccuracyNotMet, 0},
      {{1e-6, 0.25, 1000, 1000, 0, 8}, PhaseMixtureFailure::AccuracyNotMet, 0},
      {{1e-6, 0.25, 0, 1000, 16, 8}, PhaseMixtureFailure::WorkBudgetExceeded, 0},
      {{1e-6, 0.25, 1000, 0, 16, 8}, PhaseMixtureFailure::ComponentBudgetExceeded, 1},
  };
  for (const auto& c : cases) {
    PhaseMixtureWork work;
    FakeSteps steps;
    const auto r = complete_interval(c.limits, 3, work, steps);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().failure, c.failure);
    EXPECT_EQ(r.error().interval_index, 3u);
    // A failure at set-up or on the first panel reports the whole interval as its range.
    EXPECT_EQ(r.error().begin, 0.0);
    EXPECT_EQ(r.error().end, 1.0);
    EXPECT_EQ(r.error().work.candidate_panels, c.candidates_after);
  }
}

TEST(PanelLoop, RefusalsAtTheMaximumDepth) {
  CompletionLimits depth0 = generous();
  depth0.maximum_depth = 0;
  {
    PhaseMixtureWork work;
    FakeSteps steps;
    // A missing hull cannot be cured by the depth limit or the tolerance, so it has a failure of
    // its own.
    steps.hull_available = false;
    EXPECT_EQ(complete_interval(depth0, 0, work, steps).error().failure,
              PhaseMixtureFailure::NonfiniteEnclosure);
  }
  {
    PhaseMixtureWork work;
    FakeSteps steps;
    steps.hull_value = {-1.0, 1.0};  // far wider than the boundary share
    // At a maximum depth of 0 the first panel cannot be halved. Its hull is read once, found too
    // wide, and the loop gives up with the panel counted as a boundary panel.
    const auto r = complete_interval(depth0, 0, work, steps);
    EXPECT_EQ(r.error().failure, PhaseMixtureFailure::DepthLimit);
    EXPECT_EQ(r.error().work.boundary_panels, 1u);
    EXPECT_EQ(r.error().work.reader_hull_calls, 1u);
  }
  {
    // One boundary panel allowed: the left half uses it, the right half is refused.
    CompletionLimits one = generous();
    one.boundary_panel_count = 1;
    one.maximum_depth = 1;
    PhaseMixtureWork work;
    FakeSteps steps;
    steps.hull_value = {1.0, 1.0 + 1e-9};
    // The root reads as [-1, 1] and is halved; at depth 1 the hull is only 1e-9 wide and fits. The
    // left half then takes the single admission, so the error names [0.5, 1].
    steps.narrow_from_depth = 1;
    const auto r = complete_interval(one, 0, work, steps);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().failure, PhaseMixtureFailure::BoundaryBudgetExceeded);
    EXPECT_EQ(r.error().begin, 0.5);
    EXPECT_EQ(r.error().end, 1.0);
    EXPECT_EQ(r.error().work.boundary_admitted_panels, 1u);
  }
  {
    PhaseMixtureWork work;
    FakeSteps steps;
    steps.stable_depth = 0;
    // A failure returned by a completion ends the interval unchanged, without trying the hull or
    // halving. The panel has already been counted as stable by then.
    steps.failure = PhaseMixtureFailure::ComponentBudgetExceeded;
    const auto r = complete_interval(generous(), 0, work, steps);
    EXPECT_EQ(r.error().failure, PhaseMixtureFailure::ComponentBudgetExceeded);
    EXPECT_EQ(r.error().work.stable_panels, 1u);
  }
}

TEST(PanelLoop, ResolvedPanelsAddLeftToRightAndCountPanels) {
  PhaseMixtureWork work;
  work.candidate_panels = 100;  // counted before this interval
  FakeSteps steps;
  // Depths 0 and 1 go to the hull and are too wide, depth 2 is completed. That gives 1 + 2 + 4 = 7
  // panels, and the work record moves from 100 to 107 while the result reports only its own 7.
  steps.stable_depth = 2;
  steps.value = 0.25;
  steps.hull_value = {-1.0, 1.0};  // never admitted: depth 0 and 1 halve
  const auto r = complete_interval(generous(), 5, work, steps);
  ASSERT_TRUE(r.has_value()) << r.error().display();
  ASSERT_EQ(steps.completed.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(steps.completed[i].begin, 0.25 * double(i));
  EXPECT_EQ(r->panels, 7u);  // [0, 1], two halves, four quarters
  EXPECT_EQ(work.candidate_panels, 107u);
  for (int k = 0; k < 8; ++k) {
    // The weights of the four quarters add up to 0.125 in each channel, so a constant value of
    // 0.25 must give 0.03125 whatever the subdivision.
    EXPECT_LE(r->channels[k].lower, 0.25 * 0.125);
    EXPECT_GE(r->channels[k].upper, 0.25 * 0.125);
    EXPECT_LE(r->radii[k], 1e-6);
  }

  // A completion outside the tolerance goes to the boundary treatment.
  PhaseMixtureWork again;
  FakeSteps wide;
  wide.stable_depth = 0;
  wide.value = 0.25;
  wide.hull_value = {0.25, 0.25};
  CompletionLimits tight = generous();
  // No completion can meet so small a tolerance. Since `stable_depth` is 0, every panel met on the
  // way is a stable one, which is why the stable and candidate counts agree at the end.
  tight.accuracy_target = 1e-300;
  const auto t = complete_interval(tight, 0, again, wide);
  ASSERT_FALSE(t.has_value());
  EXPECT_GT(t.error().work.reader_hull_calls, 0u);  // refused completions went to the hull
  EXPECT_EQ(t.error().work.boundary_panels, 0u);    // without counting as boundary panels
  EXPECT_EQ(t.error().work.stable_panels, t.error().work.candidate_panels);
}

TEST(PanelLoop, HalvingNeedsARoomyPanel) {
  const double a = 0.3;
  // There is no double strictly between two neighbours, so a split would yield an empty half; the
  // function returns nothing instead.
  EXPECT_FALSE(halve_panel({a, std::nextafter(a, 1.0), 4}).has_value());
  // The halves share the midpoint exactly and are one level deeper than their parent, so adjoining
  // panels leave no gap.
  const auto h = halve_panel({0.0, 1.0, 0});
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ((*h)[0], (MixturePanel{0.0, 0.5, 1}));
  EXPECT_EQ((*h)[1], (MixturePanel{0.5, 1.0, 1}));
}

}  // namespace
}  // namespace synth

namespace synth {
namespace {

TEST(BlockDriver, SharesTheEntryCountAndStopsAtTheFirstError) {
  PhaseMixtureWork work;
  work.candidate_panels = 100;
  // Each interval gets its own script, picked by the index the driver passes, while all of them
  // add to the same `work`.
  std::vector<FakeSteps> steps(32);
  for (auto& s : steps) {
    s.stable_depth = 1;
    s.value = 0.5;
    s.hull_value = {-1.0, 1.0};
  }
  const auto block = integrate_mixture_block(
      work, [&](std::uint64_t i) { return complete_interval(generous(), i, work, steps[i]); });
  ASSERT_TRUE(block.has_value());
  std::uint32_t own = 0;
  for (const auto& r : block->intervals) {
    // Each interval reports its own 3 panels plus an equal share of the 100 counted on entry, 100
    // / 32 = 3 in whole numbers. The block total uses the full 100, not the 32 shares that add up
    // to 96, and so comes to 100 + 32 * 3 = 196.
    EXPECT_EQ(r.panels, 3u + 3u);  // [0, 1] and its halves, plus 100 / 32
    own += r.panels - 3u;
  }
  EXPECT_EQ(block->candidate_panels, 100u + own);

  PhaseMixtureWork fresh;
  CompletionLimits none = generous();
  // With no candidate budget the first interval fails at once; the single call proves that the
  // driver does not go on to the other 31.
  none.candidate_panel_budget = 0;
  FakeSteps s;
  int calls = 0;
  const auto failed = integrate_mixture_block(fresh, [&](std::uint64_t i) {
    ++calls;
    return complete_interval(none, i, fresh, s);
  });
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().interval_index, 0u);
  EXPECT_EQ(failed.error().failure, PhaseMixtureFailure::WorkBudgetExceeded);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace synth
