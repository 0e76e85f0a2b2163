/*
 * Exercises the two chord parsers, respelling and transposing into a key, and the absolute and
 * degree labels. The general parser reads suffixes through the dictionary, while
 * parse_chord_symbol() also settles on a SymbolQuality. Larger tests walk a table of cases and
 * print the input text with a failure, so a broken row can be found from the output.
 */
#include "harmony/chord_symbol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harmony/chord_dictionary.h"
#include "harmony/chord_type.h"
#include "harmony/degree_label.h"

namespace harmony {
namespace {

using Intervals = std::vector<std::uint8_t>;

TEST(GeneralChordSymbol, ReadsShorthandThroughTheDictionary) {
  struct Case {
    const char* text;
    const char* name;
    Intervals intervals;
    int root;
    int bass;
    int row;
  };
  // Names are normalised: flat roots turn to sharps, so Bb becomes A#, and suffixes take the
  // dictionary form. In "C6/9/E" the second slash starts the bass, not the first, and "A7alt/A"
  // keeps a bass equal to its root. A bass of 12 means none.
  const Case cases[] = {
      {"C-7", "Cm7", {0, 3, 7, 10}, 0, 12, 17},
      {"Bb^7#11", "A#maj7#11", {0, 4, 7, 11, 18}, 10, 12, 58},
      {"C6/9", "C6/9", {0, 4, 7, 9, 14}, 0, 12, 7},
      {"C6/9/E", "C6/9/E", {0, 4, 7, 9, 14}, 0, 4, 7},
      {"Cmaj7(#11)", "Cmaj7#11", {0, 4, 7, 11, 18}, 0, 12, 58},
      {"C maj7 #11", "Cmaj7#11", {0, 4, 7, 11, 18}, 0, 12, 58},
      {"Cm7b5/Bb", "Cm7b5/A#", {0, 3, 6, 10}, 0, 10, 19},
      {"C7b9sus", "C7b9sus4", {0, 5, 7, 10, 13}, 0, 12, 49},
      {"C7b9sus4", "C7b9sus4", {0, 5, 7, 10, 13}, 0, 12, 49},
      {"E\u266D\u00F87", "D#m7b5", {0, 3, 6, 10}, 3, 12, 19},
      {"F\u25B37", "Fmaj7", {0, 4, 7, 11}, 5, 12, 16},
      {"Gminadd4", "Gmadd11", {0, 3, 7, 17}, 7, 12, 12},
      {"A7alt/A", "A7alt/A", {0, 4, 6, 8, 10, 13, 15}, 9, 9, 76},
      {"DM", "D", {0, 4, 7}, 2, 12, 0},
  };
  for (const Case& c : cases) {
    const auto chord = parse_general_chord_symbol(c.text);
    ASSERT_TRUE(chord.has_value()) << c.text << ": " << chord.error();
    EXPECT_EQ(*chord, (GeneralChordSymbol{c.name, c.intervals, static_cast<PitchClass>(c.root),
                                          static_cast<PitchClass>(c.bass),
                                          static_cast<std::uint8_t>(c.row)}))
        << c.text;
  }
}

TEST(GeneralChordSymbol, RefusesUnknownSuffixesAndRoots) {
  // Suffix case matters to the general parser: "Maj7" is refused here, though parse_chord_symbol()
  // takes "CMaj7".
  EXPECT_EQ(parse_general_chord_symbol("CMaj7").error(),
            HarmonyError::unsupported_chord_quality("Maj7"));
  EXPECT_EQ(error_text(parse_general_chord_symbol("C(foo)").error()),
            "unsupported chord quality: foo");
  EXPECT_EQ(parse_general_chord_symbol("C/X").error(),
            HarmonyError::unsupported_chord_quality("/X"));
  EXPECT_EQ(parse_general_chord_symbol("Xm").error(), HarmonyError::invalid_root("Xm"));
  // Blank text counts as a missing name rather than a bad root.
  EXPECT_EQ(parse_general_chord_symbol("  ").error().kind, HarmonyErrorKind::InvalidChordName);
}

TEST(ParseChordSymbol, EveryQualitySuffixParsesBack) {
  for (std::size_t q = 0; q < kSymbolQualityCount; ++q) {
    const auto quality = static_cast<SymbolQuality>(q);
    // G has no accidental, so the parsed name must equal the text exactly; a root such as Bb would
    // come back as A#.
    const std::string text = "G" + std::string(symbol_quality_suffix(quality));
    const auto chord = parse_chord_symbol(text);
    ASSERT_TRUE(chord.has_value()) << text;
    EXPECT_EQ(chord->quality, quality) << text;
    EXPECT_EQ(chord->name, text);
    const auto set = symbol_quality_intervals(quality);
    EXPECT_EQ(chord->intervals, std::vector<std::int8_t>(set.begin(), set.end()));
  }
}

// The name keeps the full suffix while the quality is reduced to the smaller set: "C7#9" is a
// Dominant7, "Cm9b5" a HalfDiminished and "C5" a Major.
TEST(ParseChordSymbol, QuickAndGeneralPaths) {
  struct Case {
    const char* text;
    const char* name;
    SymbolQuality quality;
    int root;
    int bass;
  };
  // Case separates M from m: "CM7" is a major seventh, "Cm7" a minor one. Blanks around the text
  // and the slash are ignored, and a lower-case root is accepted.
  const Case cases[] = {
      {"CM7", "Cmaj7", SymbolQuality::Major7, 0, 12},
      {"Cm7", "Cm7", SymbolQuality::Minor7, 0, 12},
      {"CM6", "C6", SymbolQuality::Six, 0, 12},
      {"Cm6", "Cm6", SymbolQuality::MinorSix, 0, 12},
      {"CM", "C", SymbolQuality::Major, 0, 12},
      {"CMaj7", "Cmaj7", SymbolQuality::Major7, 0, 12},  // lower-cased by the quick parser
      {"Bbmin7", "A#m7", SymbolQuality::Minor7, 10, 12},
      {"C/C", "C/C", SymbolQuality::Major, 0, 0},
      {"Db/F", "C#/F", SymbolQuality::Major, 1, 5},
      {" a half-dim / c ", "Am7b5/C", SymbolQuality::HalfDiminished, 9, 0},
      {"EmΔ7", "EmMaj7", SymbolQuality::MinorMajor7, 4, 12},
      {"C-7", "Cm7", SymbolQuality::Minor7, 0, 12},
      {"Cm11", "Cm11", SymbolQuality::Minor7, 0, 12},      // inferred
      {"Cmaj13", "Cmaj13", SymbolQuality::Major7, 0, 12},  // 4, 7, 11 without 3 or 10
      {"C9sus", "C9sus4", SymbolQuality::Dominant7Sus4, 0, 12},
      {"C7#9", "C7#9", SymbolQuality::Dominant7, 0, 12},
      {"Cm7b9", "Cm7b9", SymbolQuality::Minor7, 0, 12},
      {"CmMaj9", "CmMaj9", SymbolQuality::MinorMajor7, 0, 12},
      {"Cm9b5", "Cm9b5", SymbolQuality::HalfDiminished, 0, 12},
      {"C5", "C5", SymbolQuality::Major, 0, 12},
  };
  for (const Case& c : cases) {
    const auto chord = parse_chord_symbol(c.text);
    ASSERT_TRUE(chord.has_value()) << c.text << ": " << chord.error();
    EXPECT_EQ(chord->name, c.name) << c.text;
    EXPECT_EQ(chord->quality, c.quality) << c.text;
    EXPECT_EQ(chord->root, c.root) << c.text;
    EXPECT_EQ(chord->bass, c.bass) << c.text;
  }
  // The intervals come from the full suffix, so the 14 and 17 survive although the quality is
  // Minor7.
  EXPECT_EQ(parse_chord_symbol("Cm11")->intervals, (std::vector<std::int8_t>{0, 3, 7, 10, 14, 17}));
  EXPECT_EQ(parse_chord_symbol("C/").error(), HarmonyError::unsupported_chord_quality("/"));
  EXPECT_EQ(parse_chord_symbol("C/X").error(), HarmonyError::unsupported_chord_quality("/X"));
  EXPECT_EQ(parse_chord_symbol("Cfoo").error(), HarmonyError::unsupported_chord_quality("foo"));
}

// The typed suffix is kept beside a normalised chord, without root or bass: "M7" is returned while
// the name says maj7, and "6/9" keeps its inner slash.
TEST(ParseChordKeepingSuffix, KeepsTheSuffixAsTyped) {
  const auto a = parse_chord_keeping_suffix("B\u266DM7/D");
  ASSERT_TRUE(a.has_value());
  EXPECT_EQ(a->suffix, "M7");
  EXPECT_EQ(a->chord.name, "A#maj7/D");
  EXPECT_EQ(parse_chord_keeping_suffix("Gmin7")->suffix, "min7");
  EXPECT_EQ(parse_chord_keeping_suffix("C6/9/E")->suffix, "6/9");
}

// The key is the one to spell in after the transposition, not the source key: "C/C" up 3 semitones
// in Eb gives "Eb/Eb".
TEST(RespellChord, SpellsInTheKey) {
  struct Case {
    const char* text;
    int semitones;
    const char* key;
    bool keep;
    const char* result;
  };
  // With keep set, the typed suffix survives, as in "DM7/F#", and a shift by whole octaves returns
  // the text untouched, blanks included. Without it, the same shift of 12 still respells G#m7 as
  // Abm7. "Dbdim7" in C turns into C#dim7 because the root leads up to D.
  const Case cases[] = {
      {"G#m7", 0, "Eb", false, "Abm7"},     {"A#/D", 0, "Eb", false, "Bb/D"},
      {"C#dim7", 0, "C", false, "C#dim7"},  {"Dbdim7", 0, "C", false, "C#dim7"},
      {"CM7/E", 2, "D", true, "DM7/F#"},    {"C/C", 3, "Eb", true, "Eb/Eb"},
      {" G#m7 ", 12, "Eb", true, " G#m7 "}, {" G#m7 ", -24, "Eb", true, " G#m7 "},
      {" G#m7 ", 12, "Eb", false, "Abm7"},  {"F#7", -1, "F", true, "F7"},
  };
  for (const Case& c : cases) {
    const auto key = *parse_key_name(c.key);
    const auto out = respell_chord_name(c.text, static_cast<std::int8_t>(c.semitones), key, c.keep);
    ASSERT_TRUE(out.has_value()) << c.text;
    EXPECT_EQ(*out, c.result) << c.text;
  }
  const auto eb = *parse_key_name("Eb");
  EXPECT_EQ(*respell_chord_in_key("G#m7", eb), "Abm7");
  EXPECT_EQ(*transpose_chord_name("Cm", 12, eb), "Cm");
  EXPECT_EQ(*transpose_chord_name("Cm", 1, eb), "Dbm");
  EXPECT_EQ(respell_chord_in_key("Hm", eb).error(), HarmonyError::invalid_root("Hm"));
}

TEST(ChordLabels, AbsoluteLabels) {
  EXPECT_EQ(symbol_label(9, SymbolQuality::Minor7, 7), "Am7/G");
  // symbol_label() drops a bass equal to the root, unlike the parsed name of "C/C".
  EXPECT_EQ(symbol_label(0, SymbolQuality::Major, 0), "C");
  EXPECT_EQ(chord_type_label(0, ChordType::NoChord, 12), std::nullopt);
  EXPECT_EQ(chord_type_label(0, ChordType::Dominant7, 12), "C7");
  EXPECT_EQ(chord_type_label(9, ChordType::Minor, 0), "Am/C");
  EXPECT_EQ(chord_type_label(11, ChordType::HalfDiminished, 12), "Bm7b5");
  // Every chord type maps to the symbol quality with its own suffix.
  for (std::size_t t = 0; t + 1 < kChordTypeCount; ++t) {
    // The loop stops before the last chord type because the quality is dereferenced, which needs a
    // mapped type.
    const auto type = static_cast<ChordType>(t);
    EXPECT_EQ(chord_type_suffix(type), symbol_quality_suffix(*chord_type_symbol_quality(type)));
  }
  // Fixed pairs, which would show a table out of order with the enumerators.
  EXPECT_EQ(chord_type_symbol_quality(ChordType::Diminished), SymbolQuality::Diminished);
  EXPECT_EQ(chord_type_symbol_quality(ChordType::Dominant7), SymbolQuality::Dominant7);
}

TEST(ChordLabels, DegreeLabels) {
  struct Case {
    const char* chord;
    int tonic;
    int mode;
    const char* label;
  };
  // Tonic 7 with mode 0 is G major, tonic 9 with mode 1 is A minor. The chord G is "1" in the
  // first and "7" in the second, and "57" is degree 5 with the suffix 7.
  const Case cases[] = {
      {"G", 7, 0, "1"},
      {"C", 7, 0, "4"},
      {"D", 7, 0, "5"},
      {"Em7", 7, 0, "6m"},
      {"F", 7, 0, "b7"},
      {"F#dim", 7, 0, "7dim"},
      {"E", 9, 1, "5"},
      {"G", 9, 1, "7"},
      {"C", 9, 1, "3"},
      {"E7", 9, 1, "57"},
      {"C/C", 0, 0, "1"},
      {"C/G", 0, 0, "1/5"},
      {"Am7b5/Eb", 0, 0, "6m7b5/b3"},
  };
  for (const Case& c : cases) {
    const auto chord = *parse_chord_symbol(c.chord);
    // Chord and tonic shift together, so the label must not depend on the transposition, negative
    // ones included.
    for (int t : {0, 5, -7}) {
      EXPECT_EQ(degree_label(chord, static_cast<PitchClass>(c.tonic),
                             static_cast<std::uint8_t>(c.mode), static_cast<std::int8_t>(t)),
                c.label)
          << c.chord << " transposed " << t;
    }
  }
}

}  // namespace
}  // namespace harmony
