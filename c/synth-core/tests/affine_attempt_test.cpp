/*
 * Exercises the affine path over one block of 32 intervals at three levels: the whole attempt, the
 * admission step alone, and the block entry that picks between the affine and the general method.
 * Fake step objects supply the classification, the spectra and the bound, so a test can steer a
 * decision and count calls. Outcomes are nested: an outer error is a failure, an outer value
 * holding an empty optional is a decline, and a full one is an admitted block. Work counters
 * travel by reference and are checked with the result.
 */
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <limits>
#include <vector>

#include "synth/phase_reconstruction/integration/affine/attempt.h"
#include "synth/phase_reconstruction/integration/block_entry.h"

namespace synth {
namespace {

using dsp::Enclosure;
using dsp::HarmonicCoefficient;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A straight phase from 0.1 with slope 3 over the block and constant other channels.
PhaseTrajectory trajectory() {
  PhaseTrajectory t;
  t.linear_phase = true;
  t.slope = 3.0;
  for (std::size_t r = 0; r < 20; ++r) {
    // Row 9 holds the phase at the block's start and neighbouring rows differ by the whole slope:
    // row 9 is 0.1 and row 10 is 3.1. The other four channels repeat in every row, so a test can
    // break the block by disturbing a single row.
    t.samples[r] = {0.1 + 3.0 * (static_cast<double>(r) - 9.0), 0.0, 1.0, 0.5, 440.0};
  }
  return t;
}

// The budgets are low enough to reach by presetting a counter, as FailuresNameTheirInterval does
// with 995 of 1000 candidate panels or 100 of 100 component attempts already used.
CompletionLimits limits() {
  CompletionLimits l;
  l.accuracy_target = 1e-6;
  l.boundary_fraction = 0.25;
  l.candidate_panel_budget = 1000;
  l.component_budget = 100;
  l.boundary_panel_count = 8;
  l.maximum_depth = 20;
  return l;
}

const std::vector<HarmonicCoefficient> kSpectrum = {{0.25, 0.0}, {0.0, -0.1}};

// A classification of the given summaries (0 silent), weights 1, and a remainder bound.
struct FakeSteps {
  // One entry per component: the size sets the component count, and an entry of 0.0 makes a
  // component that is skipped and counted in zero_components.
  std::vector<double> summaries = {1.0};
  bool classified = true;
  std::optional<double> k = 1e-12;
  int reader_calls = 0;

