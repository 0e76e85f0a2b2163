/*
 * These tests pin the frequency and phase arithmetic of Tuning64 and Fm64Source, mostly to the
 * last bit. The Tuning64 tests compare its kept transposition factor with values computed from
 * scratch. The Fm64Source tests drive process_frame one sample at a time and compare the phase
 * afterwards with a running sum kept by the test. Because results depend on what earlier frames
 * left behind, many tests reuse one object over a sequence of calls, and the order of those calls
 * matters. The last tests cover the law that needs a shared SourcePlan, checkpoint copies between
 * sources, and constructions or calls that must abort.
 */
#include "synth/fm64_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "base/cpu_features.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

constexpr double kPi = 3.141592653589793;

// frequency, transpose, linear FM, phase modulation.
std::vector<double> inputs(double hz, double transpose = 0.0, double fm = 0.0, double pm = 0.0) {
  return {hz, transpose, fm, pm};
}
// ratio, transpose, fine, level, PM index, start phase, restart.
std::vector<double> parameters(double transpose = 0.0, double level = 1.0, double index = 0.0) {
  return {1.0, transpose, 0.0, level, index, 0.0, 0.0};
}

// The factor is overwritten by hand to show where the second answer comes from: 220 x 3 = 660 can
// only appear if the call reuses the stored factor, since computing it again would give 440. In
// the clamped case, 200 semitones become 192, or 16 octaves, hence 2^16 = 65536.
TEST(Tuning64, OctavesAreCachedOnTheirBits) {
  Tuning64 t;
  EXPECT_EQ(t.frequency(inputs(220.0), parameters(12.0)), 440.0);
  t.factor = 3.0;  // a second call with the same transposition must not compute again
  EXPECT_EQ(t.frequency(inputs(220.0), parameters(12.0)), 660.0);
  EXPECT_EQ(t.frequency(inputs(220.0, 200.0), parameters()), 220.0 * 65536.0);  // 192 clamp
  const std::vector<float> narrow_in = {110.0f, 0.0f, 1.0f};
  const std::vector<float> narrow_p = {2.0f, -12.0f, 0.0f};
  // Ratio 2 x 110 Hz x 2^(-12/12) + 1 Hz of linear FM = 111.
  EXPECT_EQ(t.frequency_binary32(narrow_in, narrow_p), 111.0);
  EXPECT_EQ(t.frequency_wide(inputs(110.1, 0.0, 0.5), narrow_p), std::fma(2.0 * 110.1, 0.5, 0.5));
}

// Each offset alone, held or changed, gives the frequency computed from scratch, in all
// three operand widths; -0 and NaN among them.
TEST(Tuning64, EachOffsetAloneMovesTheFrequency) {
  struct Step {
    double transpose_input, transpose, fine;
  };
  // Repeated rows test the held path, and the others change one or more operands. The row after
  // NaN returns to 25 cents, so a NaN must not stick in the cache. 300 semitones run into the
  // clamp at 192.
  const Step steps[] = {{0.0, 0.0, 0.0},    {0.0, 0.0, 0.0},    {1.0, 0.0, 0.0},
                        {1.0, 0.0, 0.0},    {1.0, -7.0, 0.0},   {1.0, -7.0, 25.0},
                        {1.0, -7.0, 25.0},  {-0.0, -7.0, 25.0}, {-0.0, -7.0, NAN},
                        {-0.0, -7.0, 25.0}, {300.0, 0.0, 0.0},  {0.0, 0.0, 0.5}};
  const auto reference = [](const Step& k, double hz, double fm) {
    // The grouping of the sum matters because results are compared exactly: fine tune in semitones
    // is added to the already summed transpositions. For the sixth row this is 0.25 + (1 - 7) =
    // -5.75. A NaN passes through the clamp, since its comparisons are false.
    const double s = std::clamp(k.fine / 100.0 + (k.transpose_input + k.transpose), -192.0, 192.0);
    return std::fma(1.5 * hz, std::exp2(s / 12.0), fm);
  };
  // One object per operand width lives through all the steps, so each step meets the cache left by
  // the step before.
  Tuning64 wide, mixed, narrow;
  for (std::size_t n = 0; n < std::size(steps); ++n) {
    const Step& k = steps[n];
    const std::vector<double> in = {220.0, k.transpose_input, 0.25};
    const std::vector<double> p = {1.5, k.transpose, k.fine};
    // Every value in the table is exact in binary32, so narrowing loses nothing and one expected
    // value serves all three widths.
    const std::vector<float> pf = {1.5f, static_cast<float>(k.transpose),
                                   static_cast<float>(k.fine)};
    const std::vector<float> inf = {220.0f, static_cast<float>(k.transpose_input), 0.25f};
    const double expected = reference(k, 220.0, 0.25);
    // A NaN compares unequal even to itself, so these steps need their own check.
    if (std::isnan(expected)) {
      EXPECT_TRUE(std::isnan(wide.frequency(in, p))) << n;
      EXPECT_TRUE(std::isnan(mixed.frequency_wide(in, pf))) << n;
      EXPECT_TRUE(std::isnan(narrow.frequency_binary32(inf, pf))) << n;
      continue;
    }
    EXPECT_EQ(wide.frequency(in, p), expected) << n;
    EXPECT_EQ(mixed.frequency_wide(in, pf), expected) << n;
    EXPECT_EQ(narrow.frequency_binary32(inf, pf), expected) << n;
  }
}

