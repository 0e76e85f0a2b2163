/*
 * Tests the oscillator at two levels. CompensatedOscillator turns a pitch and a sample rate into a
 * rate, an edge width and a leak; OscillatorState produces whole frames under each clock law from
 * a note array and a parameter array. A state is built by make() and advances by one frame per
 * process_frame() call, so tests that compare two states must step both equally. Checkpoints,
 * restarts, allocation and aborts on broken input are covered as well.
 */
#include "synth/oscillator_node.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "testing/allocation_counter.h"

namespace synth {
namespace {

// frequency, transpose, linear FM, pulse width offset.
std::array<float, 4> note(float hz) {
  return {hz, 0.0f, 0.0f, 0.0f};
}
constexpr ClockLaw kLaws[] = {ClockLaw::Ordinary, ClockLaw::AccuratePhase,
                              ClockLaw::AccuratePhaseWideTuning, ClockLaw::WideOscillator};

// ratio, transpose, fine, level, pulse width.
std::array<float, 5> params(float level = 1.0f, float width = 0.5f) {
  return {1.0f, 0.0f, 0.0f, level, width};
}

TEST(CompensatedOscillatorFrequency, DerivesRateStepWidthAndLeak) {
  struct Case {
    double hz, rate;
  };
  // The upper limit is 0.45 of the sample rate, 21600 Hz here. Negative pitches become 0, while
  // NaN and infinity both fall back to 440.
  const Case cases[] = {{440, 440}, {NAN, 440}, {-5, 0}, {30000, 21600}, {INFINITY, 440}};
  for (const Case& k : cases) {
    CompensatedOscillator o;
    o.sample_rate = 48000.0;
    o.set_frequency(k.hz);
    EXPECT_EQ(o.rate, k.rate) << k.hz;
    EXPECT_EQ(o.blep_width, k.rate / 48000.0);
    // The leak is a quarter of the edge width but not below 1 / (0.15 * sample rate). At 440 Hz
    // the first term wins, 0.00229 against 0.000139; below about 26.7 Hz the floor takes over, so
    // a rate of 0 still leaks.
    EXPECT_EQ(o.leak, std::max(k.rate / 48000.0 * 0.25, 1.0 / (48000.0 * 0.15)));
  }
}

// One oscillator taken through held and changing pitches and sample rates, with its
// derived fields overwritten in between, derives them from each call's own values.
TEST(CompensatedOscillatorFrequency, EveryCallDerivesFromItsOwnRateAndSampleRate) {
  struct Step {
    double sample_rate, hz;
  };
  // Repeated steps matter as much as changing ones: the second 48000/440 step finds the derived
  // fields overwritten and still has to restore them. The 10 Hz steps land on the leak's floor.
  const Step steps[] = {{48000, 440}, {48000, 440}, {48000, 441},  {44100, 441},  {44100, 441},
                        {48000, 441}, {48000, NAN}, {48000, 440},  {8000, 30000}, {8000, 3600},
                        {96000, 10},  {96000, 10},  {96000, -0.0}, {96000, 0.0},  {48000, 440}};
  CompensatedOscillator o;
  for (std::size_t n = 0; n < std::size(steps); ++n) {
    const Step& k = steps[n];
    o.sample_rate = k.sample_rate;
    o.set_frequency(k.hz);
    // The cap is worked out in float precision, and the expected value has to round the same way
    // for exact equality.
    const double limit = static_cast<float>(static_cast<float>(k.sample_rate) * 0.45f);
    // NaN is tested first because max(0.0, NaN) returns 0 here, not 440. An infinite pitch would
    // need its own case too, since this formula would give it the cap. The argument order also
    // turns -0.0 into +0.0.
    const double rate = std::isnan(k.hz) ? 440.0 : std::min(limit, std::max(0.0, k.hz));
    EXPECT_EQ(o.rate, rate) << n;
    EXPECT_EQ(o.blep_width, rate / k.sample_rate) << n;
    EXPECT_EQ(o.leak, std::max(rate / k.sample_rate * 0.25, 1.0 / (k.sample_rate * 0.15))) << n;
    // A width or leak of -1 cannot come from a valid call, so an update that skips its work is
    // caught at the next step.
    o.blep_width = -1.0;
    o.leak = -1.0;
  }
}

TEST(OscillatorState, EveryLawPlaysTheSineOfItsPhase) {
  for (const ClockLaw law : kLaws) {
    OscillatorState s = OscillatorState::make(48000.0f, 0, 0.0, law);
    // At 12 kHz each frame advances a quarter cycle, so at level 0.5 the outputs run 0, 0.5, 0,
    // -0.5 and repeat. The first value is 0, which shows that a frame is output before the phase
    // advances.
    for (int k = 0; k < 8; ++k) {
      EXPECT_NEAR(s.process_frame(note(12000.0f), params(0.5f)),
                  0.5 * std::sin(2.0 * std::numbers::pi * k / 4), 1e-6)
          << std::to_underlying(law) << " " << k;
    }
  }
}

TEST(OscillatorState, RatesAndStartPhases) {
  for (const ClockLaw law : kLaws) {
    const OscillatorState nan_rate = OscillatorState::make(NAN, 1, 0.0, law);
    const OscillatorState fast = OscillatorState::make(2e6f, 1, 0.0, law);
    // The ordinary law keeps its state in compact with float fields and the others use kernel, so
    // the checks must read the member that belongs to the law.
    if (law == ClockLaw::Ordinary) {
      EXPECT_EQ(nan_rate.compact.sample_rate, 48000.0f);
      EXPECT_EQ(fast.compact.sample_rate, 1536000.0f);
      // Start phases wrap into one cycle: -0.25 becomes 0.75 and 1.0 becomes 0.
      EXPECT_EQ(OscillatorState::make(48000.0f, 1, -0.25, law).compact.phase, 0.75f);
      EXPECT_EQ(OscillatorState::make(48000.0f, 1, 1.0, law).compact.phase, 0.0f);
    } else {
      EXPECT_EQ(nan_rate.kernel.sample_rate, 48000.0);
      EXPECT_EQ(fast.kernel.sample_rate, 1536000.0);
      EXPECT_EQ(CompensatedOscillator::position(
                    OscillatorState::make(48000.0f, 1, -0.25, law).kernel.phase, 0.0),
                0.75);
    }
  }
  // The accurate law keeps the binary64 start phase, the others start at its binary32 value.
  const double tenth = CompensatedOscillator::position(
      OscillatorState::make(48000.0f, 1, 0.1, ClockLaw::WideOscillator).kernel.phase, 0.0);
  const double narrowed = CompensatedOscillator::position(
      OscillatorState::make(48000.0f, 1, 0.1, ClockLaw::AccuratePhaseWideTuning).kernel.phase, 0.0);
  // 0.1 has different nearest values in double and float, about 1.5e-9 apart, so exact equality
  // shows which precision held the start phase.
  EXPECT_EQ(tenth, 0.1);
  EXPECT_EQ(narrowed, static_cast<double>(0.1f));
}

TEST(OscillatorState, TheTriangleStartsOnItsWave) {
  for (const ClockLaw law : kLaws) {
    // The triangle rises from -1 at phase 0 through 0 at phase 0.25. At 100 Hz it moves about
    // 0.008 per frame, well within the tolerance of 0.02.
    OscillatorState quarter = OscillatorState::make(48000.0f, 3, 0.25, law);
    OscillatorState zero = OscillatorState::make(48000.0f, 3, 0.0, law);
    EXPECT_NEAR(quarter.process_frame(note(100.0f), params()), 0.0, 0.02)
        << std::to_underlying(law);
    EXPECT_NEAR(zero.process_frame(note(100.0f), params()), -1.0, 0.02) << std::to_underlying(law);
  }
}

TEST(OscillatorState, PulseWidthIsSanitised) {
  struct Case {
    // The parameter and the note's offset are added and then held to 0.05..0.95: 0.9 + 0.2 gives
    // 0.95. A NaN parameter counts as 0.5.
    float parameter, offset, high_share;
  };
  const Case cases[] = {
      {0.25f, 0.0f, 0.25f}, {0.9f, 0.2f, 0.95f}, {0.0f, 0.0f, 0.05f}, {NAN, 0.0f, 0.5f}};
  for (const ClockLaw law : kLaws) {
    for (const Case& k : cases) {
      OscillatorState s = OscillatorState::make(48000.0f, 2, 0.0, law);
      std::array<float, 4> in = note(100.0f);
      in[3] = k.offset;
      int high = 0;
      // 4800 frames hold ten cycles of 480 frames, so counting positive outputs measures the high
      // share of the wave.
      for (int f = 0; f < 4800; ++f) high += s.process_frame(in, params(1.0f, k.parameter)) > 0.0f;
      // One frame per cycle sits on the rising edge at 0.
      EXPECT_NEAR(high / 4800.0, k.high_share, 0.003)
          << std::to_underlying(law) << " " << k.parameter;
    }
  }
}

TEST(OscillatorState, CheckpointsAndRestarts) {
  for (const ClockLaw law : kLaws) {
    OscillatorState twin = OscillatorState::make(48000.0f, 3, 0.0, law);
    // 333 frames at 220 Hz are about 1.5 cycles, so the checkpoint is taken in mid-wave and not at
    // a fresh start.
    for (int f = 0; f < 333; ++f) twin.process_frame(note(220.0f), params());
    OscillatorState live = OscillatorState::make(48000.0f, 3, 0.0, law);
    live.copy_from_checkpoint(twin);
    for (int f = 0; f < 333; ++f) {
      // Both states advance once per pass, so exact equality over 333 frames shows that the
      // checkpoint carried everything later frames depend on.
      ASSERT_EQ(live.process_frame(note(220.0f), params()),
                twin.process_frame(note(220.0f), params()));
    }
    OscillatorState fresh = OscillatorState::make(48000.0f, 3, 0.25, law);
    // After many frames, a restart has to give the same first frame as a new state at that phase,
    // up to rounding.
    live.restart(0.25);
    EXPECT_NEAR(live.process_frame(note(220.0f), params()),
                fresh.process_frame(note(220.0f), params()), 1e-6);
  }
}

TEST(OscillatorState, FramesAllocateNothing) {
  std::array<OscillatorState, 4> laws = {
      OscillatorState::make(48000.0f, 1, 0.0, ClockLaw::Ordinary),
      OscillatorState::make(48000.0f, 2, 0.0, ClockLaw::AccuratePhase),
      OscillatorState::make(48000.0f, 3, 0.0, ClockLaw::AccuratePhaseWideTuning),
      OscillatorState::make(48000.0f, 0, 0.0, ClockLaw::WideOscillator)};
  std::array<float, 4> in = note(220.0f);
  const std::array<float, 5> p = params();
  // Counting starts once the states and input arrays exist, so only the frames themselves are
  // measured.
  testing_support::AllocationCounter counter;
  for (int f = 0; f < 2048; ++f) {
    // The transpose changes every frame, so the pitch has to be derived anew instead of staying
    // constant.
    in[1] = static_cast<float>(f % 24);
    for (OscillatorState& s : laws) s.process_frame(in, p);
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST(OscillatorStateDeath, BrokenLayoutsAbort) {
  // A cast can produce a law that is not in kLaws; make() must abort and not pick a layout for it.
  EXPECT_DEATH(OscillatorState::make(48000.0f, 0, 0.0, static_cast<ClockLaw>(4)), "phase law");
  // Both of these laws keep their state in kernel, yet a checkpoint from one is still refused by
  // the other.
  EXPECT_DEATH(
      {
        OscillatorState a = OscillatorState::make(48000.0f, 0, 0.0, ClockLaw::AccuratePhase);
        a.copy_from_checkpoint(
            OscillatorState::make(48000.0f, 0, 0.0, ClockLaw::AccuratePhaseWideTuning));
      },
      "checkpoint oscillator phase law");
  // A frame reads five parameters, so a span of four has to abort at the index check.
  EXPECT_DEATH(
      {
        OscillatorState a = OscillatorState::make(48000.0f, 0, 0.0, ClockLaw::AccuratePhase);
        const std::vector<float> four(4, 1.0f);
        a.process_frame(note(1.0f), four);
      },
      "index out of range");
}

}  // namespace
}  // namespace synth
