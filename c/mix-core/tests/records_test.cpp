/*
 * Checks the JSON form of StemMix and the collecting of render spans for a clip. The JSON cases go
 * from text through json::parse to stem_mix_from_json and compare either the value or the whole
 * error text. The span cases hand collect_voice_renders a recording callback, which shows the
 * asset rate it was asked with, if at all, and then compare the list of spans.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "mix/stem_mix.h"
#include "mix/voice_renders.h"

namespace {

namespace json = base::json;
using mix::RenderSpan;
using mix::StemMix;

std::expected<StemMix, json::JsonError> read_mix(const char* text) {
  auto value = json::parse(text);
  EXPECT_TRUE(value) << text;
  return mix::stem_mix_from_json(*value);
}

TEST(StemMixJson, ReadsObjectsAndArraysWithDefaults) {
  struct Case {
    const char* text;
    StemMix expected;
  };
  // Array elements fill gain, pan, mute and solo in that order, and missing ones at the end keep
  // their defaults.
  const Case cases[] = {
      {"{}", StemMix{1.0f, 0.0f, false, false}},
      {R"({"solo":true,"gain":0.5})", StemMix{0.5f, 0.0f, false, true}},
      {"[]", StemMix{}},
      {"[2.0,-0.25]", StemMix{2.0f, -0.25f, false, false}},
      {"[1,0,true,true]", StemMix{1.0f, 0.0f, true, true}},
      {R"({"gain":30})", StemMix{30.0f}},  // reading does not range-check
  };
  for (const Case& c : cases) {
    auto mix = read_mix(c.text);
    ASSERT_TRUE(mix) << c.text << ": " << mix.error().text();
    EXPECT_EQ(*mix, c.expected) << c.text;
  }
}

TEST(StemMixJson, RefusesUnknownRepeatedAndMistypedKeys) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Columns count from 1 and point at the offending token: the key for unknown and repeated
  // fields, the value for a wrong type. In {"gain":1,"gain":2} the second key's opening quote is
  // the 11th character.
  const Case cases[] = {
      {R"({"fader":1})",
       "unknown field `fader`, expected one of `gain`, `pan`, `mute`, `solo` at line 1 column 2"},
      {R"({"gain":1,"gain":2})", "duplicate field `gain` at line 1 column 11"},
      {R"({"mute":1})", "invalid type: integer `1`, expected a boolean at line 1 column 9"},
      {R"({"pan":null})", "invalid type: null, expected f32 at line 1 column 8"},
      {"[1,0,false,false,1]", "trailing characters at line 1 column 18"},
  };
  for (const Case& c : cases) {
    auto mix = read_mix(c.text);
    ASSERT_FALSE(mix) << c.text;
    EXPECT_EQ(mix.error().text(), c.message);
  }
}

TEST(StemMixJson, WritesTheFourKeysInOrder) {
  auto text = json::write(mix::stem_mix_to_json(StemMix{0.5f, -1.0f, true, false}));
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"({"gain":0.5,"pan":-1.0,"mute":true,"solo":false})");
  // JSON has no NaN, so it is written as null. That does not survive a round trip: a null number
  // is refused on reading, as the pan case above shows.
  auto nan = json::write(mix::stem_mix_to_json(StemMix{std::numeric_limits<float>::quiet_NaN()}));
  EXPECT_EQ(*nan, R"({"gain":null,"pan":0.0,"mute":false,"solo":false})");
  EXPECT_EQ(*mix::stem_mix_from_json(*json::parse(*text)), (StemMix{0.5f, -1.0f, true, false}));
}

// An error type known only to this test, so collect_voice_renders has to hand back the callback's
// own error.
struct PlacementError {
  std::string text;
};

TEST(VoiceRenders, AppendsTheClipsPlacementOnItsAssetsClock) {
  const base::Uuid a{1, 1}, b{1, 2}, missing{9, 9};
  // The id b occurs twice with different rates; the first entry wins, so placement is asked with
  // 22050.
  const std::vector<mix::RenderAsset> assets = {{a, 44100}, {b, 22050}, {b, 96000}};
  const mix::ProjectRenderView project{assets, 48000};

  struct Case {
    const char* name;
    std::optional<base::Uuid> clip;
    RenderSpan placed;
    bool fails;
    std::vector<RenderSpan> expected;  // appended after the existing entry
    std::uint32_t asked_rate;          // 0: placement never asked
  };
  const Case cases[] = {
      {"no clip", std::nullopt, {5, 9}, false, {}, 0},
      {"asset not in the project", missing, {5, 9}, false, {}, 0},
      {"first of two assets with one id", b, {5, 9}, false, {{5, 9}}, 22050},
      {"empty placement", a, {7, 7}, false, {{7, 7}}, 44100},
      {"failed placement", a, {5, 9}, true, {}, 44100},
  };
  for (const Case& c : cases) {
    // One entry is there already, so a result that replaces the list, or changes it on failure, is
    // noticed.
    std::vector<RenderSpan> changed = {{0, 1}};
    std::uint32_t asked = 0, render = 0;
    auto placement = [&](std::uint32_t asset_rate,
                         std::uint32_t render_rate) -> std::expected<RenderSpan, PlacementError> {
      asked = asset_rate;
      render = render_rate;
      if (c.fails)
        return std::unexpected(PlacementError{"clip placement overflows the render clock"});
      return c.placed;
    };
    auto result = mix::collect_voice_renders(changed, project, c.clip, placement);
    EXPECT_EQ(result.has_value(), !c.fails) << c.name;
    if (c.fails) {
      EXPECT_EQ(result.error().text, "clip placement overflows the render clock");
    }
    std::vector<RenderSpan> expected = {{0, 1}};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(changed, expected) << c.name;
    EXPECT_EQ(asked, c.asked_rate) << c.name;
    if (c.asked_rate != 0) {
      EXPECT_EQ(render, 48000u);
    }
  }
}

}  // namespace
