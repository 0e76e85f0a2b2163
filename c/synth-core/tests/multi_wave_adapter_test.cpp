#include "synth/multi_wave_adapter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testing/allocation_counter.h"

namespace synth {
namespace {

// Hard sync to the external input; audible 1000 Hz, clock 1000 Hz.
std::vector<float> controls(float mode = 1.0f) {
  return {1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, mode, 0.0f, 1.0f, 0.0f};
}

std::vector<float> inputs(float external, float reset, float fraction = 0.5f) {
  std::vector<float> in(12, 0.0f);
  in[0] = 1000.0f;
  in[8] = external;
  in[9] = fraction;
  in[11] = reset;
  return in;
}

TEST(MultiWaveAdapter, ResetEdgeConsumesTheSyncEdge) {
  for (MultiWaveLaw law : {MultiWaveLaw::Compact, MultiWaveLaw::Accurate}) {
    const std::vector<float> c = controls();
    MultiWaveAdapter plain(48000.0f, law, c, true);
    MultiWaveAdapter reset(48000.0f, law, c, true);
    float out[11];
    for (int n = 0; n < 10; ++n) {
      plain.process_frame(inputs(0.0f, 0.0f), c, out);
      reset.process_frame(inputs(0.0f, 0.0f), c, out);
    }
    // An external edge alone synchronises; with a reset edge in the same frame it does not.
    plain.process_frame(inputs(1.0f, 0.0f), c, out);
    EXPECT_EQ(out[8], 1.0f);
    EXPECT_EQ(out[9], 0.5f);
    reset.process_frame(inputs(1.0f, 1.0f), c, out);
    EXPECT_EQ(out[8], 0.0f);
    EXPECT_EQ(out[9], 0.0f);
    // The next edge after the reset synchronises again.
    reset.process_frame(inputs(0.0f, 0.0f), c, out);
    reset.process_frame(inputs(1.0f, 0.0f), c, out);
    EXPECT_EQ(out[8], 1.0f);
  }
}

// A program that takes the cable away and a later one that cables it again: the held
// high level synchronises again, as on a node built with the cable.
TEST(MultiWaveAdapter, AnExternalSyncCabledAgainRisesOnItsFirstHighFrame) {
  const std::vector<float> c = controls();
  MultiWaveAdapter m(48000.0f, MultiWaveLaw::Compact, c, true);
  float out[11];
  m.process_frame(inputs(1.0f, 0.0f), c, out);
  EXPECT_EQ(out[8], 1.0f);
  m.process_frame(inputs(1.0f, 0.0f), c, out);
  EXPECT_EQ(out[8], 0.0f);
  m.rebind(false);
  m.process_frame(inputs(1.0f, 0.0f), c, out);
  m.rebind(true);
  m.process_frame(inputs(1.0f, 0.0f), c, out);
  EXPECT_EQ(out[8], 1.0f);
}

TEST(MultiWaveAdapter, NoteStartRunsOneFreeFrameAndOutputsStayBounded) {
  std::vector<float> c = controls();
  c[5] = 0.25f;
  c[10] = 1.5f;  // modulo 1
  MultiWaveAdapter m(48000.0f, MultiWaveLaw::Accurate, c, true);
  float out[11];
  m.restart_on_note(c);
  EXPECT_TRUE(m.pending());
  m.process_frame(inputs(1.0f, 0.0f), c, out);  // an edge in the pending frame: free
  EXPECT_FALSE(m.pending());
  EXPECT_EQ(out[8], 0.0f);
  // Without an external cable the clock's own wrap synchronises.
  MultiWaveAdapter internal(48000.0f, MultiWaveLaw::Compact, controls(), false);
  bool cycled = false;
  const std::vector<float> quiet = inputs(0.0f, 0.0f);
  testing_support::AllocationCounter counter;
  for (int n = 0; n < 200; ++n) {
    internal.process_frame(quiet, c, out);
    cycled = cycled || out[6] == 1.0f;
    for (int k = 0; k < 4; ++k) ASSERT_LE(std::fabs(out[k]), 1.0f) << n;
    ASSERT_TRUE(out[10] == 1.0f || out[10] == -1.0f);
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_TRUE(cycled);
}

}  // namespace
}  // namespace synth
