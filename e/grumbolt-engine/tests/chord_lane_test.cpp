/*
 * Covers the path from chord text to the chord lane. Note names become pitch classes, chord texts
 * become root, quality and bass, regions give a key, and regions plus key become labelled blocks.
 * The region helper builds the input as a session holds it, with the chord left empty when its
 * name can't be read. Later tests depend on that, since such regions must be skipped by both the
 * key estimate and the lane.
 */
#include "grumbolt/domain/harmony/chord_lane.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace grumbolt {
namespace {

// A region of the session: its chord as the chord-symbol reader gives it.
ChordRegion region(std::string_view name, std::uint64_t start, std::uint64_t end,
                   float confidence = 1.0f) {
  ChordRegion r;
  // For an unreadable name only the chord stays empty. Times and confidence are still set, so the
  // region remains in the list.
  if (auto chord = harmony::parse_chord_symbol(name)) r.chord = std::move(*chord);
  r.startMs = start;
  r.endMs = end;
  r.confidence = confidence;
  return r;
}

TEST(NoteNames, LettersWithOneAccidentalText) {
  struct Case {
    const char* text;
    std::optional<std::uint8_t> want;
  };
  // Pitch classes count from C = 0 and wrap within 12: Cb is 0 - 1, so 11, and B# is 12, so 0. An
  // x equals two sharps, which makes Fx 5 + 2 = 7. Case and outer spaces are ignored, but mixed
  // accidentals and trailing text make the name invalid.
  const Case cases[] = {
      {"C", 0},           {" eb ", 3},          {"Cb", 11},          {"B#", 0},
      {"Fx", 7},          {"F##", 7},           {"Gbb", 5},          {"A\u266F", 10},
      {"D\u266D", 1},     {"E\u266D\u266D", 2}, {"H", std::nullopt}, {"C#b", std::nullopt},
      {"", std::nullopt}, {"Cm", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_note_name(c.text), c.want) << c.text;

  // The result is more than tidied text: Db stays a flat, while Cb turns into B and eb into D#.
  EXPECT_EQ(spell_root("Db"), "Db");
  EXPECT_EQ(spell_root("D\u266D"), "Db");
  EXPECT_EQ(spell_root("Cb"), "B");
  EXPECT_EQ(spell_root("eb"), "D#");
  EXPECT_EQ(spell_root("H"), std::nullopt);
}

TEST(ChordText, RootQualityAndBass) {
  const auto eb_g = parse_chord_text(" Eb / G ");
  ASSERT_TRUE(eb_g);
  // The parsed chord keeps the root as written, Eb, next to its pitch class 3. The respelling to
  // D# shows up only in the lane labels further down.
  EXPECT_EQ(*eb_g, (ParsedChord{3, "Eb", "", ParsedChord::Bass{7, "G"}}));
  EXPECT_EQ(parse_chord_text("C:min")->quality, "m");
  EXPECT_EQ(parse_chord_text("Cmajor")->quality, "");
  EXPECT_EQ(parse_chord_text("Am7")->quality, "m7");
  EXPECT_EQ(parse_chord_text("C/H")->bass, std::nullopt);  // unreadable bass: no bass
  // No-chord marks, blank text and texts without a valid root letter all give no result, rather
  // than a chord with defaults.
  for (const char* none : {"", "N", "n", "N.C.", " ", "H7", "#m"}) {
    EXPECT_EQ(parse_chord_text(none), std::nullopt) << none;
  }
}

TEST(KeyEstimate, BestFittingKeyOrTheGivenOne) {
  const std::vector<ChordRegion> cfgc = {region("C", 0, 1000), region("F", 1000, 2000),
                                         region("G7", 2000, 3000), region("C", 3000, 4000)};
  EXPECT_EQ(analyze_harmony(cfgc, std::nullopt), (KeySignature{"C", "major", 0.0f}));

  // A minor and E minor tie at 4 W; the later index wins.
  const std::vector<ChordRegion> am = {region("Am", 0, 1000)};
  EXPECT_EQ(analyze_harmony(am, std::nullopt), (KeySignature{"A", "minor", 0.0f}));

  const KeySignature d_major{"D", "major", 0.7f};
  // A usable key is returned unchanged, with its own confidence, even though these chords fit C
  // major better. An estimated key carries confidence 0.
  EXPECT_EQ(analyze_harmony(cfgc, d_major), d_major);
  // An unknown mode or an unreadable tonic makes the given key unusable, and the estimate takes
  // over.
  EXPECT_EQ(analyze_harmony(cfgc, KeySignature{"D", "Unknown", 0.7f})->tonic, "C");
  EXPECT_EQ(analyze_harmony(cfgc, KeySignature{"H", "major", 0.7f})->tonic, "C");

  const std::vector<ChordRegion> unreadable = {region("N", 0, 1000), region("", 0, 10)};
  EXPECT_EQ(analyze_harmony(unreadable, std::nullopt), std::nullopt);
  EXPECT_EQ(analyze_harmony({}, std::nullopt), std::nullopt);
}

TEST(ChordLane, SymbolsDegreesTranspositionAndMerging) {
  const KeySignature g_major{"G", "major", 1.0f};
  const std::vector<ChordRegion> regions = {region("D7", 0, 500), region("Em", 500, 1000),
                                            region("C/E", 1000, 1500)};
  const auto degrees = build_chord_lane(regions, 10'000, 0.0f, g_major, true, 700);
  ASSERT_EQ(degrees.size(), 3u);
  // Degrees are counted in G major: D is 5, E is 6 and C is 4. The bass is numbered in the key
  // too, so the E under C reads 6, not 3.
  EXPECT_EQ(degrees[0].label, "5(7)");
  EXPECT_EQ(degrees[1].label, "6m");
  EXPECT_EQ(degrees[2].label, "4/6");
  // The position 700 lies within 500..1000, the Em region.
  EXPECT_TRUE(degrees[1].current);
  EXPECT_FALSE(degrees[0].current);

  // Symbols keep the degree text beside them; a transposition moves only the symbols.
  const auto symbols = build_chord_lane(regions, 10'000, 2.0f, g_major, false, 0);
  ASSERT_EQ(symbols.size(), 3u);
  EXPECT_EQ(symbols[0].label, "E7");
  EXPECT_EQ(symbols[0].degree_text, "5(7)");

  const std::vector<ChordRegion> eb = {region("Eb/G", 0, 500)};
  // Root and bass both move up two semitones, Eb to F and G to A.
  EXPECT_EQ(build_chord_lane(eb, 10'000, 2.0f, std::nullopt, false, 0)[0].label, "F/A");
  EXPECT_EQ(build_chord_lane(eb, 10'000, 0.0f, std::nullopt, false, 0)[0].label, "D#/G");
  const std::vector<ChordRegion> no_slash = {region("Eb/Eb", 0, 500)};
  // A bass equal to the root adds nothing, so the slash is dropped.
  EXPECT_EQ(build_chord_lane(no_slash, 10'000, 0.0f, std::nullopt, false, 0)[0].label, "D#");

  struct Case {
    std::uint64_t gap;
    std::size_t blocks;
  };
  // Equal neighbours 60 ms apart join into one block, while a gap of 100 ms keeps them separate.
  // The position 520 falls into the gap, so the first block is current only if the merge has
  // covered it.
  for (const Case c : {Case{60, 1}, Case{100, 2}}) {
    const std::vector<ChordRegion> am = {region("Am", 0, 500), region("Am", 500 + c.gap, 1000)};
    const auto lane = build_chord_lane(am, 10'000, 0.0f, std::nullopt, false, 520);
    ASSERT_EQ(lane.size(), c.blocks) << c.gap;
    EXPECT_EQ(lane.front().current, c.blocks == 1) << c.gap;
  }

  // Beyond the limit nothing shows; an unreadable region is skipped.
  const std::vector<ChordRegion> late = {region("C", 12'000, 13'000), region("N", 0, 100)};
  EXPECT_TRUE(build_chord_lane(late, 10'000, 0.0f, std::nullopt, false, 0).empty());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A NaN transposition counts as none and gives the same label as 0 did above.
  EXPECT_EQ(build_chord_lane(eb, 10'000, nan, std::nullopt, false, 0)[0].label, "D#/G");
}

TEST(KeyLabel, TonicAndModeWord) {
  // The mode is matched without regard to case. Bb keeps its flat here when nothing is transposed,
  // and a tonic or mode that can't be read gives an empty label instead of a partial one.
  EXPECT_EQ(key_label(KeySignature{"G", "major", 1.0f}, 0.0f), "G maj");
  EXPECT_EQ(key_label(KeySignature{"G", "major", 1.0f}, -1.0f), "F# maj");
  EXPECT_EQ(key_label(KeySignature{"Bb", "Minor", 1.0f}, 0.0f), "Bb min");
  EXPECT_EQ(key_label(KeySignature{"H", "major", 1.0f}, 0.0f), "");
  EXPECT_EQ(key_label(KeySignature{"C", "dorian", 1.0f}, 0.0f), "");
  EXPECT_EQ(key_label(std::nullopt, 0.0f), "");
}

}  // namespace
}  // namespace grumbolt
