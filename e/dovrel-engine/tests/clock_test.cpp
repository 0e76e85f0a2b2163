/*
 * Checks how a clock turns tempo and meter maps into BPM, ticks, seconds and measure spans. Clocks
 * come from a clamping factory, from explicit maps or from stored data, and are compared through
 * their stored form or their query results. Out-of-range inputs are tested along with ordinary
 * ones, since the queries must answer with a bounded value instead of wrapping or looping on. Most
 * expected ticks use 960 per quarter, so a 4/4 bar is 3840 ticks.
 */
#include "dovrel/domain/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace dovrel {
namespace {

// Empty lists are accepted and stand for 120 BPM and 4/4 from tick 0.
Clock make(std::uint16_t ppq, std::vector<Tempo> tempos, std::vector<Meter> meters) {
  auto clock = Clock::create(ppq, tempos, meters);
  EXPECT_TRUE(clock.has_value());
  return *clock;
}

TEST(Clock, WithTempoClampsAndDefaults) {
  struct Case {
    float bpm;
    std::uint32_t micros;
  };
  // Finite tempos are clamped to 24..300 BPM, so 10 and -5 both give 60,000,000 / 24 = 2,500,000
  // microseconds per quarter. NaN and both infinities take the 120 BPM default instead of a limit.
  // 90 BPM gives 666,666.67, rounded to 666,667.
  const Case cases[] = {
      {std::nanf(""), 500'000}, {INFINITY, 500'000}, {-INFINITY, 500'000}, {10.0f, 2'500'000},
      {1000.0f, 200'000},       {120.0f, 500'000},   {90.0f, 666'667},     {-5.0f, 2'500'000},
  };
  for (const Case& c : cases) {
    Clock clock = Clock::with_tempo(c.bpm, 3, 8);
    ClockData data = clock.to_data();
    EXPECT_EQ(data.ppq, 960);
    ASSERT_EQ(data.tempos.size(), 1u);
    EXPECT_EQ(data.tempos[0], (Tempo{0, c.micros})) << c.bpm;
    EXPECT_EQ(data.meters, (std::vector<Meter>{{0, 3, 8}}));
  }
  // A meter the map refuses falls back to 120 BPM in 4/4.
  ClockData fallback = Clock::with_tempo(90.0f, 0, 3).to_data();
  // The valid 90 BPM is dropped together with the bad meter: the fallback replaces the whole
  // clock.
  EXPECT_EQ(fallback.tempos, (std::vector<Tempo>{{0, 500'000}}));
  EXPECT_EQ(fallback.meters, (std::vector<Meter>{{0, 4, 4}}));
}

TEST(Clock, StoredFormIsExplicitAndReadsBack) {
  auto empty = Clock::from_data(ClockData{960, {}, {}});
  ASSERT_TRUE(empty.has_value());
  ClockData written = empty->to_data();
  EXPECT_EQ(written.tempos, (std::vector<Tempo>{{0, 500'000}}));
  EXPECT_EQ(written.meters, (std::vector<Meter>{{0, 4, 4}}));
  EXPECT_EQ(empty->bpm_at(0), 120.0f);
  EXPECT_EQ(empty->bpm_at(1'000'000), 120.0f);

  Clock rich = make(480, {{0, 400'000}, {960, 600'000}}, {{0, 3, 4}, {1440, 4, 4}, {1440, 5, 8}});
  auto back = Clock::from_data(rich.to_data());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, rich);
  // A tempo takes effect on its own tick: 959 still reads 400,000 microseconds (150 BPM), 960
  // already 600,000 (100 BPM).
  EXPECT_EQ(rich.bpm_at(959), 150.0f);
  EXPECT_EQ(rich.bpm_at(960), 100.0f);

  auto refused = Clock::from_data(ClockData{0, {}, {}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(midi::error_text(refused.error()), "MIDI ticks per quarter must be in 1..=32767");
}

TEST(Clock, TickAtSecondsAnswersZeroWhereTheMapRefuses) {
  Clock clock = Clock::with_tempo(120.0f, 4, 4);
  EXPECT_EQ(clock.tick_at_seconds(-1.0), 0u);
  EXPECT_EQ(clock.tick_at_seconds(std::nan("")), 0u);
  // Too large a time also gives 0, not the last tick.
  EXPECT_EQ(clock.tick_at_seconds(1e300), 0u);
  EXPECT_EQ(clock.tick_at_seconds(1.0), 1920u);
  EXPECT_EQ(clock.seconds_at_tick(1920), 1.0);
}

TEST(Clock, MeasuresRestartTheirBarsAtMeterChanges) {
  using Spans = std::vector<MeasureSpan>;
  struct Case {
    const char* what;
    std::vector<Meter> meters;
    std::uint64_t from, to;
    Spans spans;
  };
  // Spans list start, end, the tick of the governing meter, beats, unit and whether the bar was
  // cut short. A 3/4 or 6/8 bar lasts 2880 ticks, so 5000 leads to 7880. The range end is
  // exclusive, but the last bar runs its full length past it.
  const Case cases[] = {
      {"an empty range holds one measure", {}, 0, 0, {{0, 3840, 0, 4, 4, false}}},
      {"a change inside a bar cuts it short",
       {{0, 4, 4}, {5000, 3, 4}},
       0,
       10000,
       {{0, 3840, 0, 4, 4, false},
        {3840, 5000, 0, 4, 4, true},
        {5000, 7880, 5000, 3, 4, false},
        {7880, 10760, 5000, 3, 4, false}}},
      {"bars laid from the requested start",
       {},
       480,
       8000,
       {{480, 4320, 0, 4, 4, false}, {4320, 8160, 0, 4, 4, false}}},
      {"a change on a bar line is not partial",
       {{0, 4, 4}, {3840, 6, 8}},
       0,
       3841,
       {{0, 3840, 0, 4, 4, false}, {3840, 6720, 3840, 6, 8, false}}},
      {"a start after a change is governed by it",
       {{0, 4, 4}, {3840, 6, 8}},
       4000,
       4001,
       {{4000, 6880, 3840, 6, 8, false}}},
  };
  for (const Case& c : cases) {
    Clock clock = make(960, {}, c.meters);
    EXPECT_EQ(clock.measures(c.from, c.to), c.spans) << c.what;
  }
}

TEST(Clock, MeasuresStopAtTheirBound) {
  Clock clock = Clock::with_tempo(120.0f, 4, 4);
  auto spans = clock.measures(0, ~0ull);
  ASSERT_EQ(spans.size(), Clock::kMaxMeasures);
  // The cap ends the list at tick 15,728,640, far short of the requested end.
  EXPECT_EQ(spans.back().end, 4096u * 3840u);
  EXPECT_LT(spans.back().end, ~0ull);
  // A bar of 1/128 at 1 PPQ is shorter than a tick: every measure still advances.
  Clock tiny = make(1, {}, {{0, 1, 128}});
  // The exact length would be 4/128 of a tick; each bar is raised to one tick, giving ten bars for
  // ten ticks.
  auto small = tiny.measures(0, 10);
  ASSERT_EQ(small.size(), 10u);
  for (std::size_t i = 0; i < small.size(); ++i) {
    EXPECT_EQ(small[i].start, i);
    EXPECT_EQ(small[i].end, i + 1);
  }
  // Near the end of the tick range the measures stop instead of wrapping.
  auto last = clock.measures(~0ull - 10, ~0ull);
  ASSERT_FALSE(last.empty());
  // A full 3840-tick bar from here would overflow 64 bits, so its end is held at the largest tick.
  EXPECT_EQ(last.front().end, ~0ull);
}

}  // namespace
}  // namespace dovrel
