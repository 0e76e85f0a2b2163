/*
 * Drives two step machines one frame at a time: a sequencer that walks through steps on its own
 * clock or an external one, and a switch that picks a stage. Both remember input levels between
 * calls, so an input that is already high must go low or be unset for a frame before it can give a
 * new edge, and the tests insert such frames on purpose. The index arithmetic is checked first by
 * itself, then through the sequencer with skipped, stopping and finished steps. The tests also fix
 * which of several competing inputs wins.
 */
#include "synth/control_sequencer.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace synth {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<SequencerStep> steps_with_rows(int n) {
  std::vector<SequencerStep> steps(n);
  // The rows spell out the step's index, so an output of {1, -1, 0.5} proves that step 1 was read.
  for (int i = 0; i < n; ++i) steps[i].rows = {static_cast<float>(i), -1.0f * i, 0.5f};
  return steps;
}

// Drives an external clock: one rising edge every other frame; returns the index
// after each edge and whether it wrapped.
struct Visit {
  std::vector<std::uint32_t> indices;
  std::vector<bool> wrapped;
};
// Outputs are recorded on the high frame only; the low frame that follows arms the next edge. On a
// fresh sequencer the first frame enters step 0, so the first recorded index is 0 and n edges make
// at most n - 1 moves.
Visit clocked(ControlSequencer& seq, const SequencerParams& params,
              const std::vector<SequencerStep>& steps, int edges) {
  Visit v;
  SequencerInputs in;
  for (int e = 0; e < edges; ++e) {
    in.clock = {true, 1.0f};
    SequencerOutputs out = seq.process_frame(params, steps, in);
    v.indices.push_back(out.index);
    v.wrapped.push_back(out.wrapped);
    in.clock = {true, 0.0f};
    seq.process_frame(params, steps, in);
  }
  return v;
}

TEST(StepIndex, DirectionsAndWraps) {
  struct Case {
    StepDirection direction;
    std::uint32_t n;
    std::vector<std::uint32_t> visits;
    std::vector<bool> wraps;
  };
  // Each run starts at 0. Reverse wraps on its very first move, 0 to 2, while PingPong turns at
  // the ends without repeating them and reports no wrap. With a single step it stays on 0.
  const Case cases[] = {
      {StepDirection::Forward, 3, {1, 2, 0, 1}, {false, false, true, false}},
      {StepDirection::Reverse, 3, {2, 1, 0, 2}, {true, false, false, true}},
      {StepDirection::PingPong, 4, {1, 2, 3, 2, 1, 0, 1}, std::vector<bool>(7, false)},
      {StepDirection::PingPong, 1, {0, 0}, {false, false}},
  };
  for (const Case& c : cases) {
    std::uint32_t i = 0;
    // PingPong leaves step 2 once for 3 and once for 1, so the index alone does not decide the
    // next step. The caller has to carry this flag from call to call.
    bool ascending = true;
    for (std::size_t k = 0; k < c.visits.size(); ++k) {
      const StepMove m = step_index(i, c.n, c.direction, ascending);
      i = m.index;
      EXPECT_EQ(i, c.visits[k]) << static_cast<int>(c.direction) << " " << k;
      EXPECT_EQ(m.wrapped, c.wraps[k]) << static_cast<int>(c.direction) << " " << k;
    }
  }
}

