/*
 * Checks the conversions between milliseconds and beats in both directions. Both hold the tempo to
 * 20 to 300 BPM and replace a non-finite tempo with 120.
 */
#include "vst3/beat_time.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(BeatTime, MillisecondsToBeatsAtTheClampedTempo) {
  struct Case {
    double ms;
    double tempo;
    double beats;
    double per_second;
  };
  // 3000 ms at 10 BPM is computed at 20 BPM, a third of a beat a second, which gives 1 beat. An
  // infinite tempo gives 120, not the upper limit.
  const Case cases[] = {
      {500.0, 120.0, 1.0, 2.0}, {60.0, 120.0, 0.12, 2.0},         {1000.0, kNaN, 2.0, 2.0},
      {1000.0, kInf, 2.0, 2.0}, {3000.0, 10.0, 1.0, 20.0 / 60.0}, {1000.0, 400.0, 5.0, 5.0},
      {0.0, 90.0, 0.0, 1.5},
  };
  for (const Case& c : cases) {
    const vst3::BeatTime b = vst3::ms_to_beats(c.ms, c.tempo);
    EXPECT_DOUBLE_EQ(b.beats, c.beats) << c.ms << " ms at " << c.tempo;
    EXPECT_DOUBLE_EQ(b.beats_per_second, c.per_second) << c.tempo;
  }
}

TEST(BeatTime, BeatsToMillisecondsRoundsAndNeverGoesNegative) {
  struct Case {
    double beats;
    double tempo;
    std::uint64_t ms;
  };
  // At 120 BPM a beat is 500 ms, so 0.0009 beats is 0.45 ms and rounds to 0. Infinite beats give
  // 0, but a huge finite value stops at the largest integer.
  const Case cases[] = {
      {1.0, 120.0, 500},  {0.001, 120.0, 1},  // 0.5 ms rounds away from zero
      {0.0009, 120.0, 0}, {-1.0, 120.0, 0},
      {kNaN, 120.0, 0},   {kInf, 120.0, 0},
      {1.0, kNaN, 500},   {1.0, 1000.0, 200},
      {1.0, 5.0, 3000},   {1e300, 120.0, std::numeric_limits<std::uint64_t>::max()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vst3::beats_to_ms(c.beats, c.tempo), c.ms) << c.beats << " at " << c.tempo;
}

}  // namespace
