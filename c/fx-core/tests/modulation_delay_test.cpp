/*
 * Tests two delay effects that process one sample at a time from a ring: a chorus whose delay is
 * swept by an LFO, and a feedback echo whose delay is passed with each sample. Ring sizes are
 * fixed at construction from the sample rate and the longest delay, which is why out-of-range
 * rates and lengths are checked first. The signal tests use ramps and impulses, whose delayed
 * output can be worked out by hand. The rest covers non-finite input, repeatable output after
 * reset, and processing without allocation.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "fx/delay_line.h"
#include "fx/modulation_engine.h"
#include "testing/allocation_counter.h"
#include "testing/signals.h"

using fx::DelayLine;
using fx::ModulationEngine;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The ring is the 24 ms maximum in samples, rounded up, plus 3: 1152 + 3 at 48 kHz, and 1058.4 up
// to 1059 + 3 at 44.1 kHz. Rates are held between 1000 and 384000, and NaN becomes 48000.
TEST(ModulationEngine, RingHoldsTheLargestDelayAndItsNeighbours) {
  const struct {
    float rate, accepted;
    std::size_t ring;
  } cases[] = {{48000, 48000, 1155},
               {44100, 44100, 1062},
               {kNaN, 48000, 1155},
               {500, 1000, 27},
               {1e9f, 384000, 9219}};
  for (const auto& c : cases) {
    const ModulationEngine chorus(c.rate);
    EXPECT_EQ(chorus.sample_rate(), c.accepted) << c.rate;
    EXPECT_EQ(chorus.ring_size(), c.ring) << c.rate;
  }
}

TEST(ModulationEngine, SettersClampAndReplaceNonFiniteValuesByDefaults) {
  ModulationEngine chorus(48000);
  // One value goes to all three setters, so 50 shows each one's upper limit. The infinity row
  // follows a row that set zeros, which shows that a bad value brings back the default and does
  // not keep the last setting.
  const struct {
    float value, rate, depth, mix;
  } cases[] = {{kNaN, 0.5f, 6.0f, 0.4f},
               {50.0f, 20.0f, 24.0f, 1.0f},
               {-3.0f, 0.0f, 0.0f, 0.0f},
               {kInf, 0.5f, 6.0f, 0.4f},
               {0.25f, 0.25f, 0.25f, 0.25f}};
  for (const auto& c : cases) {
    chorus.set_rate(c.value);
    chorus.set_depth(c.value);
    chorus.set_mix(c.value);
    EXPECT_EQ(chorus.rate(), c.rate) << c.value;
    EXPECT_EQ(chorus.depth(), c.depth) << c.value;
    EXPECT_EQ(chorus.mix(), c.mix) << c.value;
  }
}

TEST(ModulationEngine, NoDepthOrNoMixReturnsTheInput) {
  const auto x = testing_support::noise(5000, 3);
  const struct {
    float depth, mix;
  } cases[] = {{0.0f, 1.0f}, {0.0f, 0.4f}, {6.0f, 0.0f}, {24.0f, 0.0f}};
  for (const auto& c : cases) {
    ModulationEngine chorus(48000);
    chorus.set_rate(3.0f);
    chorus.set_depth(c.depth);
    chorus.set_mix(c.mix);
    for (float v : x) {
      const float y = chorus.process(v);
      // With no mix the input must come back bit for bit. With no depth the dry and wet parts are
      // the same sample, but adding them may round, hence the tolerance.
      if (c.mix == 0.0f) {
        ASSERT_EQ(y, v);
      } else {
        ASSERT_NEAR(y, v, 1e-7f);
      }
    }
  }
}

// The interpolation reproduces a ramp exactly, so with mix 1 a ramp comes out
// lowered by the delay in samples: at a still LFO (phase 0) half the depth,
// fractional or whole, and with the LFO running every delay from 0 to the depth.
TEST(ModulationEngine, ReadsTheRampAtTheLfosDelay) {
  for (float depth_ms : {0.02f, 2.0f, 1.3f, 24.0f}) {
    ModulationEngine chorus(48000);
    chorus.set_rate(0.0f);
    chorus.set_depth(depth_ms);
    chorus.set_mix(1.0f);
    // There are 48 samples to the millisecond, and phase 0 sits at the middle of the sweep: 1.3 ms
    // gives 31.2 samples and 24 ms gives 576.
    const float delay = depth_ms * 48.0f / 2.0f;
    for (int n = 0; n < 2000; ++n) {
      const float y = chorus.process(static_cast<float>(n));
      // The first outputs still read the empty ring; the longest delay here, 576 samples, is over
      // by sample 600.
      if (n > 600) {
        ASSERT_NEAR(static_cast<float>(n) - y, delay, 2e-3f) << depth_ms << " " << n;
      }
    }
  }
  ModulationEngine chorus(48000);
  chorus.set_rate(5.0f);
  chorus.set_depth(5.0f);
  chorus.set_mix(1.0f);
  float lowest = 1e9f, highest = -1e9f;
  for (int n = 0; n < 30000; ++n) {
    const float delay = static_cast<float>(n) - chorus.process(static_cast<float>(n));
    // The deepest delay is 5 ms, or 240 samples, so by 300 the reads land on the ramp. The
    // remaining samples cover about three LFO cycles of 9600 each, enough to touch both extremes.
    if (n < 300) continue;
    lowest = std::min(lowest, delay);
    highest = std::max(highest, delay);
  }
  EXPECT_GT(lowest, -0.01f);
  EXPECT_LT(lowest, 0.01f);
  EXPECT_GT(highest, 239.99f);
  EXPECT_LT(highest, 240.01f);
}

TEST(ModulationEngine, NonFiniteInputCountsAsZeroAndResetRestarts) {
  const auto x = testing_support::noise(3000, 5);
  // The second engine gets plain zeros where the first gets bad samples, so the two must stay
  // identical if bad input is stored as zero.
  ModulationEngine chorus(48000), zeros(48000);
  for (auto* c : {&chorus, &zeros}) c->set_mix(1.0f);
  std::vector<float> first;
  for (float v : x) {
    first.push_back(chorus.process(v));
    zeros.process(v);
  }
  EXPECT_EQ(chorus.process(kNaN), zeros.process(0.0f));
  EXPECT_EQ(chorus.process(kInf), zeros.process(0.0f));
  // 1200 steps are more than the 1155 slots of the ring, so a bad value left in it would have been
  // overwritten or read by then.
  for (int n = 0; n < 1200; ++n) ASSERT_EQ(chorus.process(0.1f), zeros.process(0.1f)) << n;
  chorus.reset();
  // An exact repeat needs the LFO phase to restart as well as the ring to be cleared.
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(chorus.process(x[i]), first[i]) << i;
}

// The ring is the longest delay in samples plus one: 800 ms at 48 kHz gives 38400 + 1. A NaN or
// negative length leaves a single slot, lengths stop at 60 seconds, and rates are held between
// 1000 and 768000.
TEST(DelayLine, RingHoldsTheMaximumDelay) {
  const struct {
    float max_ms, rate, accepted;
    std::size_t ring;
  } cases[] = {{800, 48000, 48000, 38401}, {800, kNaN, 48000, 38401}, {kNaN, 48000, 48000, 1},
               {-5, 48000, 48000, 1},      {1e9f, 1000, 1000, 60001}, {10, 1e9f, 768000, 7681},
               {10, 10, 1000, 11}};
  for (const auto& c : cases) {
    const DelayLine line(c.max_ms, c.rate);
    EXPECT_EQ(line.sample_rate(), c.accepted) << c.max_ms << " " << c.rate;
    EXPECT_EQ(line.ring_size(), c.ring) << c.max_ms << " " << c.rate;
  }
}

TEST(DelayLine, SettersClampAndIgnoreNonFiniteValues) {
  DelayLine line(800, 48000);
  EXPECT_EQ(line.feedback(), 0.3f);
  EXPECT_EQ(line.mix(), 0.5f);
  line.set_feedback(1.5f);
  line.set_mix(-1.0f);
  EXPECT_EQ(line.feedback(), 0.99f);
  EXPECT_EQ(line.mix(), 0.0f);
  // Unlike the chorus, the delay line ignores a bad value: the settings stay at 0.99 and 0, not at
  // the initial 0.3 and 0.5.
  line.set_feedback(kNaN);
  line.set_mix(kInf);
  EXPECT_EQ(line.feedback(), 0.99f);
  EXPECT_EQ(line.mix(), 0.0f);
}

// An impulse and its repeats: each comes d samples after the last, scaled by
// the feedback once more, and leaves the line scaled by the mix.
TEST(DelayLine, RepeatsEveryDelayDecayingByTheFeedback) {
  // Delays round to whole samples, so 0.02 ms, or 0.96 samples, becomes 1. The 900 ms case is cut
  // to the line's maximum of 800.
  const struct {
    float delay_ms;
    std::size_t d;
  } cases[] = {{10.0f, 480}, {0.02f, 1}, {900.0f, 38400}, {800.0f, 38400}};
  for (const auto& c : cases) {
    DelayLine line(800, 48000);
    line.set_feedback(0.99f);
    line.set_mix(0.25f);
    std::vector<float> y(3 * c.d + 5);
    for (std::size_t n = 0; n < y.size(); ++n)
      y[n] = line.process(n == 0 ? 1.0f : 0.0f, c.delay_ms);
    // The dry part leaves at once with 1 - 0.25. The first repeat is then 0.25 and the second 0.25
    // * 0.99 = 0.2475.
    EXPECT_EQ(y[0], 0.75f);
    float repeat = 0.25f;
    for (std::size_t n = 1; n < y.size(); ++n) {
      if (n % c.d == 0) {
        ASSERT_EQ(y[n], repeat) << c.delay_ms << " " << n;
        repeat *= 0.99f;
      } else {
        ASSERT_EQ(y[n], 0.0f) << c.delay_ms << " " << n;
      }
    }
  }
}

// Delays that round to 0 samples pass the input through unchanged but store it:
// a later read 5 samples back finds it.
TEST(DelayLine, NoDelayPassesTheInputThroughAndStoresIt) {
  for (float delay_ms : {0.0f, 0.01f, -3.0f, kNaN, -kInf}) {
    DelayLine line(800, 48000);
    line.set_mix(1.0f);
    line.set_feedback(0.5f);
    const float inputs[] = {0.7f, -0.2f, 0.1f, 0.4f, -0.6f};
    // The mix is 1, so an ordinary wet read would not return the current input; a zero delay goes
    // around the mix.
    for (float v : inputs) ASSERT_EQ(line.process(v, delay_ms), v) << delay_ms;
    // Five samples are 5/48 ms. The value comes back as 0.7 although feedback is 0.5, so the
    // earlier calls stored the plain input.
    EXPECT_EQ(line.process(0.0f, 5.0f / 48.0f), 0.7f) << delay_ms;
  }
}

TEST(DelayLine, NonFiniteInputCountsAsZero) {
  DelayLine line(100, 48000);
  line.set_mix(1.0f);
  EXPECT_EQ(line.process(kNaN, 0.0f), 0.0f);
  EXPECT_EQ(line.process(kInf, 1.0f), 0.0f);
  float y = 0.0f;
  // At 1 ms the read lies 48 samples back. The 47th call reads the slot written by the NaN call,
  // and the next one reads the slot of the infinity.
  for (int n = 0; n < 47; ++n) y = line.process(0.0f, 1.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(line.process(0.0f, 1.0f), 0.0f);  // the stored infinity became 0
}

TEST(DelayLine, ResetClearsTheRing) {
  DelayLine line(100, 48000);
  const auto x = testing_support::noise(6000, 8);
  std::vector<float> first;
  // 37 ms is 1776 samples, so 6000 inputs hold several repeats and also wrap the 4801-slot ring
  // before the reset.
  for (float v : x) first.push_back(line.process(v, 37.0f));
  line.reset();
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(line.process(x[i], 37.0f), first[i]) << i;
}

TEST(ModulationAndDelay, ProcessAndResetAllocateNothing) {
  ModulationEngine chorus(48000);
  DelayLine echo(800, 48000);
  // The counter starts after both constructors, whose rings may allocate; only processing and
  // reset are counted.
  testing_support::AllocationCounter counter;
  float sum = 0.0f;
  for (int n = 0; n < 5000; ++n) {
    // The delay moves from 250 to almost 750 ms, within the line's 800, so the read position
    // shifts while audio runs.
    sum += echo.process(chorus.process(std::sin(0.01f * n)), 250.0f + 0.1f * n);
  }
  chorus.reset();
  echo.reset();
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