TEST(ControlSequencer, InternalClockStepLengthAndGate) {
  struct Case {
    float rate;
    float multiplier;
    int length;  // frames
  };
  // Frames per step are 48000 / rate * multiplier: 48000 / 4 = 12000, and 48 * 0.125 = 6. A
  // multiplier of 0.01 gives the same 6 frames as 0.125, and NaN counts as 1.
  const Case cases[] = {
      {4.0f, 1.0f, 12000}, {1000.0f, 0.125f, 6}, {1000.0f, 0.01f, 6}, {1000.0f, kNaN, 48}};
  for (const Case& c : cases) {
    ControlSequencer seq(48000.0);
    SequencerParams params;
    params.internal_rate = c.rate;
    params.active_steps = 4;
    std::vector<SequencerStep> steps = steps_with_rows(4);
    for (SequencerStep& s : steps) s.duration_multiplier = c.multiplier;
    SequencerInputs in;
    int gate_frames = 0;
    int frame = 0;
    SequencerOutputs out = seq.process_frame(params, steps, in);
    EXPECT_TRUE(out.entered);
    // Counts the frames for which step 0 is out, including the entry frame taken before the loop.
    // The bound keeps a sequencer that does not advance from hanging the test.
    while (out.index == 0 && frame < 100000) {
      gate_frames += out.gate ? 1 : 0;
      out = seq.process_frame(params, steps, in);
      ++frame;
    }
    EXPECT_EQ(frame, c.length) << c.rate << " " << c.multiplier;
    // The steps keep their default gate fraction, which holds the gate high for half the step:
    // 6000 of 12000, 3 of 6 and 24 of 48 frames.
    EXPECT_EQ(gate_frames, c.length / 2) << c.rate << " " << c.multiplier;
    EXPECT_EQ(out.index, 1u);
    EXPECT_TRUE(out.entered);
    EXPECT_EQ(out.rows, (std::array<float, 3>{1.0f, -1.0f, 0.5f}));
  }
}

TEST(ControlSequencer, AllStepsSkippingLeaveNoPlayableStep) {
  ControlSequencer seq(48000.0);
  SequencerParams params;
  params.active_steps = 4;
  std::vector<SequencerStep> steps(4);
  // With every step skipped, a search for the next one has nowhere to land, so it must end in a
  // state of its own with the gate low.
  for (SequencerStep& s : steps) s.mode = StepMode::Skip;
  const SequencerOutputs out = seq.process_frame(params, steps, {});
  EXPECT_EQ(out.state, SequencerState::NoPlayableStep);
  EXPECT_FALSE(out.gate);
}

TEST(ControlSequencer, SkipStepsArePassedOver) {
  ControlSequencer seq(48000.0);
  SequencerParams params;
  params.active_steps = 4;
  std::vector<SequencerStep> steps = steps_with_rows(4);
  steps[1].mode = StepMode::Skip;
  steps[3].mode = StepMode::Skip;
  const Visit v = clocked(seq, params, steps, 4);
  EXPECT_EQ(v.indices, (std::vector<std::uint32_t>{0, 2, 0, 2}));
  // The move from 2 to 0 passes over step 3 and crosses the end, so it still counts as a wrap; the
  // move from 0 over 1 to 2 does not.
  EXPECT_EQ(v.wrapped, (std::vector<bool>{false, false, true, false}));
}

TEST(ControlSequencer, SingleTraversalEndsOnceAndRestartsOnStart) {
  ControlSequencer seq(48000.0);
  SequencerParams params;
  params.active_steps = 4;
  params.loop = false;
  params.internal_rate = 1000.0f;
  std::vector<SequencerStep> steps = steps_with_rows(4);
  for (SequencerStep& s : steps) s.duration_multiplier = 0.125f;  // 6 frames
  SequencerInputs in;
  std::vector<SequencerOutputs> outs;
  for (int f = 0; f < 30; ++f) outs.push_back(seq.process_frame(params, steps, in));
  // Four steps of 6 frames fill frames 0 to 23, so the traversal is over on frame 24. The ended
  // flag is a pulse of one frame, whereas the gate stays low until start arrives.
  EXPECT_EQ(outs[23].index, 3u);
  EXPECT_FALSE(outs[23].ended);
  EXPECT_TRUE(outs[24].ended);
  EXPECT_EQ(outs[24].state, SequencerState::Finished);
  for (int f = 24; f < 30; ++f) EXPECT_FALSE(outs[f].gate) << f;
  EXPECT_FALSE(outs[25].ended);
  in.start = {true, 1.0f};
  const SequencerOutputs restart = seq.process_frame(params, steps, in);
  EXPECT_EQ(restart.index, 0u);
  EXPECT_EQ(restart.state, SequencerState::Running);
  EXPECT_TRUE(restart.gate);
}

