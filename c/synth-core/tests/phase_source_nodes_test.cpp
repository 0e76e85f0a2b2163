/*
 * Tests the two phase sources frame by frame: the FM source, and the wavetable source through its
 * plain and its checked path. With the point law a frame turns inputs and parameters into a
 * frequency, reads the waveform at the present phase and then advances the phase. Tuning and level
 * choice are remembered between frames, so some tests run a long-lived object beside a fresh one
 * and want identical bits. The checked path takes an integrator from the caller; the two defined
 * here, one failing and one computing a sine, show which checks come before integration and that a
 * failed frame leaves the history alone.
 */
#include "synth/phase_source_nodes.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "base/cpu_features.h"
#include "dsp/spectral_proof/bernstein_moments.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

// ratio, transpose, fine, level, PM index / frame position, start, restart, PM index.
std::vector<float> fm_parameters(float level = 1.0f, float index = 0.0f) {
  // Input 3 is scaled by the PM index, which sits at position 4 here; the wavetable layout has the
  // frame position there and its PM index at 7.
  return {1.0f, 0.0f, 0.0f, level, index, 0.0f, 1.0f};
}

TEST(PhaseSourceNodes, PointAdvanceLimitAndFmFrame) {
  struct Case {
    double start;
    double increment;
    double expected;
  };
  // Increments may span several cycles either way: 0.5 - 3.75 is -3.25, which wraps to 0.75.
  const Case cases[] = {
      {0.9, 0.2, 0.1}, {0.1, -0.2, 0.9}, {0.5, 0.25, 0.75}, {0.5, 2.75, 0.25}, {0.5, -3.75, 0.75}};
  for (const Case& c : cases) {
    EXPECT_NEAR(advance_point_phase(c.start, c.increment), c.expected, 1e-12) << c.increment;
  }
  PhaseTuningCache cache;
  const std::vector<float> p = fm_parameters();
  // The clamp at 0.45 of the rate keeps the sign, so 33600 Hz becomes 21600 Hz and -33600 becomes
  // -21600. NaN passes through it.
  const float fast[4] = {0.7f * 48000.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(phase_source_frequency(cache, fast, p, 48000.0f), 0.45f * 48000.0f);
  const float slow[4] = {-0.7f * 48000.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(phase_source_frequency(cache, slow, p, 48000.0f), -0.45f * 48000.0f);
  const float nan[4] = {NAN, 0.0f, 0.0f, 0.0f};
  EXPECT_TRUE(std::isnan(phase_source_frequency(cache, nan, p, 48000.0f)));

  FmPhaseSource fm(PhaseSourceLaw::LegacyPoint, 0.25f, 48000.0f, nullptr);
  const float in[4] = {480.0f, 0.0f, 0.0f, 0.0f};
  // The frame reads at phase 0.25, the crest, and only then advances by 480 / 48000 = 0.01.
  EXPECT_EQ(fm.render_frame(in, p, 48000.0f), 1.0f);
  EXPECT_NEAR(fm.phase(), 0.26, 1e-12);
  // PM: index 2 x input 0.5 radians on top of the phase.
  const std::vector<float> pm = fm_parameters(0.5f, 2.0f);
  const float in_pm[4] = {480.0f, 0.0f, 0.0f, 0.5f};
  EXPECT_FLOAT_EQ(fm.render_frame(in_pm, pm, 48000.0f),
                  static_cast<float>(std::sin(1.0 + 2.0 * std::numbers::pi * 0.26)) * 0.5f);

  struct Restart {
    float start;
    double phase;
  };
  for (const Restart& r : {Restart{1.25f, 0.25}, Restart{-0.25f, 0.75}}) {
    fm.restart(r.start);
    EXPECT_EQ(fm.phase(), r.phase);
  }
  EXPECT_DEATH(FmPhaseSource(PhaseSourceLaw::Moment20, 0.0f, 48000.0f, nullptr),
               "internal error: entered unreachable code: compiler restricts Moment20 to "
               "wavetables");
  // This law has no fallback: a missing plan aborts in the constructor, not at the first frame.
  EXPECT_DEATH(FmPhaseSource(PhaseSourceLaw::Reconstructed20, 0.0f, 48000.0f, nullptr),
               "prepared reconstructed phase source plan");
}

dsp::SharedBacking<SourcePlan> plan() {
  return dsp::SharedBacking<SourcePlan>(std::nullopt, SourcePlan::assemble(base::cpu_features()));
}
dsp::SharedBacking<PrefilterKernel> prefilter() {
  return dsp::SharedBacking<PrefilterKernel>(std::nullopt, PrefilterKernel::build());
}

TEST(PhaseSourceNodes, ReconstructedFmRestartAndCheckpoint) {
  const auto shared = plan();
  FmPhaseSource a(PhaseSourceLaw::Reconstructed20, 0.0f, 48000.0f, &shared);
  FmPhaseSource b(PhaseSourceLaw::Reconstructed20, 0.0f, 48000.0f, &shared);
  const std::vector<float> p = fm_parameters();
  const float in[4] = {1000.0f, 0.0f, 0.0f, 0.0f};
  double peak = 0.0;
  // At 1 kHz a cycle is 48 frames, so 400 frames cover more than eight cycles, enough to meet
  // several crests after the start.
  for (int n = 0; n < 400; ++n)
    peak = std::max(peak, static_cast<double>(std::fabs(a.render_frame(in, p, 48000.0f))));
  EXPECT_NEAR(peak, 1.0, 1e-3);
  // b has rendered nothing yet, so equal output from here on shows that the checkpoint carries the
  // signal's past and not just the phase.
  b.copy_from_checkpoint(a);
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(a.render_frame(in, p, 48000.0f), b.render_frame(in, p, 48000.0f));
  }
  // A NaN start counts as phase 0. The old history must go too, or the next frames would still
  // depend on the earlier signal.
  a.restart(NAN);
  FmPhaseSource fresh(PhaseSourceLaw::Reconstructed20, 0.0f, 48000.0f, &shared);
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(a.render_frame(in, p, 48000.0f), fresh.render_frame(in, p, 48000.0f));
  }
  FmPhaseSource point(PhaseSourceLaw::LegacyPoint, 0.0f, 48000.0f, nullptr);
  EXPECT_DEATH(point.copy_from_checkpoint(a),
               "internal error: entered unreachable code: checkpoint construction source law");
}

