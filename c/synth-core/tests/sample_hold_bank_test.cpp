/*
 * Feeds SampleHoldBank one frame at a time and checks each result exactly, or within 1e-6 where
 * float and double runs are compared. Single-lane scripts go through run_lane, while the other
 * tests fill the inputs by hand to reach per-lane clocks, resets, the enable flag and the binary64
 * path. A bank remembers held values and input levels between calls, so the order of frames within
 * a test is part of what it checks. The first frame loads reset values, which is why many scripts
 * begin with a low clock.
 */
#include "synth/sample_hold_bank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace synth {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Scripted frames for lane 0 driven by the common clock.
struct Frame {
  float clock;
  float signal;
  bool sampled;
  bool tracking;
  float held;
};

// One bank lives through the whole script, so clock levels and held values carry over from row to
// row. With a single lane the any_ flags must equal lane 0's own flags. The held column is
// compared with ==, so NaN can be used as a signal but not as an expected value.
void run_lane(const SampleHoldLaneParams& p, const std::vector<Frame>& frames) {
  SampleHoldBank bank;
  const SampleHoldLaneParams params[] = {p};
  int n = 0;
  for (const Frame& f : frames) {
    SampleHoldInputs<float> in;
    in.clock = {true, f.clock};
    in.signals[0] = f.signal;
    SampleHoldOutputs<float> out;
    bank.process_frame(params, in, 1, out);
    SCOPED_TRACE(n++);
    EXPECT_EQ(out.sampled[0], f.sampled);
    EXPECT_EQ(out.tracking[0], f.tracking);
    EXPECT_EQ(out.raw[0], f.held);
    EXPECT_EQ(out.any_sampled, f.sampled);
    EXPECT_EQ(out.any_tracking, f.tracking);
  }
}

// The width is split evenly around the 0.5 threshold: 0.5 + 0.5 = 1.0 to go high and 0.5 - 0.5 =
// 0.0 to go low. Reaching 1.0 counts as high, but the clock must drop below 0.0 to count as low.
TEST(SampleHoldBank, HysteresisMovesBothEdges) {
  SampleHoldLaneParams p;
  p.capture = 2;  // both edges
  p.hysteresis_width = 1.0f;
  p.reset_value = -1.0f;
  run_lane(p, {
                  {0.0f, 5.0f, false, false, -1.0f},
                  {0.9f, 6.0f, false, false, -1.0f},  // needs >= 1.0
                  {1.0f, 7.0f, true, false, 7.0f},
                  {0.0f, 8.0f, false, false, 7.0f},  // falling needs < 0.0
                  {-0.01f, 9.0f, true, false, 9.0f},
              });
}

// Modes 0, 1 and 2 capture on the rising, falling and both edges. Modes 3 and 4 follow the signal
// while the clock is high or low, so they sample on consecutive frames without an edge.
TEST(SampleHoldBank, CaptureModes) {
  const std::vector<float> clock{0.0f, 1.0f, 1.0f, 0.0f, 0.0f};
  struct Case {
    float mode;
    std::vector<bool> sampled;
    bool tracks;
  };
  const Case cases[] = {
      {0, {false, true, false, false, false}, false},
      {1, {false, false, false, true, false}, false},
      {2, {false, true, false, true, false}, false},
      {3, {false, true, true, false, false}, true},
      {4, {true, false, false, true, true}, true},
  };
  for (const Case& c : cases) {
    SampleHoldLaneParams p;
    p.capture = c.mode;
    std::vector<Frame> frames;
    float held = 0.0f;
    for (std::size_t i = 0; i < clock.size(); ++i) {
      const float signal = 10.0f + static_cast<float>(i);
      // The expected value is replayed from the sampled column: in mode 1 it stays 0 until frame
      // 3, then holds 13.
      if (c.sampled[i]) held = signal;
      frames.push_back({clock[i], signal, c.sampled[i], c.tracks && c.sampled[i], held});
    }
    SCOPED_TRACE(c.mode);
    run_lane(p, frames);
  }
}

