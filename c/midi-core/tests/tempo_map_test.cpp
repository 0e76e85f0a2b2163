/*
 * Checks, through small hand-computed cases, how a TempoMap is built from tempo and meter lists,
 * how it converts between ticks and seconds, and how rescale_ticks rounds. Tests of valid maps
 * build through make, while the refusal test calls create itself to read the error. The expected
 * tempo points show that elapsed is a running sum of ticks times micros, not yet divided by the
 * ticks per quarter, which keeps it an exact integer. Seconds are that sum divided by ppq times
 * 1e6.
 */
#include "midi/tempo_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace midi {
namespace {

// For input that create accepts. Leaving the meters out gives the opening 4/4 alone.
TempoMap make(std::uint16_t ppq, std::vector<Tempo> tempos, std::vector<Meter> meters = {}) {
  auto map = TempoMap::create(ppq, tempos, meters);
  EXPECT_TRUE(map.has_value());
  return *map;
}

TEST(TempoMap, NoInputIsOneHundredTwentyInFourFour) {
  TempoMap map = make(960, {});
  ASSERT_EQ(map.tempo_points().size(), 1u);
  EXPECT_EQ(map.tempo_points()[0], (TempoPoint{0, 500'000, 0}));
  ASSERT_EQ(map.meter_points().size(), 1u);
  // The last field is ppq * 128 / unit, the length of one beat in 1/32 ticks: 960 * 128 / 4 =
  // 30'720. It depends on the unit and not on the beats, and stays whole for units up to 128.
  EXPECT_EQ(map.meter_points()[0], (MeterPoint{0, 4, 4, 1, 30'720}));
  EXPECT_EQ(map.seconds_at_tick(960), 0.5);
}

TEST(TempoMap, LastTempoAtOneTickWins) {
  TempoMap map = make(480, {{0, 600'000}, {0, 400'000}});
  ASSERT_EQ(map.tempo_points().size(), 1u);
  EXPECT_EQ(map.tempo_points()[0].micros, 400'000u);
}

// The first 960 ticks run at the implied 500'000 and add 480'000'000. The next 960 at 250'000 add
// 240'000'000, and 720'000'000 / (960 * 1e6) = 0.75 s. Going back, 0.5 s falls exactly on the
// change and must give its tick, 960.
TEST(TempoMap, ConvertsAcrossATempoChangeBothWays) {
  TempoMap map = make(960, {{960, 250'000}});
  ASSERT_EQ(map.tempo_points().size(), 2u);
  EXPECT_EQ(map.tempo_points()[1].elapsed, static_cast<unsigned __int128>(960u * 500'000u));
  EXPECT_EQ(map.seconds_at_tick(1920), 0.75);
  EXPECT_EQ(map.tick_at_seconds(0.75), 1920u);
  EXPECT_EQ(map.tick_at_seconds(0.5), 960u);
  EXPECT_EQ(map.tick_at_seconds(0.25), 480u);
}

TEST(TempoMap, ElapsedSumsStayExactBeyondSixtyFourBits) {
  // Two segments of almost 2^64 ticks at the largest tempo: the sum needs 128 bits.
  const std::uint64_t big = std::numeric_limits<std::uint64_t>::max() / 2;
  // Each segment is 2^63 - 1 ticks long, so 2 * big is 2^64 - 2 and still fits a tick. The second
  // point repeats the first tempo and must still be kept, since the check below reads index 2.
  TempoMap map = make(1, {{0, 0xFFFFFF}, {big, 0xFFFFFF}, {2 * big, 1}});
  // The cast comes before the multiplication, so the product of about 2^88 is formed in 128 bits.
  const unsigned __int128 expected = static_cast<unsigned __int128>(2 * big) * 0xFFFFFFu;
  EXPECT_EQ(map.tempo_points()[2].elapsed, expected);
  EXPECT_EQ(map.seconds_at_tick(2 * big), static_cast<double>(expected) / 1e6);
}

TEST(TempoMap, ElapsedConvertsToDoubleRoundingToNearest) {
  // 2^60 + 129 lies just above the midpoint between the doubles 2^60 and 2^60 + 256:
  // a truncating conversion would give 2^60.
  TempoMap map = make(1, {{0, 1}});
  // With one tick per quarter and one microsecond per quarter, elapsed equals the tick itself, so
  // this value reaches the conversion to double unchanged.
  const std::uint64_t tick = (1ull << 60) + 129;
  EXPECT_EQ(map.seconds_at_tick(tick), static_cast<double>((1ull << 60) + 256) / 1e6);
}

// Each bad value sits next to a limit where there is one: 32768 is one past the largest ppq, which
// the last line accepts, and 0x1000000 is one past 24 bits. Only decreasing ticks are refused;
// equal ticks are valid and the last one wins.
TEST(TempoMap, RefusesBadInput) {
  struct Case {
    const char* what;
    std::uint16_t ppq;
    std::vector<Tempo> tempos;
    std::vector<Meter> meters;
    TempoMapError error;
  };
  const Case cases[] = {
      {"ppq 0", 0, {}, {}, TempoMapError::TicksPerQuarter},
      {"ppq 32768", 32768, {}, {}, TempoMapError::TicksPerQuarter},
      {"ppq 65535", 65535, {}, {}, TempoMapError::TicksPerQuarter},
      {"decreasing tempo ticks",
       480,
       {{480, 250'000}, {240, 500'000}},
       {},
       TempoMapError::TempoPoints},
      {"micros 0", 480, {{0, 0}}, {}, TempoMapError::TempoPoints},
      {"micros above 24 bits", 480, {{0, 0x1000000}}, {}, TempoMapError::TempoPoints},
      {"decreasing meter ticks", 480, {}, {{960, 3, 4}, {480, 4, 4}}, TempoMapError::Meters},
      {"unit 0", 480, {}, {{0, 4, 0}}, TempoMapError::Meters},
      {"unit 3", 480, {}, {{0, 4, 3}}, TempoMapError::Meters},
      {"beats 0", 480, {}, {{0, 0, 4}}, TempoMapError::Meters},
      // The ppq is checked first, then tempos, then meters.
      {"ppq before tempo", 0, {{0, 0}}, {{0, 0, 4}}, TempoMapError::TicksPerQuarter},
      {"tempo before meter", 480, {{0, 0}}, {{0, 0, 4}}, TempoMapError::TempoPoints},
  };
  for (const Case& c : cases) {
    auto map = TempoMap::create(c.ppq, c.tempos, c.meters);
    // Must stop the test on failure, because error() may only be read when no value is held.
    ASSERT_FALSE(map.has_value()) << c.what;
    EXPECT_EQ(map.error(), c.error) << c.what;
  }
  EXPECT_EQ(error_text(TempoMapError::TicksPerQuarter),
            "MIDI ticks per quarter must be in 1..=32767");
  EXPECT_EQ(error_text(TempoMapError::TempoPoints),
            "MIDI tempo points need ordered ticks and a representable tempo");
  EXPECT_EQ(error_text(TempoMapError::Meters),
            "MIDI meters need ordered ticks and a representable signature");
  EXPECT_EQ(make(32767, {}).ppq(), 32767);
}

// Negative zero equals zero and is a position, so a test of the sign bit would be wrong. -1e-300
// would round to tick 0 but is still refused, so the sign has to be judged before rounding. At
// 1920 ticks a second, 1e17 s is 1.92e20 ticks, beyond 2^64.
TEST(TempoMap, TickAtSecondsRefusesWhatIsNotAPosition) {
  TempoMap map = make(960, {});
  EXPECT_EQ(map.tick_at_seconds(-0.0), 0u);
  EXPECT_EQ(map.tick_at_seconds(0.0), 0u);
  for (double bad : {-1e-300, -1.0, std::nan(""), std::numeric_limits<double>::infinity(),
                     -std::numeric_limits<double>::infinity()}) {
    auto tick = map.tick_at_seconds(bad);
    ASSERT_FALSE(tick.has_value()) << bad;
    EXPECT_EQ(error_text(tick.error()), "MIDI position must be finite and nonnegative");
  }
  for (double far : {1e300, 1e17}) {
    auto tick = map.tick_at_seconds(far);
    ASSERT_FALSE(tick.has_value()) << far;
    EXPECT_EQ(error_text(tick.error()), "MIDI tick is outside the supported range");
  }
}

TEST(TempoMap, TickAtSecondsRoundsHalvesAwayFromZero) {
  TempoMap map = make(1, {{0, 1'000'000}});  // one tick a second
  EXPECT_EQ(map.tick_at_seconds(2.5), 3u);
  EXPECT_EQ(map.tick_at_seconds(2.4999), 2u);
  // A point far out cannot take more ticks without passing 2^64.
  TempoMap far = make(1, {{0xFFFFFFFFFFFFFF00ull, 1}});
  // After the last point a second holds 1'000'000 ticks, so 1.0e5 s asks for 1e11 more where only
  // 255 remain. The step has to be this large: near 9.2e18 s neighbouring doubles lie 1024 or more
  // apart, and adding 1.0 would change nothing.
  auto tick = far.tick_at_seconds(far.seconds_at_tick(0xFFFFFFFFFFFFFF00ull) + 1.0e5);
  ASSERT_FALSE(tick.has_value());
  EXPECT_EQ(tick.error(), TempoMapError::TickRange);
}

// No tempo is given for tick 0, so the map opens with a point of its own there, and each lookup
// finds a point even before tick 100.
TEST(TempoMap, TempoPointAtTakesTheLastPointNotAfterTheTick) {
  TempoMap map = make(480, {{100, 400'000}, {200, 300'000}});
  EXPECT_EQ(map.tempo_point_at(0).tick, 0u);
  EXPECT_EQ(map.tempo_point_at(99).tick, 0u);
  EXPECT_EQ(map.tempo_point_at(100).tick, 100u);
  EXPECT_EQ(map.tempo_point_at(199).tick, 100u);
  EXPECT_EQ(map.tempo_point_at(~0ull).tick, 200u);
}

// A change starts a new bar, and a bar cut short still counts as one. At 480 ticks a 4/4 bar is
// 1920 ticks, so a change at 1000 opens bar 2 and one at 3840 opens bar 3. In the 6/8 case, 2880 /
// 1440 = 2 bars puts 3/4 at bar 3, and five more bars of 1440 put 2/2 at bar 8.
TEST(TempoMap, MeterPointsNumberTheirBars) {
  struct Case {
    const char* what;
    std::vector<Meter> meters;
    std::vector<MeterPoint> points;
  };
  const Case cases[] = {
      {"last of tick 0 replaces the opening", {{0, 3, 4}, {0, 6, 8}}, {{0, 6, 8, 1, 7'680}}},
      {"change inside the first bar",
       {{0, 4, 4}, {1000, 3, 4}},
       {{0, 4, 4, 1, 15'360}, {1000, 3, 4, 2, 15'360}}},
      {"change on the third bar line",
       {{0, 4, 4}, {3840, 3, 4}},
       {{0, 4, 4, 1, 15'360}, {3840, 3, 4, 3, 15'360}}},
      {"repeated signature adds nothing", {{0, 4, 4}, {1920, 4, 4}}, {{0, 4, 4, 1, 15'360}}},
      {"last of a later run counts",
       {{960, 5, 4}, {960, 7, 8}},
       {{0, 4, 4, 1, 15'360}, {960, 7, 8, 2, 7'680}}},
      {"bars of 6/8 after 3/4",
       {{0, 6, 8}, {1440 * 2, 3, 4}, {1440 * 2 + 1440 * 5, 2, 2}},
       {{0, 6, 8, 1, 7'680}, {2880, 3, 4, 3, 15'360}, {10'080, 2, 2, 8, 30'720}}},
      {"unit 1 and 128",
       {{0, 1, 1}, {480 * 4, 3, 128}},
       {{0, 1, 1, 1, 61'440}, {1920, 3, 128, 2, 480}}},
  };
  for (const Case& c : cases) {
    TempoMap map = make(480, {}, c.meters);
    ASSERT_EQ(map.meter_points().size(), c.points.size()) << c.what;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(map.meter_points()[i], c.points[i]) << c.what << " point " << i;
    }
  }
}

// The result is value * to / from with halves rounded up: 3 * 5 / 2 = 7.5 gives 8. A from of 0
// counts as 1, so 7 * 3 gives 21. The last case is the largest product, which still fits 64 bits.
TEST(RescaleTicks, RoundsHalfUp) {
  struct Case {
    std::uint32_t value;
    std::uint16_t from;
    std::uint32_t to;
    std::uint64_t result;
  };
  const Case cases[] = {
      {3, 2, 5, 8},
      {7, 0, 3, 21},
      {7, 1, 3, 21},
      {480, 480, 960, 960},
      {1, 3, 1, 0},
      {2, 3, 1, 1},
      {0xFFFFFFFFu, 1, 0xFFFFFFFFu, 0xFFFFFFFE00000001ull},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rescale_ticks(c.value, c.from, c.to), c.result) << c.value << " " << c.from;
  }
}

}  // namespace
}  // namespace midi