// One cache through changes of each tuning term, and back, gives what a new cache gives.
TEST(PhaseSourceNodes, TuningCacheFollowsEveryTerm) {
  struct Case {
    float fine, transpose, transpose_input;
  };
  // A repeated row takes the path where no term has changed. The NaN row is followed by plain
  // ones, since a remembered NaN must not leak into them.
  const Case cases[] = {{0.0f, 0.0f, 0.0f},    {-8.0f, 0.0f, 0.0f}, {-8.0f, 0.0f, 0.0f},
                        {8.0f, 0.0f, 0.0f},    {8.0f, 12.0f, 0.0f}, {8.0f, 12.0f, -0.5f},
                        {-0.0f, 12.0f, -0.5f}, {NAN, 0.0f, 0.0f},   {0.0f, 0.0f, 0.0f},
                        {1e4f, 0.0f, 0.0f},    {-8.0f, 0.0f, 0.0f}};
  PhaseTuningCache kept;
  for (const Case& c : cases) {
    std::vector<float> p = fm_parameters();
    p[1] = c.transpose;
    p[2] = c.fine;
    const float in[4] = {440.0f, c.transpose_input, 0.0f, 0.0f};
    PhaseTuningCache fresh;
    const float expected = phase_source_frequency(fresh, in, p, 48000.0f);
    // Bits are compared because NaN is not equal to itself and because 0.0 == -0.0 would hide a
    // lost sign.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(phase_source_frequency(kept, in, p, 48000.0f)),
              std::bit_cast<std::uint32_t>(expected))
        << c.fine << " " << c.transpose << " " << c.transpose_input;
  }
}

// Three levels of one frame of 256 samples: level e holds the constant e + 1.
std::shared_ptr<const PreparedWavetableBank> three_levels() {
  auto b = std::make_shared<PreparedWavetableBank>();
  const std::uint64_t harmonics[3] = {128, 64, 32};
  for (int e = 0; e < 3; ++e) {
    // A constant table gives the same value at any phase, so the output shows the level blend
    // alone: 2.25 would be a quarter of the way from level 1 to level 2.
    b->levels.push_back({harmonics[e], {std::vector<float>(256, static_cast<float>(e + 1))}});
  }
  return b;
}