// The note frequency times the ratio times 2^octaves plus linear FM, rounded once, with
// the sign of a zero as the fused step gives it: products of zero, products that round
// to zero (-192 semitones of a tiny negative frequency) and both zeros of linear FM.
TEST(Tuning64, LinearFmAddsAsOneFusedStep) {
  struct Case {
    double ratio, hz, transpose, fm;
  };
  // Signs of zero follow IEEE addition. With ratio -1 and 0 Hz the product is -0: adding +0 gives
  // +0, while adding -0 keeps -0. With ratio 0 and 220 Hz the product is +0, and adding -0 still
  // gives +0. 1e300 x 1e10 overflows to infinity.
  const Case cases[] = {
      {1.5, 220.0, 0.0, 0.0},       {1.5, 220.0, 0.0, -0.0},     {1.5, 220.0, 0.0, 0.25},
      {1.0, 0.1, 7.0, -3.0},        {0.0, 220.0, 0.0, 0.0},      {0.0, 220.0, 0.0, -0.0},
      {-1.0, 0.0, 0.0, 0.0},        {-1.0, 0.0, 0.0, -0.0},      {1.0, -1e-310, -192.0, 0.0},
      {1.0, -1e-310, -192.0, -0.0}, {1.0, 1e-310, -192.0, -0.0}, {1e300, 1e10, 0.0, 0.0},
      {1.0, INFINITY, 0.0, 0.0},    {3.0, 1e-300, 0.0, 1e-320}};
  for (const Case& k : cases) {
    Tuning64 t;
    const double got = t.frequency(std::vector<double>{k.hz, 0.0, k.fm},
                                   std::vector<double>{k.ratio, k.transpose, 0.0});
    const double expected = std::fma(k.ratio * k.hz, std::exp2(k.transpose / 12.0), k.fm);
    // Bits are compared because == takes +0 and -0 as equal.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
        << k.ratio << " x " << k.hz << " + " << k.fm;
  }
}

// A held source answers from the bounded frequency it kept; each step changes one tuning
// operand and the phase must step as the frequency computed afresh gives it. A checkpoint
// copy from a source at another rate carries that source's frequency along.
TEST(Fm64Source, HeldTuningFollowsEachChangeAsAFreshOneDoes) {
  struct Step {
    const char* what;
    std::array<double, 3> in;  // frequency, transpose, linear FM
    std::array<double, 3> p;   // ratio, transpose, fine tune
  } steps[] = {
      {"first", {220.0, 0.0, 0.0}, {1.0, 0.0, 0.0}},
      {"held", {220.0, 0.0, 0.0}, {1.0, 0.0, 0.0}},
      {"the frequency", {330.0, 0.0, 0.0}, {1.0, 0.0, 0.0}},
      {"the transpose input", {330.0, 3.0, 0.0}, {1.0, 0.0, 0.0}},
      {"the linear FM", {330.0, 3.0, 12.5}, {1.0, 0.0, 0.0}},
      {"the ratio", {330.0, 3.0, 12.5}, {2.0, 0.0, 0.0}},
      {"the transpose", {330.0, 3.0, 12.5}, {2.0, -5.0, 0.0}},
      {"the fine tune", {330.0, 3.0, 12.5}, {2.0, -5.0, 40.0}},
      {"a frequency beyond the bound", {30000.0, 0.0, 0.0}, {1.0, 0.0, 0.0}},
      {"a NaN frequency", {NAN, 0.0, 0.0}, {1.0, 0.0, 0.0}},
  };
  // Computes the expected phase step with a new Tuning64, so no cached value can leak into it. A
  // result that is not finite becomes 440 Hz before the clamp, which would otherwise let a NaN
  // through. At 44100 Hz the bound is 19845 Hz, so 30000 Hz steps by 0.45 of a cycle.
  const auto step_of = [](const Step& k, double rate) {
    Tuning64 fresh;
    double f = fresh.frequency(std::vector<double>(k.in.begin(), k.in.end()),
                               std::vector<double>(k.p.begin(), k.p.end()));
    if (!std::isfinite(f)) f = 440.0;
    return std::clamp(f, -0.45 * rate, 0.45 * rate) / rate;
  };
  const auto frame = [](Fm64Source& s, const Step& k) {
    s.process_frame(std::vector<double>{k.in[0], k.in[1], k.in[2], 0.0},
                    std::vector<double>{k.p[0], k.p[1], k.p[2], 1.0, 0.0});
  };
  Fm64Source held(44100.0f, 0.0, 0, nullptr);
  for (const Step& k : steps) {
    SCOPED_TRACE(k.what);
    // The first frame takes in the change, and the second must give the same step from what was
    // held.
    for (int n = 0; n < 2; ++n) {
      const double before = held.phase();
      frame(held, k);
      double want = before + step_of(k, 44100.0);
      // One wrap is enough: no step is negative or larger than 0.45.
      if (want >= 1.0) want -= 1.0;
      EXPECT_EQ(std::bit_cast<std::uint64_t>(held.phase()), std::bit_cast<std::uint64_t>(want));
    }
  }
  // Row 8 is the frequency beyond the bound, where the limit depends on the rate: 21600 Hz at
  // 48000 and 19845 Hz at 44100.
  const Step beyond = steps[8];
  Fm64Source source(48000.0f, 0.0, 0, nullptr);
  frame(source, beyond);
  frame(held, beyond);
  // After the copy both sources must step alike. The copied 21600 Hz over 48000 is 0.45 of a
  // cycle; a step of 21600 / 44100, about 0.49, would fail the comparison below.
  held.copy_from_checkpoint(source);
  frame(held, beyond);
  frame(source, beyond);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(held.phase()),
            std::bit_cast<std::uint64_t>(source.phase()));
  // Rules out a match between two phases that are merely zero.
  EXPECT_NE(held.phase(), 0.0);
}