  std::optional<MixtureClassification> classify(double, double) {
    if (!classified) return std::nullopt;
    MixtureClassification c;
    c.exact_frequency = 1;
    c.count = static_cast<std::uint32_t>(summaries.size());
    for (std::size_t i = 0; i < summaries.size(); ++i) {
      // The frame doubles as the index into summaries, which is how spectrum() finds the summary
      // of the term it is handed.
      c.components[i].frame = i;
      c.components[i].frame_law = WeightLaw::exact({1.0, 1.0});
      c.components[i].level_law = WeightLaw::exact({1.0, 1.0});
    }
    return c;
  }
  CarrierSpectrum spectrum(const MixtureTerm& term) { return {kSpectrum, summaries[term.frame]}; }
  std::optional<double> stable_bound(const MixtureClassification&) { return k; }
  ReaderOutcome reader_attempt(const AffineCarrier& c, const MixtureClassification& m,
                               std::uint64_t first, std::uint64_t end, double k_value,
                               PhaseMixtureWork& w) {
    // The reader is counted and then declines, so the attempt must go on to the harmonic series.
    // The nonzero affine_harmonics in the first test depends on this.
    ++reader_calls;
    return DecliningReader{}(c, m, first, end, k_value, w);
  }
};

AffineAttemptOutcome attempt(const PhaseTrajectory& t, FakeSteps& steps, PhaseMixtureWork& work,
                             std::uint64_t first = 0, std::uint64_t end = 32,
                             const CompletionLimits& l = limits()) {
  return affine_carrier_attempt(l, 1.0, t, first, end, work, steps);
}

TEST(AffineCarrierAttempt, AdmitsAStraightBlockWithItsWork) {
  FakeSteps steps;
  steps.summaries = {0.0, 1.0};
  PhaseMixtureWork work;
  const AffineAttemptOutcome out = attempt(trajectory(), steps, work);
  // The outer value says nothing failed and the inner one that the block was not declined. This
  // has to be an ASSERT, because the lines below dereference both levels.
  ASSERT_TRUE(out.has_value() && out->has_value());
  EXPECT_EQ(steps.reader_calls, 1);
  EXPECT_EQ(work.affine_attempts, 1u);
  // Each of the 32 intervals takes one panel. Of the two components, the one with summary 0.0
  // lands in zero_components and the other is attempted; its two nonzero coefficients make
  // affine_harmonics 2.
  EXPECT_EQ(work.candidate_panels, 32u);
  EXPECT_EQ(work.stable_panels, 32u);
  EXPECT_EQ(work.zero_components, 1u);
  EXPECT_EQ(work.component_attempts, 1u);
  EXPECT_EQ(work.affine_component_attempts, 1u);
  EXPECT_EQ(work.affine_harmonics, 2u);
  EXPECT_EQ(work.affine_admitted_intervals, 32u);
  EXPECT_EQ((*out)->candidate_panels, 32u);
  for (const MixtureIntervalResult& r : (*out)->intervals) {
    EXPECT_EQ(r.panels, 1u);
    for (double radius : r.radii) EXPECT_LE(radius, 1e-6);
  }
}

TEST(AffineCarrierAttempt, ChecksTheBlockBeforeCounting) {
  struct Case {
    const char* name;
    void (*change)(PhaseTrajectory&, FakeSteps&);
    bool declines;
  };
  const Case cases[] = {
      {"row 5 channel 3 one ulp off",
       [](PhaseTrajectory& t, FakeSteps&) {
         // A channel that should be constant gets no tolerance. The next case moves a phase row by
         // 0.01 and is still admitted: with linear_phase set, a finite phase row need not agree
         // with the slope, though a NaN there declines.
         t.samples[5][3] = std::nextafter(t.samples[5][3], 1.0);
       },
       true},
      {"channel 0 varies", [](PhaseTrajectory& t, FakeSteps&) { t.samples[3][0] += 0.01; }, false},
      {"NaN in a row", [](PhaseTrajectory& t, FakeSteps&) { t.samples[17][0] = kNaN; }, true},
      {"linear phase clear", [](PhaseTrajectory& t, FakeSteps&) { t.linear_phase = false; }, true},
      {"infinite slope", [](PhaseTrajectory& t, FakeSteps&) { t.slope = HUGE_VAL; }, true},
      {"not classified", [](PhaseTrajectory&, FakeSteps& s) { s.classified = false; }, true},
      {"only silent terms",
       [](PhaseTrajectory&, FakeSteps& s) {
         s.summaries = {0.0, 0.0};
       },
       true},
  };
  for (const Case& c : cases) {
    PhaseTrajectory t = trajectory();
    FakeSteps steps;
    c.change(t, steps);
    PhaseMixtureWork work;
    const AffineAttemptOutcome out = attempt(t, steps, work);
    ASSERT_TRUE(out.has_value()) << c.name;
    EXPECT_EQ(!out->has_value(), c.declines) << c.name;
    if (c.declines) {
      // The counter stands for blocks that passed these checks, so a block declined here must not
      // show up in it.
      EXPECT_EQ(work.affine_attempts, 0u) << c.name;
    }
  }
}

TEST(AffineCarrierAttempt, FailuresNameTheirInterval) {
  struct Case {
    const char* name;
    std::uint64_t first, end;
    std::uint32_t candidate_panels;  // on entry
    PhaseMixtureFailure failure;
    std::uint64_t interval;
  };
  // With 995 of 1000 panels used, five are left; intervals 3 to 7 take them and interval 8 is the
  // one named in the error. With the budget already used up, or with a bad range, the first
  // interval is named.
  const Case cases[] = {
      {"end 33", 2, 33, 0, PhaseMixtureFailure::InvalidInterval, 2},
      {"empty range", 4, 4, 0, PhaseMixtureFailure::InvalidInterval, 4},
      {"budget reached on entry", 3, 32, 1000, PhaseMixtureFailure::WorkBudgetExceeded, 3},
      {"budget five short", 3, 32, 995, PhaseMixtureFailure::WorkBudgetExceeded, 8},
  };
  for (const Case& c : cases) {
    FakeSteps steps;
    PhaseMixtureWork work;
    work.candidate_panels = c.candidate_panels;
    const AffineAttemptOutcome out = attempt(trajectory(), steps, work, c.first, c.end);
    ASSERT_FALSE(out.has_value()) << c.name;
    EXPECT_EQ(out.error().failure, c.failure) << c.name;
    EXPECT_EQ(out.error().interval_index, c.interval) << c.name;
    // The range in the error is the interval's own 0 to 1 coordinate, whatever its index in the
    // block.
    EXPECT_EQ(out.error().begin, 0.0);
    EXPECT_EQ(out.error().end, 1.0);
  }
  FakeSteps steps;
  PhaseMixtureWork work;
  // The counter already equals component_budget, so the single component of the default steps is
  // one too many.
  work.component_attempts = 100;
  const AffineAttemptOutcome out = attempt(trajectory(), steps, work);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().failure, PhaseMixtureFailure::ComponentBudgetExceeded);
}

TEST(AffineCarrierAttempt, LevelZeroLeavesOnlyTheOffset) {
  PhaseTrajectory t = trajectory();
  // Channel 2 is the level. At zero no harmonic is evaluated, and what remains of each channel
  // comes from the bound k alone.
  for (auto& row : t.samples) row[2] = 0.0;
  FakeSteps steps;
  steps.k = 1e-9;
  PhaseMixtureWork work;
  const AffineAttemptOutcome out = attempt(t, steps, work);
  ASSERT_TRUE(out.has_value() && out->has_value());
  // Each of the eight degree 7 Bernstein polynomials integrates to 1/8 over the interval, so k =
  // 1e-9 spreads to about 1.25e-10 on either side of zero. Taking the upper end of the product
  // keeps the outward rounding, which the exact comparison below needs.
  const double e = Enclosure::mul({0.125, 0.125}, {1e-9, 1e-9}).upper;
  for (const MixtureIntervalResult& r : (*out)->intervals) {
    for (const Enclosure& ch : r.channels) EXPECT_EQ(ch, (Enclosure{-e, e}));
  }
  EXPECT_EQ(work.affine_harmonics, 0u);
}

TEST(AffineCarrierAttempt, OneIntervalOneUlpOverTheTargetDeclinesTheBlock) {
  const double a = 1e-6;
  AffineChannels channels{};
  for (auto& interval : channels) interval.fill({-std::nextafter(a, 0.0), std::nextafter(a, 0.0)});
  PhaseMixtureWork work;
  const AffineAttemptOutcome ok = admit_affine_intervals(a, channels, 0, 32, {0.0, 0.0}, work);
  ASSERT_TRUE(ok.has_value() && ok->has_value());
  EXPECT_EQ(work.affine_admitted_intervals, 32u);
  // A single enclosure reaching the target itself, in interval 17, is enough to lose the block,
  // while one ulp less on each side passed above. Admission is all or nothing: the counter stays
  // at 0 although the intervals before 17 were within the target.
  channels[17][6] = {-a, a};
  PhaseMixtureWork w2;
  const AffineAttemptOutcome over = admit_affine_intervals(a, channels, 0, 32, {0.0, 0.0}, w2);
  ASSERT_TRUE(over.has_value());
  EXPECT_FALSE(over->has_value());
  EXPECT_EQ(w2.affine_admitted_intervals, 0u);
}

// Block entry: records what the environment looked like inside each step.
struct EntrySteps {
  bool prepared = true;
  bool affine_admits = false;
  int affine_calls = 0;
  int general_calls = 0;
  unsigned csr_inside = 0;
  bool subnormal_survives = false;
  bool prepare_channels() { return prepared; }
  AffineAttemptOutcome affine(PhaseMixtureWork&) {
    ++affine_calls;
    csr_inside = _mm_getcsr();
    // 1e-310 lies below the smallest normal double, about 2.2e-308, so the product becomes zero if
    // the processor flushes subnormals. The volatile keeps the multiplication at run time; folded
    // by the compiler, it would say nothing about the control register.
    volatile double tiny = 1e-310;
    subnormal_survives = tiny * 1.0 != 0.0;
    if (affine_admits) return MixtureBlockResult{};
    // This is a decline, not a failure: the expected holds a value and the optional in it is
    // empty, which sends the block on to general().
    return std::optional<MixtureBlockResult>{};
  }
  std::expected<MixtureBlockResult, PhaseMixtureIntegrationError> general(PhaseMixtureWork&) {
    ++general_calls;
    MixtureBlockResult r;
    // A marker value, by which a test can tell that the result came from the general method.
    r.candidate_panels = 7;
    return r;
  }
};

TEST(BlockEntry, SourceBoundsAndPreparationGateTheAffinePath) {
  struct Case {
    const char* name;
    double bound;
    bool prepared;
    std::uint8_t depth;
    bool applicable;
  };
  // Validity goes by value and not by sign bit: -0.0 passes, while -5e-324, the negative number
  // closest to zero, does not. Depth 52 is the last one accepted.
  const Case cases[] = {
      {"-0.0 is valid", -0.0, true, 20, true}, {"smallest negative", -5e-324, true, 20, false},
      {"NaN", kNaN, true, 20, false},          {"infinite", HUGE_VAL, true, 20, false},
      {"not prepared", 1.0, false, 20, false}, {"depth 52", 1.0, true, 52, true},
      {"depth 53", 1.0, true, 53, false},
  };
  for (const Case& c : cases) {
    SourceBounds bounds{};
    bounds.fill(0.5);
    // The other bounds stay at a valid 0.5, so one bad entry alone must rule the block out.
    bounds[11] = c.bound;
    EntrySteps steps;
    steps.prepared = c.prepared;
    CompletionLimits l = limits();
    l.maximum_depth = c.depth;
    PhaseMixtureWork work;
    const BlockIntegrationOutcome out = integrate_block(bounds, l, work, steps);
    if (c.applicable) {
      ASSERT_TRUE(std::holds_alternative<MixtureBlockResult>(out)) << c.name;
      EXPECT_EQ(steps.general_calls, 1) << c.name;
      EXPECT_EQ(std::get<MixtureBlockResult>(out).candidate_panels, 7u) << c.name;
    } else {
      ASSERT_TRUE(std::holds_alternative<BlockNotApplicable>(out)) << c.name;
      EXPECT_EQ(std::get<BlockNotApplicable>(out).code, 2) << c.name;
      // The affine step must not run at all for such a block, so the check has to come before any
      // path is tried.
      EXPECT_EQ(steps.affine_calls, 0) << c.name;
    }
  }
}

TEST(BlockEntry, HostFlushToZeroIsClearedForTheBlockAndRestoredAfter) {
  const unsigned saved = _mm_getcsr();
  const unsigned host =
      saved | DefaultFloatEnvironment::kFlushToZero | DefaultFloatEnvironment::kDenormalsAreZero;
  struct Case {
    const char* name;
    bool affine_admits;
    unsigned extra;  // added to the host's setting
    bool applicable;
  };
  // 0x6000 sets both rounding control bits, which selects rounding toward zero. Unlike the flush
  // bits, this setting is not corrected for the block: the entry answers not applicable.
  const Case cases[] = {
      {"affine admits", true, 0, true},
      {"general method", false, 0, true},
      {"round toward zero", false, 0x6000, false},
  };
  for (const Case& c : cases) {
    SourceBounds bounds{};
    EntrySteps steps;
    steps.affine_admits = c.affine_admits;
    PhaseMixtureWork work;
    _mm_setcsr(host | c.extra);
    const BlockIntegrationOutcome out = integrate_block(bounds, limits(), work, steps);
    const unsigned after = _mm_getcsr();
    // The test's own setting comes back before any expectation runs, so neither the checks nor
    // later tests work under the flushing mode.
    _mm_setcsr(saved);
    // The low six bits are sticky exception flags that ordinary arithmetic may raise, so they are
    // masked out. All the other bits must match the host's setting, also when the block was not
    // applicable.
    EXPECT_EQ(after & ~0x3Fu, (host | c.extra) & ~0x3Fu) << c.name;
    EXPECT_EQ(std::holds_alternative<BlockNotApplicable>(out), !c.applicable) << c.name;
    if (c.applicable) {
      EXPECT_EQ(steps.csr_inside & (DefaultFloatEnvironment::kFlushToZero |
                                    DefaultFloatEnvironment::kDenormalsAreZero),
                0u)
          << c.name;
      // Inside, a subnormal bound survives, as the enclosures need.
      EXPECT_TRUE(steps.subnormal_survives) << c.name;
    }
  }
}

}  // namespace
}  // namespace synth