std::vector<float> wavetable_parameters() {
  return {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
}

TEST(PhaseSourceNodes, WavetableLevelChoiceAndFade) {
  struct Case {
    float hz;
    double value;
  };
  // A level's limit is 0.45 * 48000 divided by its harmonics: 168.75, 337.5 and 675 Hz. The fade
  // to the next level runs from half that limit up to it, so 100 Hz is 15.625 / 84.375, about
  // 0.185, of the way from level 0 to level 1.
  const double w100 = (100.0 - 84.375) / (168.75 - 84.375);
  const double w200 = (200.0 - 168.75) / (337.5 - 168.75);
  const Case cases[] = {{80.0f, 1.0},
                        {100.0f, 1.0 + w100},
                        {200.0f, 2.0 + w200},
                        {-200.0f, 2.0 + w200},
                        {20000.0f, 3.0}};  // above every limit: the last level, no fade
  for (const Case& c : cases) {
    WavetablePhaseSource w(three_levels(), 0.0f, PhaseSourceLaw::LegacyPoint, 48000.0f, nullptr,
                           nullptr, nullptr);
    const float in[5] = {c.hz, 0.0f, 0.0f, 0.0f, 0.0f};
    EXPECT_NEAR(w.render_frame(in, wavetable_parameters(), 48000.0f), c.value, 1e-5) << c.hz;
  }
  // A non-finite read phase is silent, but the phase still moves.
  WavetablePhaseSource w(three_levels(), 0.0f, PhaseSourceLaw::LegacyPoint, 48000.0f, nullptr,
                         nullptr, nullptr);
  std::vector<float> p = wavetable_parameters();
  // With an index of 1 the infinite input 3 reaches the read phase. The advance uses the frequency
  // alone, 480 / 48000 = 0.01.
  p[7] = 1.0f;
  const float in[5] = {480.0f, 0.0f, 0.0f, INFINITY, 0.0f};
  EXPECT_EQ(w.render_frame(in, p, 48000.0f), 0.0f);
  EXPECT_NEAR(w.phase(), 0.01, 1e-12);
}

// A frame reads what a source with no remembered frequency reads at the same phase, through
// changes of frequency (across levels, sign, non-finite) and of rate, and repeats of each.
TEST(PhaseSourceNodes, WavetableFramesFollowEveryFrequencyAndRateChange) {
  auto bank = std::make_shared<PreparedWavetableBank>();
  const std::uint64_t cutoffs[3] = {128, 64, 32};
  for (int e = 0; e < 3; ++e) {
    MipLevel l{cutoffs[e], std::vector<std::vector<float>>(2, std::vector<float>(256))};
    for (std::size_t f = 0; f < 2; ++f) {
      for (std::size_t i = 0; i < 256; ++i) {
        // The two frames differ in pitch and the levels in offset, so a stale frame or level
        // choice changes the sample.
        l.tables[f][i] = std::sin(0.05f * static_cast<float>(i * (f + 1))) + static_cast<float>(e);
      }
    }
    bank->levels.push_back(std::move(l));
  }
  struct Step {
    float hz;
    float rate;
    float phase_modulation;
  };
  // Repeated rows can use what was remembered. The rows at 44100 and 96000 hold 100 Hz while the
  // rate moves, which changes both the phase step and the level limits, so the frequency alone is
  // not enough to tell that nothing changed.
  const Step steps[] = {
      {80.0f, 48000.0f, 0.0f},   {80.0f, 48000.0f, 0.0f},    {100.0f, 48000.0f, 0.0f},
      {100.0f, 48000.0f, 0.5f},  {200.0f, 48000.0f, -0.0f},  {-200.0f, 48000.0f, 0.0f},
      {-200.0f, 48000.0f, 0.0f}, {20000.0f, 48000.0f, 0.0f}, {20000.0f, 48000.0f, 0.0f},
      {100.0f, 48000.0f, 0.0f},  {100.0f, 44100.0f, 0.0f},   {100.0f, 44100.0f, 0.25f},
      {100.0f, 96000.0f, 0.0f},  {0.0f, 48000.0f, 0.0f},     {-0.0f, 48000.0f, 0.0f},
      {170.0f, 48000.0f, 0.0f},  {170.0f, 48000.0f, 0.0f},   {80.0f, 48000.0f, 0.0f},
      {NAN, 48000.0f, 0.0f},  // last: the phase stays NaN after it
  };
  WavetablePhaseSource running(bank, 0.1f, PhaseSourceLaw::LegacyPoint, 48000.0f, nullptr, nullptr,
                               nullptr);
  std::vector<float> p = wavetable_parameters();
  p[4] = 0.3f;
  p[7] = 1.0f;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    const Step& s = steps[i];
    const float in[5] = {s.hz, 0.0f, 0.0f, s.phase_modulation, 0.1f * static_cast<float>(i)};
    WavetablePhaseSource fresh(bank, 0.0f, PhaseSourceLaw::LegacyPoint, 48000.0f, nullptr, nullptr,
                               nullptr);
    // The copy has to come before running renders, while its phase is still the one this step
    // starts from.
    fresh.copy_from_checkpoint(running);
    const float expected = fresh.render_frame(in, p, s.rate);
    const float got = running.render_frame(in, p, s.rate);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected));
    EXPECT_EQ(std::bit_cast<std::uint64_t>(running.phase()),
              std::bit_cast<std::uint64_t>(fresh.phase()));
  }
}

