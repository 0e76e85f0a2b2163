/*
 * Pins the mapping between host parameter ids and the practice session: table columns, defaults,
 * text in both directions, plain and normalized conversions, and writing a value into a session.
 * Normalized values run from 0 to 1, and the cases hold hand-computed results, so a changed range,
 * suffix or id shows up as a failed row. The tests call free functions on local PracticeSession
 * objects and need no engine or thread.
 */
#include "tamblin/host_parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tamblin;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Stem ids start at 8 and take three per stem in the order volume, mute, solo, so id = 8 + 3 *
// stem + control: Drums is stem 1 and its mute is 8 + 3 + 1 = 12. Each stem has its own unit,
// counted from 2. Id 26 is the first past the end and has to give empty strings and zeros.
TEST(HostParameters, TableColumnsFollowTheStemLayout) {
  struct Case {
    std::uint16_t id;
    const char* title;
    const char* short_title;
    const char* units;
    std::int32_t steps;
    std::int32_t unit;
  };
  const Case cases[] = {
      {0, "Master Volume", "Master", "%", 0, 1},
      {1, "Playback Speed", "Speed", "x", 0, 1},
      {2, "Pitch Transpose", "Pitch", "st", 0, 1},
      {3, "Transport Play", "Play", "", 1, 1},
      {6, "Input Monitor", "Thru", "%", 0, 1},
      {7, "Bypass", "Bypass", "", 1, 1},
      {8, "Vocals Volume", "VOX Vol", "%", 0, 2},
      {12, "Drums Mute", "DRM M", "", 1, 3},
      {22, "Keyboard Solo", "KEY S", "", 1, 6},
      {25, "Other Solo", "OTH S", "", 1, 7},
      {26, "", "", "", 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parameter_title(c.id), c.title) << c.id;
    EXPECT_EQ(parameter_short_title(c.id), c.short_title) << c.id;
    EXPECT_EQ(parameter_units(c.id), c.units) << c.id;
    EXPECT_EQ(parameter_step_count(c.id), c.steps) << c.id;
    EXPECT_EQ(parameter_unit_id(c.id), c.unit) << c.id;
    EXPECT_EQ(parameter_is_bypass(c.id), c.id == 7) << c.id;
  }
  EXPECT_EQ(stem_parameter_id(StemKind::Other, StemControl::Solo), 25);
  EXPECT_EQ(stem_parameter_id(StemKind::Drums, StemControl::Volume), 11);
}

TEST(HostParameters, DefaultsAreTheValuesOfAFreshSession) {
  // (1 - 0.25) / 1.75 narrowed to 32 bits and widened again.
  EXPECT_EQ(parameter_default_normalized(1), 0.4285714328289032);
  // Halfway is 100% on a volume range of 0 to 200% and 0 st on a pitch range of -12 to +12.
  for (std::uint16_t id : {0, 2, 8, 23}) EXPECT_EQ(parameter_default_normalized(id), 0.5) << id;
  for (std::uint16_t id : {3, 4, 5, 6, 7, 9, 10}) EXPECT_EQ(parameter_default_normalized(id), 0.0);
}

// What getParamStringByValue shows: the value applied to a copy of the session.
TEST(HostParameters, ValueTextOfANormalizedValue) {
  struct Case {
    std::uint16_t id;
    float value;
    const char* text;
  };
  // Pitch text shows the rounded semitone: 0.5417 * 24 - 12 = 1.0008 reads +1 st. Switches count
  // as on from 0.5 upwards.
  const Case cases[] = {
      {1, 0.4285714f, "1.00x"}, {2, 0.5f, "0 st"}, {2, 0.5417f, "+1 st"},  {2, 0.0f, "-12 st"},
      {0, 1.0f, "200%"},        {0, 0.5f, "100%"}, {6, 0.25f, "25%"},      {3, 1.0f, "Playing"},
      {4, 1.0f, "On"},          {5, 0.0f, "Free"}, {5, 0.7f, "Host Sync"}, {7, 0.5f, "Bypassed"},
      {9, 1.0f, "Muted"},       {10, 0.2f, "Off"}, {11, 0.25f, "50%"},
  };
  const PracticeSession live;
  for (const auto& c : cases) {
    // A new copy for each row keeps one row's value out of the next.
    PracticeSession copy = live;
    apply_host_parameter(c.id, copy, c.value);
    EXPECT_EQ(parameter_value_text(c.id, copy), c.text) << c.id << " " << c.value;
  }
}

