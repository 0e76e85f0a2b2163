/*
 * These tests cover the envelope adapter behind the function node, in both precisions, and the
 * smoothers a voice keeps for performance controls. Each frame the adapter reads five inputs and a
 * flat control vector and writes nine outputs, and whether a gate cable is connected decides if
 * the gate or a new note starts the envelope. The last test checks that frames and note restarts
 * do not allocate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "synth/modulation_node_adapters.h"
#include "synth/voice_performance.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

// Ten globals (initial 0, multiplier 1, no loop, hold off, release 2, restart from the
// initial value, gain 2, offset 0.5), then two 1 ms segments to 1 and 0.5.
std::vector<float> function_controls() {
  return {0, 1, 0, 0, 1, 0, 2, 1, 2, 0.5f, 1, 1, 0, 1, 0.5f, 0};
}

// Holds an adapter with its buffers, so a test sets inputs, calls frame and reads outputs. Input 0
// is the gate and input 4 the time offset.
struct Function {
  FunctionAdapter adapter;
  std::vector<float> in = std::vector<float>(5, 0.0f);
  std::vector<float> out = std::vector<float>(9, 0.0f);
  Function(bool gate_cable, const std::vector<float>& c)
      : adapter(8000.0f, 2, false, c, gate_cable ? std::span(kCable) : std::span(kLoose)) {}
  void frame(const std::vector<float>& c) { adapter.process_frame(in, c, out); }
  // Static arrays outlive every adapter that is given a span over them.
  static constexpr bool kCable[2] = {true, false};
  static constexpr bool kLoose[2] = {false, false};
};

TEST(FunctionAdapter, RunsItsSegmentsOnAGateAndScalesTime) {
  struct Case {
    float time_offset;
    int frames;  // until complete
  };
  // Each 1 ms segment is 8 frames at 8000 Hz, so two take 16. The offset adds to the time
  // multiplier of 1: an offset of 1 doubles the time to 32 frames, and -0.5 halves it to 8.
  const Case cases[] = {{0.0f, 16}, {1.0f, 32}, {-0.5f, 8}};
  const std::vector<float> c = function_controls();
  for (const Case& k : cases) {
    Function f(true, c);
    f.in[0] = 1.0f;
    f.in[4] = k.time_offset;
    int n = 0;
    std::vector<float> segments;
    // Output 7 turns to 1 on completion; the limit of 1000 keeps a stuck envelope from hanging the
    // test.
    while (f.out[7] != 1.0f && n < 1000) {
      f.frame(c);
      // Stores the segment number only when it changes, giving 1, 2, and 0 once complete.
      if (segments.empty() || segments.back() != f.out[3]) segments.push_back(f.out[3]);
      ++n;
    }
    EXPECT_EQ(n, k.frames) << k.time_offset;
    EXPECT_EQ(segments, (std::vector<float>{1, 2, 0})) << k.time_offset;
    EXPECT_EQ(f.out[1], 0.5f);
    // Gain 2 times the final value 0.5 plus offset 0.5 makes 1.5.
    EXPECT_EQ(f.out[0], 2.0f * 0.5f + 0.5f);
    EXPECT_EQ(f.out[4], 0.0f);
  }
}

TEST(FunctionAdapter, RestartsOnNotesOnlyWithoutCables) {
  const std::vector<float> c = function_controls();
  Function wired(true, c);
  // With a gate cable a note must not start the envelope, so it stays idle.
  wired.adapter.restart_on_note(c);
  EXPECT_EQ(wired.adapter.engine().state(), MsegState::Idle);

  Function loose(false, c);
  loose.adapter.restart_on_note(c);
  EXPECT_EQ(loose.adapter.engine().state(), MsegState::Running);
  loose.in[0] = 1.0f;  // the held note gate does not start it again
  for (int n = 0; n < 4; ++n) loose.frame(c);
  EXPECT_EQ(loose.adapter.engine().elapsed(), 4u);
  EXPECT_EQ(loose.out[3], 1.0f);
  // Nine controls are fewer than the sixteen the adapter was built with, which aborts.
  EXPECT_DEATH(loose.frame(std::vector<float>(9, 0.0f)),
               "compiled node control storage matches its catalog");
}

TEST(FunctionAdapter, TheBinary64VariantBehavesAlike) {
  const std::vector<float> c = function_controls();
  const std::vector<double> wide(c.begin(), c.end());
  const bool cable[2] = {true, false};
  FunctionAdapter narrow(8000.0f, 2, true, c, cable);
  FunctionAdapter64 broad(8000.0f, 2, true, wide, cable);
  std::vector<float> in(5, 0.0f), out(9);
  std::vector<double> in64(5, 0.0), out64(9);
  for (int n = 0; n < 40; ++n) {
    // The gate falls after 12 frames, halfway through the second segment, so the two variants are
    // also compared after an early release.
    in[0] = n < 12 ? 1.0f : 0.0f;
    in64[0] = in[0];
    narrow.process_frame(in, c, out);
    broad.process_frame(in64, wide, out64);
    // Outputs from 2 on must agree exactly, while the envelope value itself may differ by
    // rounding.
    for (std::size_t k = 2; k < 9; ++k) EXPECT_EQ(out[k], out64[k]) << n << " " << k;
    EXPECT_NEAR(out[1], out64[1], 1e-6) << n;
  }
}

TEST(VoicePerformance, FiveMillisecondSmoothersAndNoteStarts) {
  VoicePerformance p(48000.0f);
  // 5 ms at 48000 Hz are 240 samples. A NaN rate is treated as 1 Hz, which makes the divisor
  // 0.005.
  EXPECT_EQ(p.smoothers[0].coefficient, 1.0f - std::exp(-1.0f / 240.0f));
  EXPECT_EQ(p.banks[2][3].coefficient, -std::expm1(-1.0 / 240.0));
  EXPECT_EQ(VoicePerformance(NAN).banks[0][0].coefficient, -std::expm1(-1.0 / 0.005));
  p.raw_targets = {0.5f, NAN, -0.25f, 1.0f};
  // Gives entry 1 of each bank the same value, so it shows which banks a note start clears.
  for (auto& bank : p.banks) bank[1] = {3.0, 3.0, bank[1].coefficient};
  // With true, bank 0 keeps its 3.0 while banks 1 and 2 are cleared, and the smoother does not
  // jump to its raw target. With false, smoother and bank 0 take the raw targets at once.
  p.note_start(true);
  EXPECT_EQ(p.smoothers[0].current, 0.0f);
  EXPECT_EQ(p.banks[0][1].current, 3.0);
  EXPECT_EQ(p.banks[1][1].current, 0.0);
  EXPECT_EQ(p.banks[2][1].target, 0.0);
  p.note_start(false);
  EXPECT_EQ(p.smoothers[0].current, 0.5f);
  EXPECT_EQ(p.smoothers[0].target, 0.5f);
  EXPECT_EQ(p.banks[0][2].current, -0.25);
  EXPECT_EQ(p.banks[0][1].current, 3.0);  // a NaN target is not copied
  EXPECT_EQ(p.banks[1][0].current, 0.0);
}

TEST(FunctionAdapter, FramesAllocateNothing) {
  std::vector<float> c = function_controls();
  c[2] = 2.0f;  // loop always
  Function f(true, c);
  f.in[0] = 1.0f;
  float sum = 0.0f;
  testing_support::AllocationCounter counter;
  // One pass takes 16 frames, so the loop wraps many times and its restart is measured too.
  for (int n = 0; n < 3000; ++n) {
    f.frame(c);
    sum += f.out[0];
  }
  f.adapter.restart_on_note(c);
  // The count is read before the checks, so anything they allocate is left out.
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(allocations, 0u);
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace synth
