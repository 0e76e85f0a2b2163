/*
 * Renders samples through a moment source and checks each value against its certified enclosure
 * and error bound. A render calls the integrator for 32 rows of moments and leaves the next state
 * in the caller's scratch; commit then moves the source on to that state. A render without a
 * commit, failed or not, must leave the source as it was. The last test compares the plain
 * runtime's binary32 and binary64 control paths.
 */
#include "synth/phase_reconstruction/source/moment_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>

#include "base/cpu_features.h"
#include "dsp/spectral_proof/bernstein_moments.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

using dsp::Enclosure;

TEST(SampleErrorBound, IsTheLargestDistanceToTheEnclosure) {
  struct Case {
    double v;
    Enclosure e;
    double expected;
    bool exact;
  };
  const Case cases[] = {
      {0.5, {0.5, 0.5}, 0.0, true},
      {0.5, {0.75, 1.0}, 0.5, false},     // wholly above: upper - v
      {0.5, {0.25, 0.625}, 0.25, false},  // around: the larger side
      {-1.0, {-3.0, -2.0}, 2.0, false},   // wholly below
  };
  for (const Case& c : cases) {
    const auto e = sample_error_bound(c.v, c.e);
    ASSERT_TRUE(e.has_value()) << c.v;
    if (c.exact) {
      EXPECT_EQ(*e, c.expected);
    } else {
      EXPECT_GE(*e, c.expected);
      // The bound may be rounded up but never down, so the result may lie at most two
      // representable steps above the exact distance.
      EXPECT_LE(*e, std::nextafter(std::nextafter(c.expected, 10.0), 10.0));
    }
  }
  // A NaN value or an infinite end has no finite distance, so the result is empty instead of a
  // number.
  EXPECT_FALSE(sample_error_bound(std::nan(""), {0.0, 1.0}).has_value());
  EXPECT_FALSE(sample_error_bound(0.0, {0.0, HUGE_VAL}).has_value());
}

// The tests declare the plan and the prefilter before the source, so both are destroyed after it.
dsp::SharedBacking<SourcePlan> plan() {
  return dsp::SharedBacking<SourcePlan>(std::nullopt, SourcePlan::assemble(base::cpu_features()));
}
dsp::SharedBacking<PrefilterKernel> prefilter() {
  return dsp::SharedBacking<PrefilterKernel>(std::nullopt, PrefilterKernel::build());
}

// The rows of a unit sine along the window's carrier: interval k of the sample spans
// phases time_9 + step (k + t) / 32, and its Bernstein moments are
// Im(e^(i phi_k) M_j(2 pi step / 32)), from the certified moments' midpoints, widened.
struct SineIntegrator {
  int calls = 0;
  std::expected<IntervalRows, PhaseMixtureIntegrationError> operator()(const TrajectoryWindow& w,
                                                                       PhaseMixtureWork& work) {
    ++calls;
    // The steady sine test reads this count back from the result, which shows that the work record
    // reaches the caller.
    work.candidate_panels = 32;
    // The angle covered by one interval, in radians. A step of 1/48 cycle per sample gives 2 pi /
    // 1536, about 0.0041.
    const double x = 2.0 * std::numbers::pi * w.step / 32.0;
    const dsp::BernsteinMoments m = dsp::bernstein_fourier_moments({x, x}, 1e-15);
    IntervalRows rows{};
    for (std::size_t k = 0; k < 32; ++k) {
      const double phi =
          2.0 * std::numbers::pi * (w.nodes[9].time + w.step * static_cast<double>(k) / 32.0);
      std::array<double, 8> mid{};
      for (std::size_t j = 0; j < 8; ++j) {
        // Each end is halved before the sum, so the midpoint cannot overflow.
        const double re = 0.5 * m.moments[j].re.lower + 0.5 * m.moments[j].re.upper;
        const double im = 0.5 * m.moments[j].im.lower + 0.5 * m.moments[j].im.upper;
        // The imaginary part of (cos phi + i sin phi)(re + i im).
        mid[j] = std::sin(phi) * re + std::cos(phi) * im;
        // The half-width is ten times the 1e-15 passed to the moment call, which leaves room for
        // rounding in the sine, the cosine and the midpoint.
        rows[k].moments[j] = {mid[j] - 1e-14, mid[j] + 1e-14};
      }
      // The midpoints are the centres of the same intervals, so the rendered value and its
      // enclosure describe one signal.
      rows[k].midpoints = *PrefilterMoments::make(mid);
    }
    return rows;
  }
};

