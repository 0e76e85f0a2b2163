/*
 * Feeds hand-built port arrays to three event nodes: a bank of sample-and-hold lanes, a
 * multi-channel trigger delay and a single sample-and-hold. The Bank and Delay fixtures own the
 * arrays and hide the offsets, so a test sets inputs, calls frame() and reads results by lane or
 * channel. Inputs keep their levels between frames, so a test must lower a clock or trigger before
 * it can give a new rising edge. Binding flags tell an adapter which ports are connected, and the
 * tests of the reset inputs bind those ports first.
 */
#include "synth/event_node_adapters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "testing/allocation_counter.h"

namespace synth {
namespace {

// Two lanes: per lane capture, threshold, hysteresis, gain, offset, reset value.
std::vector<float> bank_controls(float capture0, float capture1 = 0.0f) {
  // One value for the whole bank, then six per lane, 13 in all. Lane 0 has gain 2 and offset 1, so
  // its reset value -3 shows as 2 * -3 + 1 = -5; lane 1 passes values through unchanged.
  return {1, capture0, 0.5f, 0, 2, 1, -3, capture1, 0.5f, 0, 1, 0, 0};
}

// Input bindings with the listed ports connected.
struct Bindings {
  // Connected port numbers must stay below 128. span() is a view into this array, so it is valid
  // only while the object lives.
  std::array<bool, 128> flags{};
  std::size_t count = 0;
  Bindings(std::size_t n, std::initializer_list<std::size_t> connected) : count(n) {
    for (std::size_t p : connected) flags[p] = true;
  }
  InputBindings span() const { return std::span(flags).first(count); }
};

// Two lanes take 9 inputs, 3 shared and 3 per lane, and 10 outputs, 2 shared and 4 per lane. Lane
// 1's raw value is therefore at 2 + 4 = 6.
struct Bank {
  SampleHoldBankAdapter adapter;
  std::vector<float> in = std::vector<float>(9, 0.0f);
  std::vector<float> out = std::vector<float>(10, 0.0f);
  explicit Bank(const Bindings& bound = Bindings(9, {})) : adapter(2, bound.span()) {}
  void frame(const std::vector<float>& c) { adapter.process_frame(in, c, out); }
  float raw(int lane) const { return out[2 + 4 * lane]; }
  float value(int lane) const { return out[3 + 4 * lane]; }
  float sampled(int lane) const { return out[4 + 4 * lane]; }
  float tracking(int lane) const { return out[5 + 4 * lane]; }
};

TEST(SampleHoldBankAdapter, CapturesByModeAndMapsTheValue) {
  struct Case {
    float capture;
    std::vector<float> clock;
    std::vector<float> sampled;
  };
  // The clock runs 0, 1, 1, 0, 1. Mode 0 captures on frames 1 and 4, mode 1 on the fall at frame 3
  // and mode 2 on both kinds of edge. Modes 3 and 4 follow the input while the clock is high or
  // low.
  const Case cases[] = {
      {0, {0, 1, 1, 0, 1}, {0, 1, 0, 0, 1}},
      {7, {0, 1, 1, 0, 1}, {0, 1, 0, 0, 1}},  // unknown modes capture on rising edges
      {1, {0, 1, 1, 0, 1}, {0, 0, 0, 1, 0}},
      {2, {0, 1, 1, 0, 1}, {0, 1, 0, 1, 1}},
      {3, {0, 1, 1, 0, 1}, {0, 1, 1, 0, 1}},
      {4, {0, 1, 1, 0, 1}, {1, 0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    Bank b;
    b.in[2] = 1.0f;  // enabled
    const std::vector<float> controls = bank_controls(c.capture);
    for (std::size_t n = 0; n < c.clock.size(); ++n) {
      b.in[0] = c.clock[n];
      // The input differs on each frame, so the raw output tells which frame was captured: frame 1
      // gives 1.5 and a mapped value of 2 * 1.5 + 1 = 4.
      b.in[3] = static_cast<float>(n) + 0.5f;
      b.frame(controls);
      EXPECT_EQ(b.sampled(0), c.sampled[n]) << c.capture << " frame " << n;
      if (c.sampled[n] == 1.0f) {
        EXPECT_EQ(b.raw(0), b.in[3]);
        EXPECT_EQ(b.value(0), 2.0f * b.in[3] + 1.0f);
      }
      EXPECT_EQ(b.tracking(0), (c.capture >= 3 && c.capture <= 4) ? c.sampled[n] : 0.0f);
    }
  }
}

TEST(SampleHoldBankAdapter, ResetsWinOverCapturesAndNaNIsNeverHeld) {
  Bank b(Bindings(9, {5}));  // lane 0's reset has a cable
  b.in[2] = 1.0f;
  const std::vector<float> c = bank_controls(0);
  b.frame(c);  // the first frame loads the reset values
  EXPECT_EQ(b.raw(0), -3.0f);
  EXPECT_EQ(b.value(0), -5.0f);
  b.in[3] = 4.0f;
  b.in[0] = 1.0f;
  b.in[5] = 1.0f;  // lane reset and clock edge together
  b.frame(c);
  EXPECT_EQ(b.raw(0), -3.0f);
  EXPECT_EQ(b.sampled(0), 0.0f);
  EXPECT_EQ(b.sampled(1), 1.0f);  // lane 1 has no reset of its own
  b.in[0] = 0.0f;
  b.frame(c);
  b.in[3] = NAN;
  b.in[0] = 1.0f;
  b.frame(c);
  EXPECT_EQ(b.raw(0), -3.0f);
  EXPECT_EQ(b.sampled(0), 0.0f);
  b.in[2] = 0.0f;  // disabled: no captures
  b.in[3] = 9.0f;
  b.in[6] = 9.0f;
  b.in[0] = 0.0f;
  b.frame(c);
  b.in[0] = 1.0f;
  b.frame(c);
  EXPECT_EQ(b.raw(0), -3.0f);
  // A note start reloads every lane's reset value on the next frame.
  b.in[2] = 1.0f;
  b.in[0] = 0.0f;
  b.frame(c);
  b.in[0] = 1.0f;
  b.frame(c);
  EXPECT_EQ(b.raw(1), 9.0f);
  b.adapter.restart_on_note(c);
  // The clock falls on this frame, which captures nothing in mode 0, so the 0 on lane 1 is its
  // reset value and not a new sample of the input 9.
  b.in[0] = 0.0f;
  b.frame(c);
  EXPECT_EQ(b.raw(1), 0.0f);
}

TEST(SampleHoldBankAdapter, ShortSlicesLimitTheLanes) {
  Bank b;
  b.in[2] = 1.0f;
  std::vector<float> one_lane = bank_controls(0);
  // Seven controls are the shared one plus the six of lane 0, so one lane runs although the port
  // arrays have room for two. The 42 marks outputs that are left alone.
  one_lane.resize(7);
  b.out.assign(10, 42.0f);
  b.frame(one_lane);
  EXPECT_EQ(b.raw(0), -3.0f);
  EXPECT_EQ(b.raw(1), 42.0f);  // lane 1 not written
  EXPECT_DEATH(b.frame({}), "compiled node control storage matches its catalog");
}

// At 8000 Hz one millisecond is 8 samples, which turns the delays and widths below into frame
// counts. Inputs and outputs have 2 shared places and 3 per channel; channel k's trigger is in[2 +
// 3 * k].
struct Delay {
  TriggerDelayAdapter adapter;
  std::vector<float> in;
  std::vector<float> out;
  Delay(std::uint8_t channels, const Bindings& bound)
      : adapter(8000.0f, channels, bound.span()),
        in(2 + 3 * channels, 0.0f),
        out(2 + 3 * channels) {
    in[1] = 1.0f;  // enabled
  }
  void frame(const std::vector<float>& c) { adapter.process_frame(in, c, out); }
  float gate(int k) const { return out[2 + 3 * k]; }
  float event(int k) const { return out[3 + 3 * k]; }
  float busy(int k) const { return out[4 + 3 * k]; }
};

// Per channel: delay ms, width ms, threshold, hysteresis, retrigger, level.
std::vector<float> delay_controls(float coupling, std::size_t channels, float delay, float width,
                                  float retrigger = 1.0f) {
  // The second shared value lets a note start cancel pending jobs; NoteStartCancelsTheJobs clears
  // it to keep them. A high gate carries the level 0.75, not 1.
  std::vector<float> c{coupling, 1.0f};
  for (std::size_t k = 0; k < channels; ++k) {
    for (float v : {delay, width, 0.5f, 0.0f, retrigger, 0.75f}) c.push_back(v);
  }
  return c;
}

TEST(TriggerDelayAdapter, ZeroWidthFiresOneEventWithoutAGate) {
  Delay d(1, Bindings(5, {}));
  const std::vector<float> c = delay_controls(1, 1, 1.0f, 0.0f);  // 8 samples of delay
  std::vector<float> events, gates, busy;
  for (int n = 0; n < 12; ++n) {
    d.in[2] = n == 0 ? 1.0f : 0.0f;
    d.frame(c);
    events.push_back(d.event(0));
    gates.push_back(d.gate(0));
    busy.push_back(d.busy(0));
  }
  EXPECT_EQ(std::count(events.begin(), events.end(), 1.0f), 1);
  EXPECT_EQ(std::count(gates.begin(), gates.end(), 0.0f), 12);
  // If nothing fired, find returns the end and this becomes 12, which fails the check for 8.
  const auto fired = std::find(events.begin(), events.end(), 1.0f) - events.begin();
  EXPECT_EQ(fired, 8);
  for (int n = 0; n < 12; ++n) EXPECT_EQ(busy[n], n < fired ? 1.0f : 0.0f) << n;
}

TEST(TriggerDelayAdapter, BusyRetriggerModes) {
  struct Case {
    float mode;
    int high_after_retrigger;
  };
  // A 40-sample pulse retriggered with 30 samples left and a 10-sample width.
  const Case cases[] = {{2.0f, 30}, {1.0f, 10}, {0.0f, 30}, {9.0f, 10}};
  // Modes 0 and 2 leave the 30 samples still to run, mode 1 starts again with the new width of 10
  // samples, and the unknown mode 9 acts like mode 1.
  for (const Case& k : cases) {
    Delay d(1, Bindings(5, {}));
    std::vector<float> c = delay_controls(1, 1, 0.0f, 5.0f, k.mode);
    for (int n = 0; n < 10; ++n) {
      d.in[2] = n == 0 ? 1.0f : 0.0f;
      d.frame(c);
    }
    // Entry 3 is channel 0's width, now 1.25 ms * 8 = 10 samples. The pulse began with 5 ms * 8 =
    // 40, of which 10 have gone.
    c[3] = 1.25f;
    int high = 0;
    for (int n = 0; n < 60; ++n) {
      d.in[2] = n == 0 ? 1.0f : 0.0f;
      d.frame(c);
      high += d.gate(0) == 0.75f;
    }
    EXPECT_EQ(high, k.high_after_retrigger) << k.mode;
  }
}

TEST(TriggerDelayAdapter, SeriesCouplingAndCommonReset) {
  Delay series(3, Bindings(11, {}));
  series.in[2] = 1.0f;
  // Only channel 0 is triggered. With coupling 2 its event is passed along the chain, and at zero
  // delay all three channels fire within the same frame.
  series.frame(delay_controls(2, 3, 0.0f, 1.0f));
  for (int k = 0; k < 3; ++k) EXPECT_EQ(series.event(k), 1.0f) << k;
  EXPECT_EQ(series.out[1], 1.0f);

  Delay reset(1, Bindings(5, {0}));  // the common reset has a cable
  reset.in[0] = 1.0f;
  reset.in[2] = 1.0f;
  reset.frame(delay_controls(1, 1, 1.0f, 1.0f));
  EXPECT_EQ(reset.busy(0), 0.0f);
  reset.in[2] = 0.0f;
  // Twenty frames are longer than 8 samples of delay plus 8 of width, so a job that outlived the
  // reset would have time to fire.
  for (int n = 0; n < 20; ++n) {
    reset.frame(delay_controls(1, 1, 1.0f, 1.0f));
    EXPECT_EQ(reset.out[0], 0.0f);
  }
}

TEST(TriggerDelayAdapter, NoteStartCancelsTheJobs) {
  Delay d(1, Bindings(5, {}));
  const std::vector<float> c = delay_controls(1, 1, 10.0f, 1.0f);
  // The delay of 10 ms is 80 samples, far more than the frames run here, so busy can drop only
  // through the note start.
  d.in[2] = 1.0f;
  d.frame(c);
  EXPECT_EQ(d.busy(0), 1.0f);
  std::vector<float> keep = c;
  keep[1] = 0.0f;
  d.adapter.restart_on_note(keep);
  d.frame(c);
  EXPECT_EQ(d.busy(0), 1.0f);
  d.adapter.restart_on_note(c);
  d.in[2] = 0.0f;
  d.frame(c);
  EXPECT_EQ(d.busy(0), 0.0f);
  d.in[2] = 1.0f;
  d.frame(c);
  EXPECT_EQ(d.busy(0), 1.0f);
}

TEST(EventNodeAdapters, SampleHoldAndFramesAllocateNothing) {
  SampleHoldNode hold;
  std::vector<float> out(1);
  // The clock is still high on the second frame, so 4 is not taken. NaN counts as low, which arms
  // the edge again and lets 6 in.
  hold.process_frame(std::vector<float>{3.0f, 1.0f}, out);
  EXPECT_EQ(out[0], 3.0f);
  hold.process_frame(std::vector<float>{4.0f, 1.0f}, out);
  EXPECT_EQ(out[0], 3.0f);
  hold.process_frame(std::vector<float>{5.0f, NAN}, out);
  hold.process_frame(std::vector<float>{6.0f, 1.0f}, out);
  EXPECT_EQ(out[0], 6.0f);

  Bank b;
  // The 98 ports are 2 shared and 3 for each of 32 channels; every one is marked as connected.
  Bindings all(98, {});
  all.flags.fill(true);
  Delay d(32, all);
  const std::vector<float> bc = bank_controls(2, 3);
  const std::vector<float> dc = delay_controls(2, 32, 0.5f, 0.5f, 2.0f);
  // The control vectors are built before the counter starts, since building them inside the loop
  // would be counted.
  testing_support::AllocationCounter counter;
  for (int n = 0; n < 500; ++n) {
    b.in[0] = static_cast<float>(n % 3 == 0);
    d.in[2 + 3 * (n % 32)] = static_cast<float>(n % 2);
    b.frame(bc);
    d.frame(dc);
    b.adapter.copy_from_checkpoint(b.adapter);
  }
  const std::size_t allocations = counter.allocations();
  EXPECT_EQ(allocations, 0u);
}

}  // namespace
}  // namespace synth
