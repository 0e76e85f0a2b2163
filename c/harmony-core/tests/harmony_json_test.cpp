/*
 * Passes scales, chord symbols and chord regions through their JSON readers and writers and
 * compares values, exact output and exact error text. Each input is first parsed into a
 * json::Value tree, and the harmony readers see only that tree, so the line and column in their
 * errors come from positions kept in it. Table rows with an expected value must be read, and the
 * others must be refused.
 */
#include "harmony/harmony_json.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace json = base::json;
using harmony::ChordRegion;
using harmony::ChordSymbol;
using harmony::Scale;
using harmony::ScaleKind;
using harmony::SymbolQuality;

// Dereferences the result directly, so the value must be one that json::write accepts.
std::string text_of(const json::Value& v) {
  return *json::write(v);
}

TEST(HarmonyJson, ScalesReadAndWriteEveryKindForm) {
  struct Case {
    const char* text;
    std::optional<Scale> scale;
    const char* message;  // when refused
    const char* written;  // nullptr: the text itself
  };
  // The reader takes several shapes: an object in either key order or an array, and a plain kind
  // as a string or as an object holding null. The writer has one form, tonic first. In the custom
  // row the second 7 sets a bit that is already set: 1 + 16 + 128 = 0x91, so 7 is written once.
  // Errors point at the offending token, such as the opening bracket at column 31, and a missing
  // field is reported at the closing brace.
  const Case cases[] = {
      {R"({"tonic":"C","kind":"chromatic"})", Scale{0, ScaleKind::Chromatic, 0}, nullptr, nullptr},
      {R"({"tonic":"As","kind":"harmonic-minor"})", Scale{10, ScaleKind::HarmonicMinor, 0}, nullptr,
       nullptr},
      {R"({"kind":{"blues":null},"tonic":{"E":null}})", Scale{4, ScaleKind::Blues, 0}, nullptr,
       R"({"tonic":"E","kind":"blues"})"},
      {R"(["G","minor"])", Scale{7, ScaleKind::NaturalMinor, 0}, nullptr,
       R"({"tonic":"G","kind":"minor"})"},
      {R"({"tonic":"D","kind":{"custom":[0,4,7,7]}})", Scale{2, ScaleKind::Custom, 0x91}, nullptr,
       R"({"tonic":"D","kind":{"custom":[0,4,7]}})"},
      {R"({"tonic":"D","kind":{"custom":[]}})", std::nullopt,
       "custom intervals must be in 0..=11 at line 1 column 31", nullptr},
      {R"({"tonic":"D","kind":{"custom":[12]}})", std::nullopt,
       "custom intervals must be in 0..=11 at line 1 column 31", nullptr},
      {R"({"tonic":"D","kind":"custom"})", std::nullopt,
       "invalid type: string \"custom\", expected newtype variant ScaleKind::Custom at line 1 "
       "column 21",
       nullptr},
      {R"({"tonic":"H","kind":"major"})", std::nullopt,
       "unknown variant `H`, expected one of `C`, `Cs`, `D`, `Ds`, `E`, `F`, `Fs`, `G`, `Gs`, `A`, "
       "`As`, `B` at line 1 column 10",
       nullptr},
      {R"({"tonic":"C"})", std::nullopt, "missing field `kind` at line 1 column 13", nullptr},
      {R"({"tonic":"C","kind":"major","mode":1})", std::nullopt,
       "unknown field `mode`, expected `tonic` or `kind` at line 1 column 29", nullptr},
      {R"("C major")", std::nullopt,
       "invalid type: string \"C major\", expected struct Scale at line 1 column 1", nullptr},
  };
  for (const Case& c : cases) {
    auto scale = harmony::scale_from_json(*json::parse(c.text));
    if (c.scale) {
      // ASSERT returns from the test here, so an unexpected refusal prints its error and the empty
      // result is never dereferenced.
      ASSERT_TRUE(scale) << c.text << ": " << scale.error().text();
      EXPECT_EQ(*scale, *c.scale) << c.text;
      EXPECT_EQ(text_of(harmony::scale_to_json(*scale)), c.written ? c.written : c.text);
    } else {
      ASSERT_FALSE(scale) << c.text;
      EXPECT_EQ(scale.error().text(), c.message);
    }
  }
}