// Tracking reports the clock state and sampled reports an accepted value, so a NaN clears only the
// second.
TEST(SampleHoldBank, NonFiniteSignalKeepsHeldWhileTracking) {
  SampleHoldLaneParams p;
  p.capture = 3;
  run_lane(p, {
                  {1.0f, 2.0f, true, true, 2.0f},
                  {1.0f, kNaN, false, true, 2.0f},
                  {1.0f, -3.0f, true, true, -3.0f},
              });
}

// A connected lane clock replaces the common one even when it is NaN or never moves, so the common
// clock's rising edges cannot reach lanes 0 and 1.
TEST(SampleHoldBank, ConnectedFaultyLaneClockOverridesTheCommonClock) {
  SampleHoldBank bank;
  SampleHoldOutputs<float> out;
  for (float common : {0.0f, 1.0f, 0.0f, 1.0f}) {
    SampleHoldInputs<float> in;
    in.clock = {true, common};
    in.clocks[0] = {true, kNaN};
    in.clocks[1] = {true, 0.0f};
    in.signals = {};
    in.signals[0] = in.signals[1] = in.signals[2] = 4.0f;
    bank.process_frame({}, in, 3, out);
    EXPECT_FALSE(out.sampled[0]);
    EXPECT_FALSE(out.sampled[1]);
  }
  EXPECT_EQ(out.raw[0], 0.0f);
  EXPECT_EQ(out.raw[2], 4.0f);  // the unwired lane follows the common clock
}

TEST(SampleHoldBank, ResetsLoadAndBlockCapture) {
  SampleHoldLaneParams params[2];
  params[0].reset_value = 2e6f;  // clamped when loaded
  params[1].reset_value = -3.0f;
  SampleHoldBank bank;
  SampleHoldOutputs<float> out;
  SampleHoldInputs<float> in;
  in.clock = {true, 0.0f};
  in.signals[0] = in.signals[1] = 9.0f;
  bank.process_frame(params, in, 2, out);  // first frame loads
  EXPECT_EQ(out.raw[0], 1e6f);
  EXPECT_EQ(out.raw[1], -3.0f);
  in.clock.value = 1.0f;
  bank.process_frame(params, in, 2, out);
  EXPECT_EQ(out.raw[1], 9.0f);
  // A common reset edge together with a clock edge: the reset wins.
  in.clock.value = 0.0f;
  bank.process_frame(params, in, 2, out);
  in.clock.value = 1.0f;
  in.reset = {true, 0.5f};
  bank.process_frame(params, in, 2, out);
  EXPECT_EQ(out.raw[1], -3.0f);
  EXPECT_FALSE(out.sampled[1]);
  // A lane reset touches only its lane; a held reset does not load again.
  in.signals[0] = in.signals[1] = 5.0f;
  // The common reset is still at 0.5 here. Lowering the clock arms a new rising edge, and lane 1
  // then captures 5 because a reset loads on its own edge only. Lane 0 sees a fresh lane reset and
  // reloads.
  in.clock.value = 0.0f;
  bank.process_frame(params, in, 2, out);
  in.clock.value = 1.0f;
  in.resets[0] = {true, 1.0f};
  bank.process_frame(params, in, 2, out);
  EXPECT_EQ(out.raw[0], 1e6f);
  EXPECT_EQ(out.raw[1], 5.0f);
}

TEST(SampleHoldBank, DisabledFramesConsumeEdges) {
  SampleHoldBank bank;
  SampleHoldOutputs<float> out;
  SampleHoldInputs<float> in;
  in.signals[0] = 1.0f;
  in.clock = {true, 0.0f};
  bank.process_frame({}, in, 1, out);
  in.enable = false;
  in.clock.value = 1.0f;
  bank.process_frame({}, in, 1, out);
  EXPECT_FALSE(out.sampled[0]);
  in.enable = true;
  bank.process_frame({}, in, 1, out);  // still high: the edge was used up
  EXPECT_FALSE(out.sampled[0]);
  EXPECT_EQ(out.raw[0], 0.0f);
}