TEST(MomentSource, SteadySineRendersWithASmallCertifiedBound) {
  const auto p = plan();
  const auto k = prefilter();
  MomentSource source(48000.0f, 0.0, p, k, true);
  auto scratch = std::make_unique<MomentSourceState>();
  SineIntegrator integrate;
  double peak = 0.0;
  for (int n = 0; n < 600; ++n) {
    const auto r = source.render_sample({0.0, 1000.0f, 1.0f, 0.0f}, integrate, *scratch);
    ASSERT_TRUE(r.has_value()) << n;
    EXPECT_LE(r->hull.lower, r->value);
    EXPECT_GE(r->hull.upper, r->value);
    // The error bound is measured from the value to the farther end of the enclosure, so widening
    // the enclosure by it must reach the value.
    EXPECT_LE(r->enclosure.lower - r->error_bound, r->value);
    EXPECT_LT(r->error_bound, 1e-11) << n;
    EXPECT_EQ(r->work.candidate_panels, 32u);
    source.commit(*scratch);
    // The first 300 samples let the histories fill and the filters settle. The other 300 span 6.25
    // cycles at 48 samples per cycle, enough to meet the peak.
    if (n >= 300) peak = std::max(peak, std::abs(r->value));
  }
  // The prefilter's spline and the return filters pass 1 kHz at 48 kHz nearly unchanged.
  EXPECT_NEAR(peak, 1.0, 2e-3);
}