TEST(ControlSequencer, PingPongNeverWraps) {
  ControlSequencer seq(48000.0);
  SequencerParams params;
  params.active_steps = 4;
  params.direction = StepDirection::PingPong;
  const Visit v = clocked(seq, params, steps_with_rows(4), 8);
  EXPECT_EQ(v.indices, (std::vector<std::uint32_t>{0, 1, 2, 3, 2, 1, 0, 1}));
  EXPECT_EQ(v.wrapped, std::vector<bool>(8, false));
}

TEST(ControlSequencer, ControlInputPriorities) {
  SequencerParams params;
  params.active_steps = 8;
  params.reset_step = 5;
  const std::vector<SequencerStep> steps = steps_with_rows(8);
  ControlSequencer seq(48000.0);
  SequencerInputs in;
  // A low clock frame comes first, so that the high level on the next frame is a real edge
  // competing with the reset.
  in.clock = {true, 0.0f};
  seq.process_frame(params, steps, in);
  // Reset beats stop, step select and clock.
  in.reset = in.stop = in.clock = {true, 1.0f};
  in.step_select[2] = {true, 1.0f};
  SequencerOutputs out = seq.process_frame(params, steps, in);
  EXPECT_EQ(out.index, 5u);
  EXPECT_EQ(out.state, SequencerState::Running);
  in = {};
  in.clock = {true, 0.0f};
  seq.process_frame(params, steps, in);
  // Stop beats a step select; the highest selected step below n wins.
  in.stop = {true, 1.0f};
  in.step_select[1] = {true, 1.0f};
  out = seq.process_frame(params, steps, in);
  EXPECT_EQ(out.state, SequencerState::Stopped);
  EXPECT_FALSE(out.gate);
  in.stop = {};
  in.step_select[1] = {};
  // Stop and select 1 were high, so both are released for one frame; otherwise select 1 would show
  // no new edge below.
  seq.process_frame(params, steps, in);
  in.step_select[1] = {true, 1.0f};
  in.step_select[6] = {true, 1.0f};
  in.step_select[9] = {true, 1.0f};  // beyond the active steps
  out = seq.process_frame(params, steps, in);
  EXPECT_EQ(out.index, 6u);
  EXPECT_EQ(out.state, SequencerState::Running);
  // An address selects a rounded, clamped step; the clock then does not step.
  in = {};
  in.clock = {true, 1.0f};
  // 2.5 rounds to 3, NaN gives 0 and 99 is held to the last active step, 7. The address needs no
  // edge: a new value takes effect on the frame that brings it.
  in.address = {true, 2.5f};
  out = seq.process_frame(params, steps, in);
  EXPECT_EQ(out.index, 3u);
  in.address = {true, kNaN};
  out = seq.process_frame(params, steps, in);
  EXPECT_EQ(out.index, 0u);
  in.address = {true, 99.0f};
  out = seq.process_frame(params, steps, in);
  EXPECT_EQ(out.index, 7u);
}

TEST(ControlSequencer, StopStepHaltsUntilStart) {
  ControlSequencer seq(48000.0);
  SequencerParams params;
  params.active_steps = 3;
  std::vector<SequencerStep> steps = steps_with_rows(3);
  steps[1].mode = StepMode::Stop;
  SequencerInputs in;
  const Visit v = clocked(seq, params, steps, 3);
  EXPECT_EQ(v.indices, (std::vector<std::uint32_t>{0, 1, 1}));  // halted: the clock does not step
  EXPECT_EQ(seq.state, SequencerState::Halted);
  // Start after a stop step goes on to the following step, here 2, unlike start after a finished
  // traversal, which begins again at 0.
  in.start = {true, 1.0f};
  const SequencerOutputs out = seq.process_frame(params, steps, in);
  EXPECT_EQ(out.index, 2u);
  EXPECT_EQ(out.state, SequencerState::Running);
}