// The plain law's phase steps by f / rate of each frame's bounded frequency, whether the
// frequency is held or moves, and a checkpoint copy continues with the copied step.
TEST(Fm64Source, PlainLawStepsByEachFramesFrequency) {
  const double frequencies[] = {440.0, 440.0, 441.0,    441.0, -30.0, 30000.0,
                                440.0, NAN,   -30000.0, 0.0,   0.0,   440.0};
  Fm64Source s(44100.0f, 0.0, 0, nullptr);
  double phase = 0.0;
  for (std::size_t n = 0; n < std::size(frequencies); ++n) {
    const double hz = frequencies[n];
    s.process_frame(inputs(hz), parameters());
    const double bound = 0.45 * 44100.0;
    const double bounded = std::isnan(hz) ? 440.0 : std::clamp(hz, -bound, bound);
    // The division comes first and the sum is rounded once per frame. The check below is exact, so
    // a change in how the source rounds its step shows up here.
    phase += bounded / 44100.0;
    if (phase >= 1.0) phase -= 1.0;
    if (phase < 0.0) phase += 1.0;
    EXPECT_EQ(s.phase(), phase) << n;
  }
  Fm64Source copy(44100.0f, 0.0, 0, nullptr);
  // Gives the copy a held frequency of its own, 100 Hz, which the checkpoint must replace.
  copy.process_frame(inputs(100.0), parameters());
  copy.copy_from_checkpoint(s);
  s.process_frame(inputs(440.0), parameters());
  copy.process_frame(inputs(440.0), parameters());
  EXPECT_EQ(copy.phase(), s.phase());
}

// 12000 Hz at 48000 is a quarter cycle per frame, so four frames read the sine at 0, 90, 180 and
// 270 degrees. The phase modulation of 0.3 with index 1 adds 0.3 radians to each reading, and
// level 2 doubles the output. If the phase moved before it was read, the first value would already
// be the second one.
TEST(Fm64Source, PlainLawSamplesThePhaseBeforeItAdvances) {
  Fm64Source s(48000.0f, 0.0, 0, nullptr);
  const double pm = 0.3;
  const double expected[] = {std::sin(pm), std::sin(pm + kPi / 2), std::sin(pm + kPi),
                             std::sin(pm + 3 * kPi / 2)};
  for (double e : expected) {
    EXPECT_NEAR(s.process_frame(inputs(12000.0, 0, 0, pm), parameters(0, 2.0, 1.0)), 2.0 * e,
                1e-15);
  }
  // A quarter is exact in binary, so four steps wrap to exactly zero.
  EXPECT_EQ(s.phase(), 0.0);
}

