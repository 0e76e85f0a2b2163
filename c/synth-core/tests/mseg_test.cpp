/*
 * Steps a multi-segment envelope sample by sample and checks its values, its timing and its state
 * changes. Each tick takes gate, trigger, hold and reset flags and returns a frame with the value,
 * the phase and the events of that sample; the engine keeps the segment index and the elapsed
 * count between ticks. Behaviour tests run on the float and the double engine, while separate
 * tests cover the curve formula, checkpoint copies and the rounding of scaled double-double
 * numbers. Changes of controls or segments act on the running envelope, so the order of ticks and
 * setters matters.
 */
#include "synth/mseg.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "synth/scaled_double_double.h"

namespace synth {
namespace {

constexpr MsegFlags kGateHigh{MsegFlags::kGate};
// A tick with this value right after a gated one is a falling gate.
constexpr MsegFlags kLow{0};

// Both widths run every behaviour test.
template <typename Engine>
class MsegBehaviour : public testing::Test {};
using Engines = testing::Types<MsegEngine, MsegEngine64>;
TYPED_TEST_SUITE(MsegBehaviour, Engines);

// A segment is a duration in milliseconds, a target and a curve, where curve 0 is a straight line.
// The gate release flag comes last here but second in the constructor.
template <typename Engine>
Engine make(float rate, std::vector<typename Engine::Segment> segments,
            typename Engine::Controls controls = {}, bool gate_release = false) {
  return Engine(rate, gate_release, segments, controls);
}

TYPED_TEST(MsegBehaviour, HundredMillisecondsLastFourThousandEightHundredSamples) {
  using T = decltype(TypeParam::Segment::target);
  auto engine = make<TypeParam>(48000.0f, {{T(100), T(1), T(0)}, {T(100), T(0), T(0)}});
  // The first tick already counts as sample 1, so after n ticks the value stands at n / 4800 of
  // the way.
  MsegFrame frame = engine.tick(kGateHigh);
  EXPECT_EQ(engine.length(), 4800u);
  for (int i = 1; i < 2400; ++i) frame = engine.tick(kGateHigh);
  EXPECT_NEAR(frame.value, 0.5, 1e-12);
  EXPECT_EQ(frame.phase, 0.5);
  // This brings the total to 4799 ticks, one short of the end. The next tick lands exactly on the
  // target and already reports segment 1.
  for (int i = 2400; i < 4799; ++i) frame = engine.tick(kGateHigh);
  EXPECT_FALSE(frame.segment_end);
  EXPECT_EQ(frame.segment, 0);
  frame = engine.tick(kGateHigh);
  EXPECT_TRUE(frame.segment_end);
  EXPECT_EQ(frame.value, 1.0);
  EXPECT_EQ(frame.segment, 1);
}

TYPED_TEST(MsegBehaviour, ZeroDurationReachesItsTargetOnEntry) {
  using T = decltype(TypeParam::Segment::target);
  auto engine = make<TypeParam>(48000.0f, {{T(0), T(0.75), T(0)}, {T(100), T(0), T(0)}});
  const MsegFrame frame = engine.tick(kGateHigh);
  EXPECT_TRUE(frame.segment_end);
  EXPECT_TRUE(frame.in_segment);
  EXPECT_EQ(frame.segment, 1);
  // The zero-length segment uses no sample, so the same tick also plays the first sample of
  // segment 1.
  EXPECT_EQ(engine.elapsed(), 1u);
  // The zero-length segment's target is the next segment's start.
  const MsegFrame next = engine.tick(kGateHigh);
  EXPECT_LT(next.value, static_cast<double>(T(0.75)));
  // Two of 4800 samples down from 0.75 give 0.7496875.
  EXPECT_GT(next.value, 0.74);
}

TYPED_TEST(MsegBehaviour, ZeroTimeLoopBlocksAndAPositiveDurationResumes) {
  using T = decltype(TypeParam::Segment::target);
  typename TypeParam::Controls controls;
  controls.loop_first = 0;
  controls.loop_last = 1;
  controls.loop_mode = 2;
  // Neither looped segment takes time, so running through them within one tick would never end.
  // The engine reports a blocked loop and stays active instead.
  auto engine = make<TypeParam>(8000.0f, {{T(0), T(1), T(0)}, {T(0), T(-1), T(0)}}, controls);
  MsegFrame frame = engine.tick(kGateHigh);
  EXPECT_TRUE(frame.blocked_loop);
  EXPECT_TRUE(frame.active);
  EXPECT_EQ(frame.phase, 0.0);
  // Still blocked on later samples and after a falling gate when looping always.
  EXPECT_TRUE(engine.tick(kGateHigh).blocked_loop);
  EXPECT_TRUE(engine.tick(kLow).blocked_loop);
  // One millisecond at 8000 Hz is 8 samples, so the loop now takes time and the next tick can
  // leave the blocked state, even with the gate low.
  EXPECT_TRUE(engine.set_segment(1, {T(1), T(-1), T(0)}));
  frame = engine.tick(kLow);
  EXPECT_FALSE(frame.blocked_loop);
  EXPECT_EQ(engine.state(), MsegState::Running);
  // Only indices 0 and 1 exist, so the change is refused.
  EXPECT_FALSE(engine.set_segment(2, {T(1), T(0), T(0)}));
}

TYPED_TEST(MsegBehaviour, DoublingTheTimeScaleHalfwayStretchesTheSegment) {
  using T = decltype(TypeParam::Segment::target);
  // 12.5 ms at 8000 Hz is 100 samples.
  auto engine = make<TypeParam>(8000.0f, {{T(12.5), T(1), T(0)}, {T(100), T(0), T(0)}});
  int samples = 0;
  MsegFrame frame;
  for (; samples < 50; ++samples) frame = engine.tick(kGateHigh);
  const double halfway = frame.value;
  typename TypeParam::Controls controls = engine.controls();
  controls.time_scale = T(2);
  // The 50 samples already played still count and the value does not jump, so the second half of
  // the rise is spread over the 150 samples left.
  engine.set_controls(controls);
  EXPECT_EQ(engine.length(), 200u);
  do {
    frame = engine.tick(kGateHigh);
    ++samples;
    if (samples == 51) {
      // The first sample after the change moves by 0.5 / 150, about 0.0033, where the old rate was
      // 0.01.
      EXPECT_NEAR(frame.value, halfway + (1.0 - halfway) / 150.0, 1e-9);
    }
  } while (!frame.segment_end);
  EXPECT_EQ(samples, 200);
  EXPECT_EQ(frame.value, 1.0);
}

TYPED_TEST(MsegBehaviour, HoldReleaseLoopAndRestartRules) {
  using T = decltype(TypeParam::Segment::target);
  // Each segment lasts 8 samples at 8000 Hz, and the counts below build on that.
  const std::vector<typename TypeParam::Segment> segments = {
      {T(1), T(0.25), T(0)}, {T(1), T(0.5), T(0)}, {T(1), T(0.75), T(0)}, {T(1), T(1), T(0)}};
  const auto run = [](TypeParam& e, MsegFlags flags, int n) {
    MsegFrame f;
    for (int i = 0; i < n; ++i) f = e.tick(flags);
    return f;
  };
  {  // Hold after segment 1 while the gate is high; a falling gate continues with 2.
    typename TypeParam::Controls c;
    c.hold_enabled = true;
    c.hold_segment = 1;
    auto e = make<TypeParam>(8000.0f, segments, c);
    // Segments 0 and 1 end after 16 samples; the other ticks must not move the value from the
    // target of segment 1.
    MsegFrame f = run(e, kGateHigh, 100);
    EXPECT_EQ(e.state(), MsegState::Holding);
    EXPECT_EQ(f.value, 0.5);
    EXPECT_EQ(f.phase, 1.0);
    f = e.tick(kLow);
    EXPECT_EQ(f.segment, 2);
    EXPECT_EQ(e.state(), MsegState::Running);
  }
  {  // gate_release: the fall jumps to the release segment; the count completes.
    typename TypeParam::Controls c;
    c.release_segment = 3;
    auto e = make<TypeParam>(8000.0f, segments, c, true);
    // Three of 8 samples have played, so the jump must cut a running segment short.
    run(e, kGateHigh, 3);
    EXPECT_EQ(e.tick(kLow).segment, 3);
    c.release_segment = 4;
    auto done = make<TypeParam>(8000.0f, segments, c, true);
    run(done, kGateHigh, 3);
    EXPECT_TRUE(done.tick(kLow).complete);
  }
  {  // Looping while the gate is high stops when it falls; always keeps looping.
    typename TypeParam::Controls c;
    c.loop_first = 0;
    c.loop_last = 1;
    c.loop_mode = 1;
    auto e = make<TypeParam>(8000.0f, segments, c);
    int cycles = 0;
    for (int i = 0; i < 80; ++i) cycles += e.tick(kGateHigh).cycle;
    EXPECT_EQ(cycles, 5);  // 16 samples per cycle of two 8-sample segments
    // After the gate falls at most four 8-sample segments are left to play, so 80 ticks are enough
    // to reach the end.
    for (int i = 0; i < 80; ++i) cycles += e.tick(kLow).cycle;
    EXPECT_EQ(cycles, 5);
    EXPECT_EQ(e.state(), MsegState::Complete);
    c.loop_mode = 2;
    auto always = make<TypeParam>(8000.0f, segments, c);
    // One gated tick starts the envelope. With the 160 low ticks that makes 161 samples, which
    // contain ten full cycles of 16.
    always.tick(kGateHigh);
    cycles = 0;
    for (int i = 0; i < 160; ++i) cycles += always.tick(kLow).cycle;
    EXPECT_EQ(cycles, 10);
  }
  {  // A trigger restarts with the gate low; restart from the current value.
    typename TypeParam::Controls c;
    c.restart_from_initial = false;
    c.initial_value = T(-1);
    auto e = make<TypeParam>(8000.0f, segments, c);
    // After 12 samples the envelope is halfway through segment 1, at 0.375, well away from the
    // initial value of -1.
    run(e, kGateHigh, 12);
    const double before = e.value();
    run(e, kLow, 1);
    const double here = e.value();
    EXPECT_NE(before, -1.0);
    const MsegFrame f = e.tick(MsegFlags{MsegFlags::kTrigger});
    EXPECT_EQ(f.segment, 0);
    // The restart covers one eighth of the way from the current value to 0.25. A start from -1
    // would give -0.84375 here.
    EXPECT_NEAR(f.value, here + (0.25 - here) / 8.0, 1e-6);
  }
  {  // Hold freezes time; a reset during the freeze still acts.
    auto e = make<TypeParam>(8000.0f, segments);
    run(e, kGateHigh, 3);
    const double frozen = e.value();
    // The gate stays high during the freeze, so only the hold flag stops the elapsed count at 3.
    const MsegFrame f = run(e, MsegFlags{MsegFlags::kGate | MsegFlags::kHold}, 10);
    EXPECT_EQ(f.value, frozen);
    EXPECT_EQ(e.elapsed(), 3u);
    const MsegFrame r = e.tick(MsegFlags{MsegFlags::kGate | MsegFlags::kHold | MsegFlags::kReset});
    EXPECT_EQ(r.value, 0.0);
    // The gate is still high after the reset, but without a new rise the envelope stays idle.
    EXPECT_EQ(e.state(), MsegState::Idle);
    EXPECT_FALSE(r.active);
  }
}

TYPED_TEST(MsegBehaviour, ControlsAreSanitized) {
  using T = decltype(TypeParam::Segment::target);
  const T nan = std::numeric_limits<T>::quiet_NaN();
  typename TypeParam::Controls c;
  c.initial_value = T(5e6);
  c.time_scale = nan;
  c.loop_first = 9;
  c.loop_last = 200;
  c.release_segment = 200;
  c.hold_enabled = true;
  c.hold_segment = 2;
  auto e = make<TypeParam>(nan, {{nan, T(-5e6), T(100)}, {T(1e9), nan, nan}}, c);
  EXPECT_EQ(e.value(), 1000000.0);
  EXPECT_EQ(e.controls().time_scale, T(1));
  // Loop indices are limited to the last segment, 1. The release index may equal the count, 2,
  // because that value means completion.
  EXPECT_EQ(e.controls().loop_first, 1);
  EXPECT_EQ(e.controls().loop_last, 1);
  EXPECT_EQ(e.controls().release_segment, 2);
  // Segment 2 does not exist, so the hold is switched off instead of being moved to another
  // segment.
  EXPECT_FALSE(e.controls().hold_enabled);
  e.tick(kGateHigh);
  EXPECT_EQ(e.length(), 4800u);  // NaN duration plays 100 ms at the 48000 Hz fallback rate
  c.time_scale = T(0);
  e.set_controls(c);
  // Zero is raised to the smallest scale. The double limit is the exact value of the float 0.001f,
  // so both widths share one limit.
  EXPECT_EQ(e.controls().time_scale,
            (std::is_same_v<T, float> ? T(0.001f) : T(0.0010000000474974513)));
}

TEST(MsegCurve, FollowsTheClosedFormInBothWidths) {
  // The curves near zero matter because numerator and denominator both become tiny there and a
  // plain exp(k) - 1 would lose digits.
  for (double k : {-8.0, -1.0, -0.003, 0.001, 0.5, 8.0}) {
    SCOPED_TRACE(k);
    const std::uint64_t steps = 240;  // 30 ms at 8000 Hz
    MsegEngine narrow(8000.0f, false,
                      std::vector<MsegSegment>{{30.0f, 1.0f, static_cast<float>(k)}}, {});
    MsegEngine64 wide(
        8000.0f, false,
        std::vector<MsegSegment64>{{30.0, 1.0, static_cast<double>(static_cast<float>(k))}}, {});
    // The float engine can only hold the rounded curve, so the double engine and the formula use
    // that same rounded number.
    const double kk = static_cast<double>(static_cast<float>(k));
    for (std::uint64_t n = 1; n < steps; ++n) {
      // For k = 0.5 at n = 120 this is expm1(0.25) / expm1(0.5), about 0.4378, below the straight
      // line's 0.5. The loop stops before the last sample.
      const double expected = std::expm1(kk * double(n) / double(steps)) / std::expm1(kk);
      const double a = narrow.tick(kGateHigh).value;
      const double b = wide.tick(kGateHigh).value;
      EXPECT_NEAR(a, expected, 1e-10) << n;
      EXPECT_NEAR(b, expected, 1e-15) << n;
    }
  }
}

TEST(MsegCurve, BinaryDoubleEngineKeepsSubnormalTargetsExact) {
  // From 0 to the smallest normal over two steps: the midpoint is a subnormal.
  const double target = std::numeric_limits<double>::min();
  // A quarter of a millisecond at 8000 Hz is two samples. Half the smallest normal is exactly
  // representable as a subnormal, so equality is required.
  MsegEngine64 e(8000.0f, false, std::vector<MsegSegment64>{{0.25, target, 0.0}}, {});
  EXPECT_EQ(e.tick(kGateHigh).value, target / 2);
  EXPECT_EQ(e.tick(kGateHigh).value, target);
}

TEST(MsegCheckpoint, CopiesStateAndRefusesAnotherCount) {
  MsegEngine a(8000.0f, false, std::vector<MsegSegment>{{10.0f, 1.0f, 0.0f}}, {});
  MsegEngine b(8000.0f, false, std::vector<MsegSegment>{{20.0f, -1.0f, 0.0f}}, {});
  for (int i = 0; i < 7; ++i) a.tick(kGateHigh);
  b.copy_from_checkpoint(a);
  // The eighth of 80 samples gives 0.1 from both engines. The former target of b, -1, could not
  // give that, so the copy carries more than the position.
  EXPECT_EQ(b.tick(kGateHigh).value, a.tick(kGateHigh).value);
  MsegEngine c(8000.0f, false, std::vector<MsegSegment>{{10.0f, 1.0f, 0.0f}, {10.0f, 1.0f, 0.0f}},
               {});
  // A different segment count ends the process with this message, so the call is expected to die
  // in a child process.
  EXPECT_DEATH(c.copy_from_checkpoint(a), "another segment count");
}

TEST(ScaledRounding, HalfwaySubnormalsFollowTheTieMode) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  struct Case {
    double units;  // multiples of the smallest subnormal, scaled
    // Applies only to exact ties: 0 rounds to the even neighbour, 1 upwards and -1 downwards.
    // Upwards means towards positive infinity, so -2.5 becomes -2.
    int tie;
    double expected_units;
  };
  const Case cases[] = {
      {2.5, 0, 2},   {2.5, 1, 3},    {2.5, -1, 2}, {3.5, 0, 4},   {-2.5, 0, -2},
      {-2.5, 1, -2}, {-2.5, -1, -3}, {2.25, 1, 2}, {2.75, -1, 3}, {0.25, 0, 0},
  };
  for (const Case& c : cases) {
    // Scaled numbers are 2^512 times the result, so the smallest subnormal, 2^-1074, appears as
    // 2^-562.
    const double scaled = c.units * 0x1p-562;
    EXPECT_EQ(round_scaled_to_subnormal(scaled, 0.0, c.tie), c.expected_units * tiny)
        << c.units << " tie " << c.tie;
  }
  // The low part decides a case the high part alone would call a tie.
  EXPECT_EQ(round_scaled_to_subnormal(2.5 * 0x1p-562, 0x1p-700, 0), 3 * tiny);
  // The sum lies just below 2.5 units, so the nearest result is 2 although ties would go up.
  EXPECT_EQ(round_scaled_to_subnormal(2.5 * 0x1p-562, -0x1p-700, 1), 2 * tiny);
  // A small negative number rounds to zero but must keep its sign.
  EXPECT_TRUE(std::signbit(round_scaled_to_subnormal(-0.25 * 0x1p-562, 0.0, 0)));
  // Normal results are the rounded sum unscaled; ties there follow the mode too.
  EXPECT_EQ(double_double_to_binary64(3.0 * 0x1p512, 0.0), 3.0);
  // The low part is exactly half the spacing above 1, a tie: mode 0 keeps the even 1, and mode 1
  // takes the next number up before the scale is removed.
  EXPECT_EQ(double_double_to_binary64(1.0, 0x1p-53), 0x1p-512);
  EXPECT_EQ(double_double_to_binary64(1.0, 0x1p-53, 1), (1.0 + 0x1p-52) * 0x1p-512);
  // Without a mode the member function rounds ties to even, so 2.5 units become 2.
  EXPECT_EQ((ScaledDoubleDouble{2.5 * 0x1p-562, 0.0}.round_to_binary64()), 2 * tiny);
}

}  // namespace
}  // namespace synth