// A failing integrator: the frame got past the rate and arithmetic checks.
struct FailingIntegrator {
  int calls = 0;
  std::expected<IntervalRows, PhaseMixtureIntegrationError> operator()(const TrajectoryWindow&,
                                                                       PhaseMixtureWork& work) {
    ++calls;
    work.candidate_panels = 5;
    PhaseMixtureIntegrationError e{PhaseMixtureFailure::DepthLimit, 4, 0.0, 1.0, {}};
    // The error carries its own copy of the count; the rate test later finds this 5 in
    // tally.counters[1].
    e.work.candidate_panels = 5;
    return std::unexpected(e);
  }
};

// The rows of a unit sine along the window's carrier, as the moment source's own tests
// build them.
struct SineIntegrator {
  std::expected<IntervalRows, PhaseMixtureIntegrationError> operator()(const TrajectoryWindow& w,
                                                                       PhaseMixtureWork& work) {
    work.candidate_panels = 32;
    // Phase in radians covered by one of the 32 rows; a 1 kHz tone at 48 kHz gives 2 pi / 1536,
    // about 0.0041.
    const double x = 2.0 * std::numbers::pi * w.step / 32.0;
    const dsp::BernsteinMoments m = dsp::bernstein_fourier_moments({x, x}, 1e-15);
    IntervalRows rows{};
    for (std::size_t k = 0; k < 32; ++k) {
      // Phase in radians at the start of row k, counted from node 9.
      const double phi =
          2.0 * std::numbers::pi * (w.nodes[9].time + w.step * static_cast<double>(k) / 32.0);
      std::array<double, 8> mid{};
      for (std::size_t j = 0; j < 8; ++j) {
        const double re = 0.5 * m.moments[j].re.lower + 0.5 * m.moments[j].re.upper;
        const double im = 0.5 * m.moments[j].im.lower + 0.5 * m.moments[j].im.upper;
        // sin(phi + x t) is sin(phi) cos(x t) + cos(phi) sin(x t), and re and im are the moments
        // of that cosine and sine, so one set of moments serves all 32 rows.
        mid[j] = std::sin(phi) * re + std::cos(phi) * im;
        rows[k].moments[j] = {mid[j] - 1e-14, mid[j] + 1e-14};
      }
      rows[k].midpoints = *PrefilterMoments::make(mid);
    }
    return rows;
  }
};

MomentBankLookup compiled_bank(double rate) {
  // Only the rate is filled in, which is enough because the integrators in these tests are given
  // the window and the work record, not the bank.
  return dsp::SharedBacking<CompiledMomentBank>(std::nullopt, CompiledMomentBank{rate, {}, {}});
}