TEST(Fm64Source, FrequencyIsBoundedAndMayRunBackwards) {
  Fm64Source up(48000.0f, 0.0, 0, nullptr);
  up.process_frame(inputs(30000.0), parameters());
  EXPECT_EQ(up.phase(), 21600.0 / 48000.0);
  Fm64Source down(48000.0f, 0.0, 0, nullptr);
  // Linear FM alone takes 0 Hz down to -30000, which is bounded to -21600. The phase goes to -0.45
  // and wraps to 0.55.
  down.process_frame(inputs(0.0, 0.0, -30000.0), parameters());
  EXPECT_EQ(down.phase(), 1.0 - 21600.0 / 48000.0);
  Fm64Source nan(48000.0f, 0.0, 0, nullptr);
  nan.process_frame(inputs(std::numeric_limits<double>::quiet_NaN()), parameters());
  EXPECT_EQ(nan.phase(), 440.0 / 48000.0);
}

TEST(Fm64Source, StartPhasesAndRates) {
  struct Case {
    double start, phase;
  };
  // A start phase is reduced to its fraction in [0, 1), so -0.25 becomes 0.75 and 1.0 becomes 0.
  // NaN and infinity start at 0.
  const Case cases[] = {{-0.25, 0.75}, {1.25, 0.25}, {1.0, 0.0}, {NAN, 0.0}, {INFINITY, 0.0}};
  for (const Case& k : cases) EXPECT_EQ(Fm64Source(48000.0f, k.start, 0, nullptr).phase(), k.phase);
  // A NaN rate falls back to 48000 Hz, and a rate that is too high is capped at 1536000 Hz.
  EXPECT_EQ(Fm64Source(NAN, 0.0, 0, nullptr).sample_rate(), 48000.0f);
  EXPECT_EQ(Fm64Source(2e6f, 0.0, 0, nullptr).sample_rate(), 1536000.0f);
}

// Law 1 renders through the shared plan, and each source holds one reference to it. The twin runs
// 64 frames ahead before the copy, so the live source can only match it afterwards if the copy
// brings over all the state that shapes later output.
TEST(Fm64Source, NativeLawRendersThroughTheRuntimeAndCopiesItsState) {
  const dsp::SharedBacking<SourcePlan> plan(std::nullopt,
                                            SourcePlan::assemble(base::cpu_features()));
  Fm64Source live(48000.0f, 0.25, 1, &plan);
  EXPECT_EQ(plan.strong_count(), 2u);
  Fm64Source twin(48000.0f, 0.25, 1, &plan);
  std::vector<double> a, b;
  for (int i = 0; i < 64; ++i) a.push_back(twin.process_frame(inputs(440.0), parameters()));
  live.copy_from_checkpoint(twin);
  for (int i = 0; i < 64; ++i) {
    EXPECT_EQ(live.process_frame(inputs(440.0), parameters()),
              twin.process_frame(inputs(440.0), parameters()));
  }
  // One reference for the plan itself, one for live and one for twin: the checkpoint copy leaves
  // no extra one behind.
  EXPECT_EQ(plan.strong_count(), 3u);
  double peak = 0.0;
  for (double v : a) peak = std::max(peak, std::fabs(v));
  // Equal outputs would also come from two silent sources, so the twin must have been heard.
  EXPECT_GT(peak, 0.5);

  // The vectors are built before the counter starts, so only process_frame is measured. The
  // frequency changes on each frame to include the retuning path.
  std::vector<double> in = inputs(440.0);
  const std::vector<double> p = parameters();
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 256; ++i) {
    in[0] = 440.0 + i;
    live.process_frame(in, p);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

// Law 1 without a plan, law 2, a copy from law 1 into law 0, and a frame with three inputs instead
// of four each end the process. Each statement runs in a child process, and its error output must
// match the given text.
TEST(Fm64SourceDeath, BrokenConstructionsAbort) {
  EXPECT_DEATH(Fm64Source(48000.0f, 0.0, 1, nullptr), "prepared native FM reconstruction plan");
  EXPECT_DEATH(Fm64Source(48000.0f, 0.0, 2, nullptr), "native FM does not grant Moment20");
  const dsp::SharedBacking<SourcePlan> plan(std::nullopt,
                                            SourcePlan::assemble(base::cpu_features()));
  EXPECT_DEATH(
      {
        Fm64Source a(48000.0f, 0.0, 0, nullptr);
        a.copy_from_checkpoint(Fm64Source(48000.0f, 0.0, 1, &plan));
      },
      "checkpoint program binds native FM source law");
  EXPECT_DEATH(
      {
        Fm64Source a(48000.0f, 0.0, 0, nullptr);
        a.process_frame(std::vector<double>(3, 0.0), parameters());
      },
      "index out of range");
}

}  // namespace
}  // namespace synth