// The value output is raw * gain + offset with the gain limited to 16 either way. Lane 0 would
// reach 1.6e7 and stops at 1e6, and lane 2 gives 2 * -16 = -32.
TEST(SampleHoldBank, ValueOutputIsMappedAndSaturates) {
  SampleHoldLaneParams params[3];
  params[0].gain = 16.0f;
  params[0].reset_value = 1e6f;
  params[1].gain = kNaN;  // -> 1
  params[1].offset = 0.5f;
  params[1].reset_value = 2.0f;
  params[2].gain = -100.0f;  // -> -16
  params[2].reset_value = 2.0f;
  SampleHoldBank bank;
  SampleHoldInputs<float> in;
  SampleHoldOutputs<float> out;
  bank.process_frame(params, in, 4, out);
  EXPECT_EQ(out.value[0], 1e6f);
  EXPECT_EQ(out.value[1], 2.5f);
  EXPECT_EQ(out.value[2], -32.0f);
  // A lane beyond the list: rising mode at threshold 0.5, gain 1, offset 0.
  in.clock = {true, 0.5f};
  in.signals[3] = 0.25f;
  bank.process_frame(params, in, 4, out);
  EXPECT_TRUE(out.sampled[3]);
  EXPECT_EQ(out.value[3], 0.25f);
}

TEST(SampleHoldBank, Binary64KeepsWideBitsAndMatchesBinary32) {
  SampleHoldBank narrow;
  SampleHoldBank wide;
  SampleHoldLaneParams p;
  p.capture = 2;
  p.gain = 0.3f;
  p.offset = 0.1f;
  const SampleHoldLaneParams params[] = {p};
  for (int i = 0; i < 50; ++i) {
    const double signal = std::sin(i * 0.7) * 3.0;
    const double clock = (i % 3 == 0) ? 1.0 : 0.0;
    SampleHoldInputs<float> in32;
    in32.clock = {true, static_cast<float>(clock)};
    in32.signals[0] = static_cast<float>(signal);
    SampleHoldInputs<double> in64;
    in64.clock = {true, clock};
    in64.signals[0] = signal;
    SampleHoldOutputs<float> out32;
    SampleHoldOutputs<double> out64;
    narrow.process_frame(params, in32, 1, out32);
    wide.process_frame_binary64(params, in64, 1, out64);
    ASSERT_EQ(out32.sampled[0], out64.sampled[0]);
    if (out64.sampled[0]) {
      EXPECT_EQ(out64.raw[0], signal);
    }
    EXPECT_NEAR(out32.value[0], out64.value[0], 1e-6);
  }
  // The loop ends with the clock low, so the second frame below is a clean rising edge. As 0.1
  // rounds differently in float and double, any pass through float would break the equality.
  SampleHoldInputs<double> in;
  in.clock = {true, 0.0};
  in.signals[0] = 0.1;
  SampleHoldOutputs<double> out;
  wide.process_frame_binary64(params, in, 1, out);
  in.clock.value = 1.0;
  wide.process_frame_binary64(params, in, 1, out);
  EXPECT_EQ(out.raw[0], 0.1);  // not narrowed
}

// With zero lanes the bank becomes initialised, but the common reset level is not recorded even
// though the input is high.
TEST(SampleHoldBank, EmptyFrameOnlyInitialises) {
  SampleHoldBank bank;
  SampleHoldInputs<float> in;
  in.reset = {true, 1.0f};
  SampleHoldOutputs<float> out;
  bank.process_frame({}, in, 0, out);
  EXPECT_TRUE(bank.initialised);
  EXPECT_FALSE(bank.common_reset.high);
  // The initial load is past: a later frame keeps held values until a capture.
  bank.held[0] = 3.0;
  in.reset = {};
  bank.process_frame({}, in, 1, out);
  EXPECT_EQ(out.raw[0], 3.0f);
}

TEST(SampleHoldBankDeathTest, MoreThan32LanesAborts) {
  SampleHoldBank bank;
  SampleHoldInputs<float> in;
  SampleHoldOutputs<float> out;
  EXPECT_DEATH(bank.process_frame({}, in, 33, out), "more than 32 lanes");
}

}  // namespace
}  // namespace synth
