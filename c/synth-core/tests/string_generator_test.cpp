/*
 * Plucks a StringGenerator and measures what comes out: pitch, decay time, brightness, loudness
 * bounds and repeatability. Most tests follow the same path: build a string from rate, lowest
 * frequency and seed, set damping or decay and call update(), then excite() it and collect samples
 * through run(). The pitch and decay figures come from the measuring helpers of string_signal.h.
 * Output continues from the string's current state, so a test that needs a fresh start builds a
 * new generator or calls silence().
 */
#include "synth/string_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "string_signal.h"
#include "testing/allocation_counter.h"

namespace synth {
namespace {

using testing_signal::decay_seconds_60;
using testing_signal::pitch_hz;

std::vector<float> run(StringGenerator& g, std::size_t frames) {
  std::vector<float> out(frames);
  for (float& v : out) v = g.next_sample().value;
  return out;
}

TEST(StringGenerator, LineIsSizedForTheLowestFrequencyWithHeadroom) {
  struct Case {
    float rate, lowest;
    std::size_t capacity;
  };
  // The capacity is ceil(rate / lowest x 1.01) after both inputs are limited: 48000 / 20 = 2400
  // gives 2424, 8000 / 20 = 400 gives 404, and 48000 / 5 = 9600 gives 9696.
  const Case cases[] = {
      {48000.0f, 20.0f, 2424}, {44100.0f, 20.0f, 2228},  // ceil(2205 x 1.01) = ceil(2227.05)
      {NAN, NAN, 2424},                                  // 48000 Hz, lowest 20 Hz
      {1000.0f, 20.0f, 404},                             // rate raised to 8000
      {48000.0f, 1.0f, 9696},                            // lowest raised to 5 Hz
  };
  for (const Case& c : cases) {
    StringGenerator g(c.rate, c.lowest, 1);
    EXPECT_EQ(g.capacity(), c.capacity) << c.rate << " " << c.lowest;
    EXPECT_EQ(g.line_length(), c.capacity + 8);
  }
}

TEST(StringGenerator, PlaysTheExcitedPitchUpToAnEighthOfTheRate) {
  struct Case {
    float asked, plays;
  };
  const Case cases[] = {{110.0f, 110.0f},   {220.0f, 220.0f},    {440.0f, 440.0f},
                        {1318.5f, 1318.5f}, {10000.0f, 6000.0f}, {5.0f, 20.0f}};
  for (const Case& c : cases) {
    StringGenerator g(48000.0f, 20.0f, 7);
    g.set_decay_seconds(4.0f);
    g.update();
    g.excite(c.asked, 1.0f, 0.8f, 0.2f);
    EXPECT_EQ(g.frequency(), c.plays);
    // High strings lose more per period in the loss filter than the loop gain may
    // restore: measure within the first 0.1 s.
    // The first difference drops the slow residue of the DC blocker.
    std::vector<float> out = run(g, 5280);
    // Runs from the end down so that out[i - 1] is still the raw sample when it is subtracted.
    for (std::size_t i = out.size() - 1; i > 0; --i) out[i] -= out[i - 1];
    // Skipping 480 of the 5280 frames leaves 0.1 s. The search stays within a factor of 1.5 of the
    // expected pitch, so the equally strong match at two periods is out of reach: 440 Hz has a
    // period of about 109 lags, and the search ends at 164.
    const double f =
        pitch_hz(std::span<const float>(out).subspan(480), 48000.0, c.plays / 1.5, c.plays * 1.5);
    // A parabola through lags of an eight-sample period is coarser.
    EXPECT_NEAR(f / c.plays, 1.0, c.plays > 5000.0f ? 0.01 : 0.003) << c.asked;
  }
}

TEST(StringGenerator, SameSeedAndCallsRepeatAndSilenceStartsOver) {
  StringGenerator a(48000.0f, 20.0f, 12345), b(48000.0f, 20.0f, 12345);
  a.excite(330.0f, 0.7f, 0.5f, 0.3f);
  b.excite(330.0f, 0.7f, 0.5f, 0.3f);
  const std::vector<float> first = run(a, 3000);
  EXPECT_EQ(first, run(b, 3000));
  a.excite(330.0f, 0.7f, 0.5f, 0.3f);  // a re-pluck adds to the ringing string
  EXPECT_NE(run(a, 3000), first);
  a.silence();
  EXPECT_EQ(a.energy(), 0.0f);
  // The noise state must return to the seed as well, or the next pluck would draw a different
  // burst and could not equal the first.
  EXPECT_EQ(a.seed_state(), 12345u);
  a.excite(330.0f, 0.7f, 0.5f, 0.3f);
  EXPECT_EQ(run(a, 3000), first);
}

TEST(StringGenerator, SeedZeroIsTheDefaultSeed) {
  StringGenerator zero(48000.0f, 20.0f, 0), named(48000.0f, 20.0f, 795749149u);
  EXPECT_EQ(zero.initial_seed(), 795749149u);
  zero.excite(500.0f, 1.0f, 0.8f, 0.2f);
  named.excite(500.0f, 1.0f, 0.8f, 0.2f);
  EXPECT_EQ(zero.seed_state(), named.seed_state());
  EXPECT_EQ(run(zero, 2000), run(named, 2000));
}

TEST(StringGenerator, DecayTimeSetsTheSixtyDecibelFall) {
  for (float seconds : {0.08f, 0.3f, 1.0f}) {
    StringGenerator g(48000.0f, 20.0f, 3);
    g.set_damping(0.0f);
    g.set_decay_seconds(seconds);
    g.update();
    g.excite(440.0f, 1.0f, 0.3f, 0.2f);
    const std::vector<float> out = run(g, static_cast<std::size_t>(48000 * seconds));
    // The fit stops once a 10 ms window lies 30 dB below the first, about half the decay time, and
    // its slope is extended to 60 dB. At 0.08 s that leaves only a handful of windows.
    EXPECT_NEAR(decay_seconds_60(out, 48000.0, 480, 480, 30.0) / seconds, 1.0, 0.1) << seconds;
  }
}

TEST(StringGenerator, BrightnessOpensTheBurstFilter) {
  // Sign changes in the first period count how much high-frequency noise the burst has.
  const auto crossings = [](float brightness) {
    StringGenerator g(48000.0f, 20.0f, 99);
    g.excite(50.0f, 1.0f, brightness, 0.5f);
    // One period of 50 Hz is 960 frames, so 900 frames end before the burst comes round again.
    const std::vector<float> out = run(g, 900);
    int n = 0;
    for (std::size_t i = 1; i < out.size(); ++i) n += (out[i - 1] < 0) != (out[i] < 0);
    return n;
  };
  const int dark = crossings(0.0f), bright = crossings(1.0f);
  EXPECT_GT(bright, 4 * dark);
}

TEST(StringGenerator, SilentExciteAddsNothing) {
  StringGenerator g(48000.0f, 20.0f, 5);
  g.excite(300.0f, 0.0f, 0.8f, 0.2f);
  EXPECT_EQ(g.energy(), 0.0f);
  for (float v : run(g, 500)) ASSERT_EQ(v, 0.0f);
  g.excite(300.0f, 0.5f, 0.8f, 0.2f);
  const float before = g.energy();
  g.excite(300.0f, 0.0f, 0.8f, 0.2f);
  EXPECT_EQ(g.energy(), before);
  g.excite(NAN, NAN, NAN, NAN);  // 220 Hz, full amplitude
  EXPECT_EQ(g.frequency(), 220.0f);
  EXPECT_GT(g.energy(), before);
}

TEST(StringGenerator, LoopGainStaysBelowOneForEveryTuning) {
  for (float rate : {8000.0f, 44100.0f, 192000.0f}) {
    for (float damping : {0.0f, 0.21f, 0.6f}) {
      // The pitches run from the lowest the line is sized for up to the eighth of the rate where
      // excite() stops; at 8000 Hz the last two are both 1000 Hz.
      for (float hz : {20.0f, 100.0f, 1000.0f, rate * 0.125f}) {
        StringGenerator g(rate, 20.0f, 1);
        g.set_damping(damping);
        g.set_decay_seconds(20.0f);
        g.update();
        g.excite(hz, 1.0f, 1.0f, 0.2f);
        EXPECT_GE(g.delay(), 2.0f);
        EXPECT_LE(g.delay(), float(g.line_length()));
        const std::vector<float> out = run(g, static_cast<std::size_t>(rate));
        for (float v : out) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 4.0f);
      }
    }
  }
}

TEST(StringGenerator, PluckAndRenderDoNotAllocate) {
  StringGenerator g(48000.0f, 20.0f, 5);
  // Counting starts after construction, so whatever the constructor allocates is left out.
  testing_support::AllocationCounter counter;
  float sum = 0.0f;
  for (int i = 0; i < 4; ++i) {
    g.excite(100.0f + 50.0f * i, 0.8f, 0.5f, 0.2f);
    g.set_decay_seconds(0.5f);
    g.update();
    for (int j = 0; j < 1000; ++j) sum += g.next_sample().value;
    g.silence();
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace synth