TEST(HostParameters, TextReadBackAsNormalizedValues) {
  struct Case {
    std::uint16_t id;
    const char* text;
    std::optional<float> value;
  };
  // The unit may be repeated or in either case, but other trailing text such as "semis" gives no
  // value. Non-finite and overflowing numbers become 0, while finite ones are clamped to the
  // range. A switch reads an unknown word such as "maybe" as off instead of refusing it.
  const Case cases[] = {
      {0, " 150 % ", 0.75f},
      {0, "", std::nullopt},
      {0, "  ", std::nullopt},
      {0, "50%%", 0.25f},
      {0, "nan", 0.0f},
      {0, "-inf %", 0.0f},
      {1, "2x", 1.0f},
      {1, "0.1x", 0.0f},
      {1, "1E0X", 0.42857143f},
      {2, "+3 st", 0.625f},
      {2, "abc", std::nullopt},
      {2, "-12stst", 0.0f},
      {2, "3 semis", std::nullopt},
      {6, "1e999", 0.0f},
      {6, "0x10", std::nullopt},
      {3, "Playing", 1.0f},
      {3, "maybe", 0.0f},
      {5, "HOST SYNC", 1.0f},
      {5, "yes", 0.0f},
      {7, "bypassed", 1.0f},
      {9, "Muted", 1.0f},
      {10, "solo", 1.0f},
      {26, "1", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto value = parse_parameter_text(c.id, c.text);
    // Ends the test on a mismatch, so *c.value below is not read while empty.
    ASSERT_EQ(value.has_value(), c.value.has_value()) << c.id << " '" << c.text << "'";
    if (value) {
      EXPECT_FLOAT_EQ(*value, *c.value) << c.id << " '" << c.text << "'";
    }
  }
}

TEST(HostParameters, PlainAndNormalizedConversions) {
  struct ToPlain {
    std::uint16_t id;
    double normalized, plain;
  };
  // Pitch rounds to whole semitones: 0.52 * 24 - 12 = 0.48 gives 0, and 0.53 gives 0.72, hence 1.
  // Input outside 0 to 1 is clamped first.
  const ToPlain to_plain[] = {
      {2, 0.52, 0.0},  {2, 0.53, 1.0}, {2, 0.0, -12.0}, {1, 1.5, 2.0}, {1, -1.0, 0.25},
      {0, 0.5, 100.0}, {6, 0.5, 50.0}, {3, 0.49, 0.0},  {3, 0.5, 1.0}, {0, NAN, 0.0},
  };
  for (const auto& c : to_plain)
    EXPECT_DOUBLE_EQ(normalized_to_plain(c.id, c.normalized), c.plain)
        << c.id << " " << c.normalized;

  struct ToNormalized {
    std::uint16_t id;
    double plain;
    float normalized;
  };
  // Infinity goes to 0 like NaN, not to the top of the range as the finite 500 does.
  const ToNormalized to_normalized[] = {
      {0, NAN, 0.0f},   {0, 150.0, 0.75f}, {0, 500.0, 1.0f}, {1, 1.0, 0.42857143f},
      {2, 3.0, 0.625f}, {6, -5.0, 0.0f},   {7, 0.5, 1.0f},   {1, INFINITY, 0.0f},
  };
  for (const auto& c : to_normalized)
    EXPECT_FLOAT_EQ(plain_to_normalized(c.id, c.plain), c.normalized) << c.id << " " << c.plain;
}

TEST(HostParameters, ApplyingClampsValuesAndCreatesTheLoopOnlyToSwitchItOn) {
  PracticeSession session;
  session.audioMetadata = AudioMetadata{"/a.wav", 9000, 48000, 2, "wav", 0};
  apply_host_parameter(0, session, kNaN);
  EXPECT_EQ(session.masterVolume, 0.0f);
  apply_host_parameter(2, session, 0.53f);
  EXPECT_EQ(session.pitchShift, 1.0f);  // whole semitones only
  // 7 is clamped to 1, which is a stem gain of 2.
  apply_host_parameter(11, session, 7.0f);
  EXPECT_EQ(session.stem_state(StemKind::Drums).volume, 2.0f);

  apply_host_parameter(4, session, 0.2f);
  EXPECT_FALSE(session.loopRegion);  // switching off an absent loop makes none
  apply_host_parameter(4, session, 0.9f);
  ASSERT_TRUE(session.loopRegion);
  // The new loop spans the whole song, its end taken from the 9000 ms in the metadata.
  EXPECT_EQ(*session.loopRegion, (LoopRegion{0, 9000, true}));
  session.loopRegion->startMs = 1000;
  apply_host_parameter(4, session, 0.0f);
  EXPECT_EQ(*session.loopRegion, (LoopRegion{1000, 9000, false}));  // kept, switched off

  // Runs on the session left by the steps above, so id 4 switches the kept loop back on.
  for (std::uint16_t id = 0; id < kHostParameterCount; ++id) {
    apply_host_parameter(id, session, 1.0f);
    EXPECT_EQ(normalized_from_session(id, session), 1.0f) << id;
  }
}

}  // namespace
