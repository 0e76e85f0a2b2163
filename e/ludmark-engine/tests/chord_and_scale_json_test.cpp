/*
 * Checks the JSON forms of scales, chord symbols and chord regions by pushing literal texts
 * through json::parse, then a codec's read, and, for accepted values, in places json::to_text.
 * Several input spellings are accepted, but writing yields one canonical keyed form. Refusals are
 * pinned to their exact wording, mostly with line and column. The tests share no state and can run
 * in any order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ludmark/domain/chord_json.h"
#include "ludmark/domain/target_json.h"

namespace {

namespace json = base::json;
using harmony::ChordRegion;
using harmony::ChordSymbol;
using harmony::Scale;
using harmony::ScaleKind;
using harmony::SymbolQuality;

using ludmark::ChordRegionCodec;
using ludmark::ChordSymbolCodec;
using ludmark::ScaleCodec;

// Two enum spellings are read, a plain string or a one-key object holding null, and a scale may
// also come as a positional array. Writing settles on keyed objects with tonic first, so the blues
// case comes back with both its key order and its enum spelling changed.
TEST(ChordAndScaleJson, ScalesReadAndWriteEveryKindForm) {
  struct Case {
    const char* text;
    std::optional<Scale> scale;
    const char* message;  // when refused
    const char* written;  // nullptr: the text itself
  };
  // Custom intervals become a bit mask, one bit per semitone: [0,4,7,7] sets bits 0, 4 and 7,
  // giving 1 + 16 + 128 = 0x91. The repeated 7 therefore vanishes on writing. Named kinds keep a
  // mask of 0. An empty list gets the same range message as [12], with the column at the list's
  // opening bracket rather than at an element.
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
    // The parse result is dereferenced unchecked, so each text must be well-formed JSON; the
    // refusals tested here come from the codec, not the parser.
    auto scale = ScaleCodec::read(*json::parse(c.text));
    if (c.scale) {
      ASSERT_TRUE(scale) << c.text << ": " << scale.error().text();
      EXPECT_EQ(*scale, *c.scale) << c.text;
      // A null `written` demands an exact round trip, down to key order and spacing.
      EXPECT_EQ(json::to_text<ScaleCodec>(*scale), c.written ? c.written : c.text);
    } else {
      ASSERT_FALSE(scale) << c.text;
      EXPECT_EQ(scale.error().text(), c.message);
    }
  }
}

TEST(ChordAndScaleJson, ChordRegionsRoundTripAndSkipOnlyUnknownChordKeys) {
  // The initializer order is name, intervals, root, bass, quality, while the JSON order is name,
  // root, quality, intervals, bass. Positional JSON arrays follow the latter.
  ChordRegion region{
      {48000, 96000},
      ChordSymbol{"Cmaj7", {0, 4, 7, 11}, 0, harmony::kNoPitchClass, SymbolQuality::Major7}};
  const std::string text = json::to_text<ChordRegionCodec>(region);
  EXPECT_EQ(text, R"({"span":[48000,96000],"chord":{"name":"Cmaj7","root":"C","quality":"Major7",)"
                  R"("intervals":[0,4,7,11],"bass":null}})");
  EXPECT_EQ(*ChordRegionCodec::read(*json::parse(text)), region);

  struct Case {
    const char* text;
    const char* message;  // nullptr: reads as `expected`
    std::optional<ChordSymbol> expected;
  };
  // Chord intervals are signed 8-bit values, so -5 is read and 128 is refused at its own column.
  // Unlike a region, a chord tolerates the unknown key `x`, and a missing `bass` reads as
  // kNoPitchClass. The array form has no such leniency: with four elements it is refused, even
  // though the absent one is the bass.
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
  // `expected` alone picks the branch, so a case without it must supply a message to compare.
  for (const Case& c : cases) {
    auto chord = ChordSymbolCodec::read(*json::parse(c.text));
    if (c.expected) {
      ASSERT_TRUE(chord) << c.text << ": " << chord.error().text();
      EXPECT_EQ(*chord, *c.expected) << c.text;
    } else {
      ASSERT_FALSE(chord) << c.text;
      EXPECT_EQ(chord.error().text(), c.message);
    }
  }
  // These two checks compare `message`, which leaves out the position that `text()` appends.
  auto extra = ChordRegionCodec::read(
      *json::parse(R"({"span":[0,1],"chord":["C","C","Major",[0],null],"x":1})"));
  ASSERT_FALSE(extra);
  EXPECT_EQ(extra.error().message, "unknown field `x`, expected `span` or `chord`");
  auto reversed = ChordRegionCodec::read(*json::parse(R"([[5,3],["C","C","Major",[0],null]])"));
  ASSERT_FALSE(reversed);
  EXPECT_EQ(reversed.error().message, "sample span is reversed");
}

TEST(ChordAndScaleJson, ChordsKeepOnlyTheirOwnKeysAndRegionsRefuseOthers) {
  // An extra chord key is read past and gone when the chord is written again.
  auto commented = ChordSymbolCodec::read(
      *json::parse(R"({"comment":{"by":["me"]},"name":"Gm","root":"G","quality":"Minor",)"
                   R"("intervals":[-5,-9,0],"bass":null})"));
  // ASSERT stops the test here because the value is dereferenced repeatedly below.
  ASSERT_TRUE(commented) << commented.error().text();
  // The intervals come back as -5, -9, 0: a chord keeps their order and sign, where a custom
  // scale's mask would lose the order.
  EXPECT_EQ(json::to_text<ChordSymbolCodec>(*commented),
            R"({"name":"Gm","root":"G","quality":"Minor","intervals":[-5,-9,0],"bass":null})");
  auto without_bass = ChordSymbolCodec::read(
      *json::parse(R"({"name":"Gm","root":"G","quality":"Minor","intervals":[-5,-9,0]})"));
  EXPECT_EQ(*without_bass, *commented);
  // Pitch class 0 is C, a real bass note, so it must stay distinct from "no bass"; region equality
  // has to notice the difference.
  ChordSymbol over_c = *commented;
  over_c.bass = 0;
  EXPECT_NE(ChordRegion({{0, 1}, over_c}), ChordRegion({{0, 1}, *commented}));

  struct Case {
    const char* text;
    const char* message;
  };
  // Columns depend on the kind of refusal: a missing field or a short array points at the closing
  // bracket, a surplus element or unknown key at its start, and a bad value at that value. With
  // `{}` both fields are absent and `span` is the one reported. Names are case-sensitive, and
  // flats such as `Bb` are refused in favour of `As`.
  const Case regions[] = {
      {R"({"span":[0,1],"chord":["C","C","Major",[0],null],"comment":"x"})",
       "unknown field `comment`, expected `span` or `chord` at line 1 column 50"},
      {R"([[0,10]])",
       "invalid length 1, expected struct ChordRegion with 2 elements at line 1 column 8"},
      {R"([[0,10],["C","C","Major",[0],null],1])", "trailing characters at line 1 column 36"},
      {R"({"chord":["C","C","Major",[0],null]})", "missing field `span` at line 1 column 36"},
      {R"({})", "missing field `span` at line 1 column 2"},
      {R"({"span":[0,1],"chord":["C","c","Major",[0],null]})",
       "unknown variant `c`, expected one of `C`, `Cs`, `D`, `Ds`, `E`, `F`, `Fs`, `G`, `Gs`, "
       "`A`, `As`, `B` at line 1 column 28"},
      {R"({"span":[0,1],"chord":["C","Bb","Major",[0],null]})",
       "unknown variant `Bb`, expected one of `C`, `Cs`, `D`, `Ds`, `E`, `F`, `Fs`, `G`, `Gs`, "
       "`A`, `As`, `B` at line 1 column 28"},
      {R"({"span":[0,1],"chord":["C","C","major7",[0],null]})",
       "unknown variant `major7`, expected one of `Major`, `Minor`, `Dominant7`, `Major7`, "
       "`Minor7`, `MinorMajor7`, `HalfDiminished`, `Diminished7`, `Diminished`, `Augmented`, "
       "`Sus2`, `Sus4`, `Dominant7Sus4`, `Add9`, `Six`, `MinorSix`, `Nine`, `Major9`, `Minor9`, "
       "`Eleven`, `Thirteen` at line 1 column 32"},
      {R"({"span":[0,1],"chord":["C","C","Major",[1.5],null]})",
       "invalid type: floating point `1.5`, expected i8 at line 1 column 41"},
  };
  for (const Case& c : regions) {
    auto region = ChordRegionCodec::read(*json::parse(c.text));
    ASSERT_FALSE(region) << c.text;
    EXPECT_EQ(region.error().text(), c.message);
  }
  // A span whose start equals its end is accepted, while [5,3] above is refused as reversed. An
  // empty interval list is also valid for a chord, though not for a custom scale.
  auto touching = ChordRegionCodec::read(*json::parse(R"([[10,10],["C","C","Major",[],null]])"));
  ASSERT_TRUE(touching) << touching.error().text();
  EXPECT_EQ(json::to_text<ChordRegionCodec>(*touching),
            R"({"span":[10,10],"chord":{"name":"C","root":"C","quality":"Major","intervals":[],)"
            R"("bass":null}})");
}

}  // namespace
