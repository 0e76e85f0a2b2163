/*
 * Drives the step sequencer, switch and control sequence adapters one frame at a time and checks
 * their outputs. Each adapter is built with flags telling which inputs have a cable, then
 * process_frame takes flat arrays of inputs and controls and writes an output array. State such as
 * the current step and the last clock level lives in the adapter between calls, so the order of
 * frames matters: a clock edge needs a low frame, or a restart, before the high one. The helper
 * functions build the control arrays, whose order is fixed by position.
 */
#include "synth/sequencing_node_adapters.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "testing/allocation_counter.h"

namespace synth {
namespace {

// Marks which of the first n inputs are connected; n and the listed indices must fit the 64 flags.
// The span views this object's own array, and the tests pass it from a temporary, so it is usable
// only during the constructor or rebind call it is given to.
struct Bindings {
  std::array<bool, 64> flags{};
  std::size_t count = 0;
  Bindings(std::size_t n, std::initializer_list<std::size_t> connected) : count(n) {
    for (std::size_t p : connected) flags[p] = true;
  }
  InputBindings span() const { return std::span(flags).first(count); }
};

// The layout is rate, step count, gate fraction, then 32 step pitches. Step i has pitch 2i, so a
// pitch output of 4 means step 2.
std::vector<float> step_controls(float rate, float steps, float fraction = 0.5f) {
  std::vector<float> c{rate, steps, fraction};
  for (int i = 0; i < 32; ++i) c.push_back(static_cast<float>(i) * 2.0f);
  return c;
}

TEST(StepSequencer, InternalClockStepsEverySampleRateOverRate) {
  StepSequencerAdapter s(48000.0f, Bindings(2, {}).span());
  const std::vector<float> c = step_controls(4.0f, 8.0f);
  const std::vector<float> in{0.0f, 1.0f};
  std::vector<float> out(2);
  int high = 0;
  std::vector<int> changes;
  float pitch = 0.0f;
  for (int n = 0; n < 24000; ++n) {
    s.process_frame(in, c, out);
    // At 4 steps a second a step lasts 48000 / 4 = 12000 frames, and a gate fraction of 0.5 keeps
    // the gate high for 6000 of them. Only the first step is counted.
    if (n < 12000) high += out[1] == 1.0f;
    // The pitch starts at step 0's value of 0, so the first entry is the frame where step 1
    // appears.
    if (out[0] != pitch) changes.push_back(n);
    pitch = out[0];
  }
  EXPECT_EQ(high, 6000);
  EXPECT_EQ(changes, std::vector<int>{12000});
  EXPECT_EQ(pitch, 2.0f);
}

TEST(StepSequencer, LoweredCountWrapsAndRateZeroStands) {
  StepSequencerAdapter s(48000.0f, Bindings(2, {}).span());
  std::vector<float> out(2);
  const std::vector<float> in{0.0f, 1.0f};
  for (int n = 0; n < 5 * 12000; ++n) s.process_frame(in, step_controls(4.0f, 8.0f), out);
  // The index moves on at the end of the frame that completes a period: 60000 frames complete five
  // periods, though the last output still showed step 4.
  EXPECT_EQ(s.clock.index, 5u);
  s.process_frame(in, step_controls(4.0f, 3.0f), out);
  EXPECT_EQ(out[0], 4.0f);  // step 5 mod 3 = 2

  // At rate 0 the internal clock never opens a gate, and the pitch stays that of step 0.
  StepSequencerAdapter still(48000.0f, Bindings(2, {}).span());
  for (int n = 0; n < 50000; ++n) {
    still.process_frame(in, step_controls(0.0f, 8.0f), out);
    ASSERT_EQ(out[1], 0.0f);
    ASSERT_EQ(out[0], 0.0f);
  }
  // Disabled: the step's pitch, no gate, no advance.
  s.process_frame(std::vector<float>{0.0f, 0.0f}, step_controls(4.0f, 3.0f), out);
  EXPECT_EQ(out[1], 0.0f);
}

TEST(StepSequencer, ExternalClockStartsOnItsFirstEdge) {
  StepSequencerAdapter s(48000.0f, Bindings(2, {0}).span());
  const std::vector<float> c = step_controls(4.0f, 8.0f);
  std::vector<float> out(2);
  // Rising edges fall on frames 1, 4 and 7. The first one opens step 0 instead of moving to step
  // 1, which is why the pitch is still 0 there. NaN counts as low, so the 1 after it is a new
  // edge. The gate follows the clock level, not the gate fraction.
  const float clock[] = {0, 1, 1, 0, 1, 0, NAN, 1};
  const float pitches[] = {0, 0, 0, 0, 2, 2, 2, 4};
  const float gates[] = {0, 1, 1, 0, 1, 0, 0, 1};
  for (std::size_t n = 0; n < 8; ++n) {
    s.process_frame(std::vector<float>{clock[n], 1.0f}, c, out);
    EXPECT_EQ(out[0], pitches[n]) << n;
    EXPECT_EQ(out[1], gates[n]) << n;
  }
  // After the restart the sequence is back at step 0, though it had reached step 2.
  s.restart_on_note();
  s.process_frame(std::vector<float>{1.0f, 1.0f}, c, out);
  EXPECT_EQ(out[0], 0.0f);
}

// A program installed over the state cables the clock: the state then steps on the cable's
// edges as one built with it, and leaves the cable again when a later program takes it.
TEST(StepSequencer, RebindingTheClockFollowsTheNewCable) {
  const std::vector<float> c = step_controls(4.0f, 8.0f);
  const float clock[] = {0, 1, 1, 0, 1, 0, 1, 0};
  StepSequencerAdapter rebound(48000.0f, Bindings(2, {}).span());
  rebound.rebind(Bindings(2, {0}).span());
  StepSequencerAdapter built(48000.0f, Bindings(2, {0}).span());
  std::vector<float> got(2), want(2);
  for (std::size_t n = 0; n < 8; ++n) {
    const std::vector<float> in{clock[n], 1.0f};
    rebound.process_frame(in, c, got);
    built.process_frame(in, c, want);
    EXPECT_EQ(got, want) << n;
  }
  // The three edges at frames 1, 4 and 6 select steps 0, 1 and 2.
  EXPECT_EQ(rebound.clock.index, 2u);
  rebound.rebind(Bindings(2, {}).span());
  EXPECT_FALSE(rebound.clock_connected);
}

// Active stage count, reset stage and direction come first; the last four values are the gains of
// the four stages, with the last stage inverted.
std::vector<float> switch_controls(float active, float direction, float reset = 0.0f) {
  return {active, reset, direction, 0.5f, 0.0f, 1.0f, 2.0f, 0.5f, 1, 1, 1, -1};
}

TEST(SwitchAdapter, AddressesRoundAwayAndCapAtTheLastStage) {
  SwitchAdapter s(4, switch_controls(4, 0), Bindings(8, {3}).span());
  std::vector<float> out(8);
  const std::pair<float, float> cases[] = {{2.5f, 3}, {7.0f, 3}, {1.4f, 1}, {NAN, 0}, {-3.0f, 0}};
  for (const auto& [address, stage] : cases) {
    std::fill(out.begin(), out.end(), 0.0f);
    // Input 2 enables the switch, input 3 is the address and inputs 4 to 7 are the signals of the
    // stages. With only input 3 connected, the address picks the stage directly.
    s.process_frame(std::vector<float>{0, 0, 1, address, 10, 20, 30, 40}, switch_controls(4, 0),
                    out);
    EXPECT_EQ(out[1], stage) << address;
    const float input = 10.0f * (stage + 1);
    // Stage gain, then a common gain of 2 and an offset of 0.5: address 2.5 rounds to stage 3,
    // giving 40 * -1 * 2 + 0.5 = -79.5.
    EXPECT_EQ(out[0], input * (stage == 3 ? -1.0f : 1.0f) * 2.0f + 0.5f) << address;
    EXPECT_EQ(out[4 + static_cast<int>(stage)], 1.0f);
  }
}

TEST(SwitchAdapter, ClockedDirectionsAndWraps) {
  struct Case {
    float active, direction;
    std::vector<float> stages;
    std::vector<float> wrapped;
  };
  // Direction 0 runs forward, 1 backward and 2 back and forth. The wrap output is 1 only on the
  // clock that jumps between the ends, such as 2 to 0 going forward; turning round in direction 2
  // does not set it.
  const Case cases[] = {
      {3, 2, {1, 2, 1, 0, 1}, {0, 0, 0, 0, 0}},
      {3, 0, {1, 2, 0, 1}, {0, 0, 1, 0}},
      {3, 1, {2, 1, 0, 2}, {1, 0, 0, 1}},
      {3, 9, {1, 2, 0}, {0, 0, 1}},  // unknown directions run forward
      {0, 0, {0, 0, 0}, {1, 1, 1}},  // no active stage counts as one, wrapping each clock
  };
  for (const Case& c : cases) {
    SwitchAdapter s(4, switch_controls(c.active, c.direction), Bindings(8, {0}).span());
    std::vector<float> out(8);
    // A first frame with the clock low shows stage 0 and makes the next high frame an edge.
    s.process_frame(std::vector<float>{0, 0, 1, 0, 1, 2, 3, 4},
                    switch_controls(c.active, c.direction), out);
    EXPECT_EQ(out[1], 0.0f);
    for (std::size_t k = 0; k < c.stages.size(); ++k) {
      s.process_frame(std::vector<float>{1, 0, 1, 0, 1, 2, 3, 4},
                      switch_controls(c.active, c.direction), out);
      EXPECT_EQ(out[1], c.stages[k]) << c.direction << " " << k;
      EXPECT_EQ(out[3], c.wrapped[k]) << c.direction << " " << k;
      // The clock must fall again, or the next high frame would not count as an edge.
      s.process_frame(std::vector<float>{0, 0, 1, 0, 1, 2, 3, 4},
                      switch_controls(c.active, c.direction), out);
    }
  }
}

TEST(SwitchAdapter, DisabledHoldsAndNoteStartsAtTheResetStage) {
  SwitchAdapter s(4, switch_controls(4, 0, 2), Bindings(8, {0}).span());
  std::vector<float> out(8, 0.0f);
  // With the enable input at 0 the switch reports reset stage 2 but outputs no signal and lights
  // no stage flag.
  s.process_frame(std::vector<float>{0, 0, 0, 0, 1, 2, 3, 4}, switch_controls(4, 0, 2), out);
  EXPECT_EQ(out[1], 2.0f);
  EXPECT_EQ(out[0], 0.0f);
  for (int k = 4; k < 8; ++k) EXPECT_EQ(out[k], 0.0f);
  s.process_frame(std::vector<float>{1, 0, 1, 0, 1, 2, 3, 4}, switch_controls(4, 0, 2), out);
  EXPECT_EQ(out[1], 3.0f);
  s.restart_on_note(switch_controls(4, 0, 2));
  s.process_frame(std::vector<float>{1, 0, 1, 0, 1, 2, 3, 4}, switch_controls(4, 0, 2), out);
  EXPECT_EQ(out[1], 3.0f);  // the cleared clock level makes this a fresh edge
}

// Fourteen shared values, starting with rate, step count and reset step, then a row of six per
// step. Step i starts its row with i and 10i, so 4 steps take 14 + 4 * 6 = 38 values.
std::vector<float> sequencer_controls(float rate, std::size_t steps) {
  std::vector<float> c{rate, static_cast<float>(steps), 0, 0, 0.5f, 0, 1, 1, 2, 1, 1, 0.5f, 0, 0};
  for (std::size_t i = 0; i < steps; ++i) {
    for (float v : {static_cast<float>(i), 10.0f * i, 0.0f, 1.0f, 0.5f, 0.0f}) c.push_back(v);
  }
  return c;
}

TEST(ControlSequenceAdapter, MapsRowsAndFlagsTheCurrentStage) {
  const std::vector<float> c = sequencer_controls(1000.0f, 4);
  ControlSequenceAdapter s(8000.0f, 4, c, Bindings(11, {}).span());
  std::vector<float> in(11, 0.0f);
  in[2] = 1.0f;
  std::vector<float> out(14);
  std::vector<float> indices;
  for (int n = 0; n < 40; ++n) {
    // Outputs are zeroed before the call, so a flag seen at 1 was set in this frame.
    std::fill(out.begin(), out.end(), 0.0f);
    s.process_frame(in, c, out);
    const int index = static_cast<int>(out[3]);
    if (indices.empty() || indices.back() != out[3]) indices.push_back(out[3]);
    // The first row value is scaled by 2 and shifted by 0.5, while the second passes through
    // unchanged: step 3 gives 6.5 and 30.
    EXPECT_EQ(out[0], 2.0f * index + 0.5f);
    EXPECT_EQ(out[1], 10.0f * index);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(out[10 + k], k == index ? 1.0f : 0.0f);
  }
  EXPECT_GE(indices.size(), 4u);  // 8 frames a step at 1000 Hz and 8 kHz
  // Input 2 is the enable; without it no stage flag may be lit.
  in[2] = 0.0f;
  std::fill(out.begin(), out.end(), 0.0f);
  s.process_frame(in, c, out);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(out[10 + k], 0.0f);

  std::vector<float> reset_at_two = c;
  reset_at_two[2] = 2.0f;
  s.restart_on_note(reset_at_two);
  EXPECT_EQ(s.kernel().index, 2u);
  // Thirteen values cannot even hold the fourteen shared ones, so the size check must end the
  // process.
  EXPECT_DEATH(s.process_frame(in, std::vector<float>(13, 0.0f), out),
               "compiled node control storage matches its catalog");
}

TEST(SequencingAdapters, FramesAllocateNothing) {
  const std::vector<float> sc = step_controls(40.0f, 32.0f);
  const std::vector<float> cc = sequencer_controls(1000.0f, 32);
  const std::vector<float> wc = switch_controls(4, 2);
  StepSequencerAdapter step(48000.0f, Bindings(2, {}).span());
  ControlSequenceAdapter control(48000.0f, 32, cc, Bindings(39, {}).span());
  SwitchAdapter sw(4, wc, Bindings(8, {0}).span());
  std::vector<float> in(39, 1.0f);
  std::vector<float> out(42);
  // Counting starts after the adapters and buffers exist, so only the work done per frame is
  // measured.
  testing_support::AllocationCounter counter;
  for (int n = 0; n < 2000; ++n) {
    // The first input flips each frame, giving the clocked switch an edge every second frame.
    in[0] = static_cast<float>(n % 2);
    step.process_frame(in, sc, out);
    control.process_frame(in, cc, out);
    sw.process_frame(std::span(in).first(8), wc, out);
    control.restart_on_note(cc);
  }
  // Read before the assertion, so that nothing the test framework allocates can enter the count.
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace synth