TEST(HarmonyJson, ChordRegionsRoundTripAndSkipOnlyUnknownChordKeys) {
  // The initializer order is name, intervals, root, bass, quality, which differs from the key
  // order in the JSON text below.
  ChordRegion region{
      {48000, 96000},
      ChordSymbol{"Cmaj7", {0, 4, 7, 11}, 0, harmony::kNoPitchClass, SymbolQuality::Major7}};
  const std::string text = text_of(harmony::chord_region_to_json(region));
  // The key order is part of the expected text, and kNoPitchClass is written as null.
  EXPECT_EQ(text, R"({"span":[48000,96000],"chord":{"name":"Cmaj7","root":"C","quality":"Major7",)"
                  R"("intervals":[0,4,7,11],"bass":null}})");
  EXPECT_EQ(*harmony::chord_region_from_json(*json::parse(text)), region);

  struct Case {
    const char* text;
    const char* message;  // nullptr: reads as `expected`
    std::optional<ChordSymbol> expected;
  };
  // The first row carries an extra key x, which a chord ignores. The array form has no names to go
  // by, so it needs all five elements, with null for no bass. Intervals may be negative but must
  // fit in i8, so -5 is read and 128 refused. Quality names are case sensitive.
  const Case cases[] = {
      {R"({"name":"D/F#","root":"D","quality":"Major","intervals":[0,4,7],"bass":"Fs","x":[1,{}]})",
       nullptr, ChordSymbol{"D/F#", {0, 4, 7}, 2, 6, SymbolQuality::Major}},
      {R"({"name":"","root":"C","quality":"Sus2","intervals":[-5,0]})", nullptr,
       ChordSymbol{"", {-5, 0}, 0, harmony::kNoPitchClass, SymbolQuality::Sus2}},
      {R"(["Am","A","Minor",[0,3,7],null])", nullptr,
       ChordSymbol{"Am", {0, 3, 7}, 9, harmony::kNoPitchClass, SymbolQuality::Minor}},
      {R"(["Am","A","Minor",[0,3,7]])",
       "invalid length 4, expected struct ChordSymbol with 5 elements at line 1 column 26",
       std::nullopt},
      {R"({"name":"X","root":"C","quality":"major","intervals":[]})",
       "unknown variant `major`, expected one of `Major`, `Minor`, `Dominant7`, `Major7`, "
       "`Minor7`, "
       "`MinorMajor7`, `HalfDiminished`, `Diminished7`, `Diminished`, `Augmented`, `Sus2`, `Sus4`, "
       "`Dominant7Sus4`, `Add9`, `Six`, `MinorSix`, `Nine`, `Major9`, `Minor9`, `Eleven`, "
       "`Thirteen` "
       "at line 1 column 34",
       std::nullopt},
      {R"({"name":"X","root":"C","quality":"Major","intervals":[128]})",
       "invalid value: integer `128`, expected i8 at line 1 column 55", std::nullopt},
      {R"({"name":"X","root":"C","quality":"Major"})",
       "missing field `intervals` at line 1 column 41", std::nullopt},
  };
  for (const Case& c : cases) {
    auto chord = harmony::chord_symbol_from_json(*json::parse(c.text));
    if (c.expected) {
      ASSERT_TRUE(chord) << c.text << ": " << chord.error().text();
      EXPECT_EQ(*chord, *c.expected) << c.text;
    } else {
      ASSERT_FALSE(chord) << c.text;
      EXPECT_EQ(chord.error().text(), c.message);
    }
  }
  // The region is stricter than the chord inside it: the same extra key x is an error at this
  // level.
  auto extra = harmony::chord_region_from_json(
      *json::parse(R"({"span":[0,1],"chord":["C","C","Major",[0],null],"x":1})"));
  ASSERT_FALSE(extra);
  // The message field holds the reason alone, while text() in the tables above also gives the
  // position.
  EXPECT_EQ(extra.error().message, "unknown field `x`, expected `span` or `chord`");
  // The array form works for regions too, so this input gets as far as the span check, where the
  // end 3 lies before the start 5.
  auto reversed =
      harmony::chord_region_from_json(*json::parse(R"([[5,3],["C","C","Major",[0],null]])"));
  ASSERT_FALSE(reversed);
  EXPECT_EQ(reversed.error().message, "sample span is reversed");
}

}  // namespace