TEST(PhaseSourceNodes, MomentFrameChecksInOrder) {
  const auto p = plan();
  const auto k = prefilter();
  const std::vector<float> params = wavetable_parameters();
  const float in[5] = {1000.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  const auto make = [&](MomentBankLookup lookup) {
    return WavetablePhaseSource(nullptr, 0.0f, PhaseSourceLaw::Moment20, 48000.0f, &p, &k, &lookup);
  };
  // A failed bank: its code, before anything else, with no tally.
  {
    // The lookup holds a code in place of a bank, and the frame reports that same code without
    // making a tally entry.
    WavetablePhaseSource w = make(std::uint8_t{7});
    dsp::PhaseMixtureWorkTotals tally;
    FailingIntegrator integrate;
    const auto r = w.render_checked_frame(in, params, 48000.0f, tally, integrate);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(std::get<RenderFaultWavetablePreparation>(r.error()).code, 7);
    EXPECT_EQ(tally.counters[0], 0u);
    EXPECT_EQ(integrate.calls, 0);
  }
  // The rate: 32 x 48000 passes, one less is a mismatch with an all-zero tally entry.
  for (double rate : {1536000.0, 1535999.0}) {
    WavetablePhaseSource w = make(compiled_bank(rate));
    dsp::PhaseMixtureWorkTotals tally;
    FailingIntegrator integrate;
    // A copy, because a reference would follow any change the frame made and the comparison would
    // then prove nothing.
    const ControlHistory before = w.moment()->source.runtime().history();
    const auto r = w.render_checked_frame(in, params, 48000.0f, tally, integrate);
    // A failed frame leaves the source as it was.
    EXPECT_EQ(std::memcmp(&before, &w.moment()->source.runtime().history(), sizeof before), 0);
    ASSERT_FALSE(r.has_value());
    const MomentSourceError& e = std::get<RenderFaultPhase>(r.error()).error;
    // counters[0] counts tally entries, not successes: a failed rate check adds one, a failed bank
    // adds none.
    EXPECT_EQ(tally.counters[0], 1u);
    if (rate == 1536000.0) {
      EXPECT_TRUE(std::holds_alternative<PhaseMixtureIntegrationError>(e));
      EXPECT_EQ(tally.counters[1], 5u);  // the error's own work
    } else {
      const auto& m = std::get<MomentSourceLookupRateMismatch>(e);
      EXPECT_EQ(m.expected, 1536000.0);
      EXPECT_EQ(m.actual, 1535999.0);
      EXPECT_EQ(tally.counters[1], 0u);
      EXPECT_EQ(integrate.calls, 0);
    }
  }
  // Flush-to-zero: unsupported arithmetic, all-zero tally entry.
  {
    WavetablePhaseSource w = make(compiled_bank(1536000.0));
    dsp::PhaseMixtureWorkTotals tally;
    FailingIntegrator integrate;
    const unsigned saved = _mm_getcsr();
    // Bit 15 of MXCSR turns on flush-to-zero, which replaces denormal results with 0 and so breaks
    // bounds that rely on them. The bank's rate is correct here, so the arithmetic check alone can
    // stop the frame.
    _mm_setcsr(saved | 0x8000u);
    const auto r = w.render_checked_frame(in, params, 48000.0f, tally, integrate);
    // Restored before the assertions, since ASSERT_FALSE returns from the test on failure and
    // would leave the mode set for later tests.
    _mm_setcsr(saved);
    ASSERT_FALSE(r.has_value());
    EXPECT_TRUE(std::holds_alternative<MomentSourceUnsupportedArithmetic>(
        std::get<RenderFaultPhase>(r.error()).error));
    EXPECT_EQ(tally.counters[0], 1u);
    EXPECT_EQ(tally.counters[1], 0u);
    EXPECT_EQ(integrate.calls, 0);
  }
  // Success commits: a checkpoint twin then continues bit for bit; the ordinary path
  // refuses the moment source.
  WavetablePhaseSource a = make(compiled_bank(1536000.0));
  WavetablePhaseSource b = make(compiled_bank(1536000.0));
  dsp::PhaseMixtureWorkTotals tally;
  SineIntegrator sine;
  double peak = 0.0;
  {
    testing_support::AllocationCounter counter;
    for (int n = 0; n < 400; ++n) {
      const auto r = a.render_checked_frame(in, params, 48000.0f, tally, sine);
      ASSERT_TRUE(r.has_value()) << n;
      peak = std::max(peak, static_cast<double>(std::fabs(*r)));
    }
    EXPECT_EQ(counter.allocations(), 0u);
  }
  EXPECT_NEAR(peak, 1.0, 5e-3);
  EXPECT_EQ(tally.counters[0], 400u);
  b.copy_from_checkpoint(a);
  for (int n = 0; n < 4; ++n) {
    EXPECT_EQ(*a.render_checked_frame(in, params, 48000.0f, tally, sine),
              *b.render_checked_frame(in, params, 48000.0f, tally, sine));
  }
  EXPECT_DEATH(a.render_frame(in, params, 48000.0f),
               "internal error: entered unreachable code: Moment20 uses checked graph rendering");
  EXPECT_DEATH(WavetablePhaseSource(nullptr, 0.0f, PhaseSourceLaw::Reconstructed20, 48000.0f,
                                    nullptr, nullptr, nullptr),
               "internal error: entered unreachable code: compiler restricts Reconstructed20 to "
               "FM");
}

}  // namespace
}  // namespace synth