TEST(ControlSequencer, RowValuesAreSanitized) {
  ControlSequencer seq(48000.0);
  SequencerParams params;
  params.active_steps = 2;
  std::vector<SequencerStep> steps(1);
  // NaN becomes 0, and values beyond a million are held to 1e6 or -1e6. Only one step is supplied
  // although two are active, so the list may be shorter than the active count.
  steps[0].rows = {kNaN, 5e6f, -5e6f};
  SequencerOutputs out = seq.process_frame(params, steps, {});
  EXPECT_EQ(out.rows, (std::array<float, 3>{0.0f, 1e6f, -1e6f}));
  // No steps at all: one step of zeros with the default gate fraction.
  ControlSequencer empty(48000.0);
  out = empty.process_frame(params, {}, {});
  EXPECT_EQ(out.rows, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
  EXPECT_TRUE(out.gate);
}

TEST(SequentialSwitch, AddressClockAndReset) {
  SwitchParams params;
  params.active_stages = 3;
  params.reset_stage = 1;
  SequentialSwitch sw;
  SwitchInputs<float> in;
  // 7.6 rounds to 8 and is held to the last stage, 2; the -1 that follows is held to 0.
  in.address = {true, 7.6f};
  EXPECT_EQ(sw.step(params, in).index, 2u);
  in.address = {true, -1.0f};
  SwitchStep s = sw.step(params, in);
  EXPECT_EQ(s.index, 0u);
  EXPECT_TRUE(s.changed);
  // Reset and clock edges in the same frame: reset wins.
  in = {};
  in.clock = in.reset = {true, 1.0f};
  s = sw.step(params, in);
  EXPECT_EQ(s.index, 1u);
  EXPECT_TRUE(s.changed);
  EXPECT_FALSE(s.wrapped);
  // Clock steps forward and wraps.
  const float levels[] = {0.0f, 1.0f, 0.0f, 1.0f};
  std::vector<std::uint32_t> seen;
  std::vector<bool> wraps;
  in.reset = {};
  for (float level : levels) {
    in.clock = {true, level};
    s = sw.step(params, in);
    seen.push_back(s.index);
    wraps.push_back(s.wrapped);
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 2, 0}));
  EXPECT_EQ(wraps, (std::vector<bool>{false, false, false, true}));
  // Disabled: holds the stage while the edges are tracked.
  in.enable = false;
  in.clock = {true, 0.0f};
  sw.step(params, in);
  in.clock = {true, 1.0f};
  s = sw.step(params, in);
  EXPECT_EQ(s.index, 0u);
  EXPECT_FALSE(s.enable);
  in.enable = true;
  EXPECT_EQ(sw.step(params, in).index, 0u);  // the edge was used up
  // A shorter length moves the stage and reports it.
  sw.index = 2;
  // Stage 2 does not exist with two stages. It becomes 0, not the last stage 1, and as the clock
  // stayed high no edge is involved in the change.
  params.active_stages = 2;
  in.clock = {true, 1.0f};
  s = sw.step(params, in);
  EXPECT_EQ(s.index, 0u);
  EXPECT_TRUE(s.changed);
}

TEST(SequentialSwitch, Binary64TwinMatches) {
  SwitchParams params;
  params.active_stages = 4;
  params.direction = StepDirection::PingPong;
  params.hysteresis_width = 0.5f;
  SequentialSwitch a;
  SequentialSwitch b;
  for (int f = 0; f < 40; ++f) {
    // The clock climbs through 0, 0.3, 0.6, 0.9 and 1.2 and drops back, eight times over. Its
    // float and double levels differ in the last digits, yet both versions must cross on the same
    // frame.
    const double clock = (f % 5) * 0.3;
    SwitchInputs<float> in32;
    in32.clock = {true, static_cast<float>(clock)};
    SwitchInputs<double> in64;
    in64.clock = {true, clock};
    const SwitchStep x = a.step(params, in32);
    const SwitchStep y = b.step_binary64(params, in64);
    // ASSERT stops at the first mismatch, since two switches on different stages could go on to
    // differ in later frames too.
    ASSERT_EQ(x.index, y.index) << f;
    ASSERT_EQ(x.wrapped, y.wrapped) << f;
  }
}

}  // namespace
}  // namespace synth