TEST(MomentSource, RenderAndCommitAllocateNothing) {
  const auto p = plan();
  const auto k = prefilter();
  MomentSource source(48000.0f, 0.0, p, k, true);
  auto scratch = std::make_unique<MomentSourceState>();
  SineIntegrator sine;
  // The counter starts after the plan, prefilter, source and scratch exist, so their allocations
  // are not counted.
  testing_support::AllocationCounter counter;
  for (int n = 0; n < 20; ++n) {
    const auto r = source.render_sample({0.0, 880.0f, 1.0f, 0.0f}, sine, *scratch);
    if (r) source.commit(*scratch);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST(MomentSource, FailuresChangeNothingAndRepeat) {
  const auto p = plan();
  const auto k = prefilter();
  struct Case {
    const char* name;
    int plant;  // 0 integrator error, 1 prefilter overflow, 2 non-finite enclosure in row 17
    // The index of the expected alternative in the error variant.
    std::size_t variant;
  };
  const Case cases[] = {{"integration", 0, 2}, {"prefilter", 1, 3}, {"bounds", 2, 5}};
  for (const Case& c : cases) {
    MomentSource source(48000.0f, 0.25, p, k, false);
    auto scratch = std::make_unique<MomentSourceState>();
    SineIntegrator sine;
    // Five committed samples put real data in the histories, so a failed render that cleared or
    // advanced them would show.
    for (int n = 0; n < 5; ++n) {
      ASSERT_TRUE(source.render_sample({0.0, 500.0f, 1.0f, 0.0f}, sine, *scratch).has_value());
      source.commit(*scratch);
    }
    const ControlHistory history = source.runtime().history();
    const BoundsTarget bounds = source.bounds();
    auto failing =
        [&](const TrajectoryWindow& w,
            PhaseMixtureWork& work) -> std::expected<IntervalRows, PhaseMixtureIntegrationError> {
      if (c.plant == 0)
        return std::unexpected(
            PhaseMixtureIntegrationError{PhaseMixtureFailure::DepthLimit, 4, 0.0, 1.0, {}});
      auto rows = sine(w, work);
      // Each moment is finite and accepted by make, but two of them already sum to 3.4e308, beyond
      // the binary64 range, so the failure comes later, in the prefilter.
      if (c.plant == 1)
        rows->at(9) = {{},
                       *PrefilterMoments::make({1.7e308, 1.7e308, 1.7e308, 1.7e308, 1.7e308,
                                                1.7e308, 1.7e308, 1.7e308})};
      // The midpoints of row 17 stay finite, so the value can still be computed and only the
      // bounds fail. The error must name this row.
      if (c.plant == 2) rows->at(17).moments[2].upper = HUGE_VAL;
      return rows;
    };
    const auto first = source.render_sample({0.0, 500.0f, 1.0f, 0.0f}, failing, *scratch);
    // Nothing is committed in between, and the scratch left by the first failure must not change
    // the second result.
    const auto second = source.render_sample({0.0, 500.0f, 1.0f, 0.0f}, failing, *scratch);
    ASSERT_FALSE(first.has_value()) << c.name;
    ASSERT_FALSE(second.has_value()) << c.name;
    EXPECT_EQ(first.error().index(), c.variant) << c.name;
    EXPECT_EQ(second.error().index(), c.variant) << c.name;
    if (c.plant == 2) {
      const auto& b = std::get<MomentSourceBoundsError>(first.error());
      EXPECT_EQ(std::get<ReturnFailurePrefilter>(b.failure).interval_index, 17u);
    }
    EXPECT_EQ(std::memcmp(&history, &source.runtime().history(), sizeof(ControlHistory)), 0)
        << c.name;
    EXPECT_EQ(std::memcmp(&bounds, &source.bounds(), sizeof(BoundsTarget)), 0) << c.name;
  }
}

TEST(MomentSource, ResetEmptiesEveryHistory) {
  const auto p = plan();
  const auto k = prefilter();
  MomentSource source(48000.0f, 0.0, p, k, true);
  auto scratch = std::make_unique<MomentSourceState>();
  SineIntegrator sine;
  for (int n = 0; n < 3; ++n) {
    ASSERT_TRUE(source.render_sample({0.0, 700.0f, 1.0f, 0.0f}, sine, *scratch).has_value());
    source.commit(*scratch);
  }
  // The phase wraps into one cycle: -0.25 becomes 0.75, which is exact in binary.
  source.reset_phase(-0.25);
  EXPECT_EQ(source.runtime().history().phase, 0.75);
  EXPECT_FALSE(source.runtime().history().filled);
  const BoundsTarget zero{};
  EXPECT_EQ(std::memcmp(&zero, &source.bounds(), sizeof(BoundsTarget)), 0);
  const PlainReturnState plain{};
  EXPECT_EQ(std::memcmp(&plain, &source.runtime().return_state(), sizeof(PlainReturnState)), 0);
  EXPECT_EQ(source.prefilter_history().index, 0u);
}

TEST(SourceRuntime, Binary64ControlsRenderTheSameBitsForBinary32Values) {
  const auto p = plan();
  SourceRuntime a(48000.0f, 0.1, p);
  SourceRuntime b(48000.0f, 0.1, p);
  for (int n = 0; n < 300; ++n) {
    // The change at sample 150 makes the history hold two different frequencies for a while, so
    // the comparison is not limited to a steady tone.
    const float hz = n < 150 ? 1000.0f : 1250.5f;
    const double x = a.render_sample({0.25, hz, 0.5f, 0.0f});
    // The binary64 controls take the frequency first, while the binary32 ones take it second.
    // Widening a float is exact, so both runtimes get equal numbers.
    const double y = b.render_sample_binary64({static_cast<double>(hz), 0.25, 0.5, 0.0});
    ASSERT_EQ(x, y) << n;
  }
  // Above the limit the binary64 clamp uses 0.45 x rate in binary64.
  SourceRuntime c(48000.0f, 0.0, p);
  // At 48000 Hz the limit is 21600 Hz, so the request for 1e9 is stored as 21600.
  c.render_sample_binary64({1e9, 0.0, 1.0, 0.0});
  EXPECT_EQ(c.history().records[19].frequency, 0.45 * 48000.0);
}

}  // namespace
}  // namespace synth
