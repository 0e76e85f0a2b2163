/*
 * Checks pitch class arithmetic, the parsing of note names, chord roots and keys, scale masks, and
 * the choice of note names within a key. The parser tests compare either the value or the whole
 * HarmonyError, including the text it carries. The spelling tests get their keys from
 * parse_key_name, so a fault there also shows up in them.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "harmony/note_name.h"
#include "harmony/note_text.h"
#include "harmony/pitch_class.h"
#include "harmony/scale_mask.h"
#include "harmony/spelling_key.h"

namespace harmony {
namespace {

TEST(PitchClass, EuclideanArithmeticAndNames) {
  // The remainder is never negative: -1 gives 11, where the C++ % operator would leave -1.
  EXPECT_EQ(pitch_class_of(-1), 11);
  EXPECT_EQ(pitch_class_of(-24), 0);
  EXPECT_EQ(pitch_class_of(25), 1);
  EXPECT_EQ(transpose_pitch_class(11, 1), 0);
  EXPECT_EQ(transpose_pitch_class(0, -13), 11);
  // 5 - 128 = -123, and adding 11 octaves (132) gives 9.
  EXPECT_EQ(transpose_pitch_class(5, -128), 9);
  EXPECT_EQ(sharp_note_name(10), "A#");
  // Numbers past 11 are not wrapped but give an empty name.
  EXPECT_EQ(sharp_note_name(12), "");
}

TEST(ParseNoteName, AcceptsOneLetterAndOneAccidental) {
  struct Case {
    const char* text;
    int pitch;
  };
  // After the letter, b and B both mean flat, so BB is B flat (10). Accidentals wrap around the
  // octave: B# is 11 + 1 = 12, thus 0, and Cb is 0 - 1, thus 11. White space around the name, the
  // no-break space included, is dropped.
  const Case cases[] = {
      {"C", 0},  {"B#", 0},      {"Cb", 11},     {"E#", 5},   {"Fb", 4},
      {"eb", 3}, {"Eb", 3},      {"E\u266D", 3}, {"EB", 3},   {"db", 1},
      {"Db", 1}, {"D\u266D", 1}, {"DB", 1},      {" c# ", 1}, {"\u00A0g\u266F\t", 8},
      {"a", 9},  {"bb", 10},     {"BB", 10},
  };
  for (const Case& c : cases) {
    const auto p = parse_note_name(c.text);
    ASSERT_TRUE(p.has_value()) << c.text;
    EXPECT_EQ(*p, c.pitch) << c.text;
  }
}

TEST(ParseNoteName, RefusesEverythingElseWithTheTextAsPassed) {
  for (const char* text : {"", "  ", "C##", "Cbb", "H", "Do", "\u266DE", "#", "C x", "\xff"}) {
    const auto p = parse_note_name(text);
    ASSERT_FALSE(p.has_value()) << text;
    EXPECT_EQ(p.error(), HarmonyError::invalid_root(text));
  }
  EXPECT_EQ(error_text(parse_note_name("H").error()), "invalid root: H");
}

TEST(SplitChordRoot, SplitsAfterTheRoot) {
  struct Case {
    const char* text;
    const char* root;
    const char* rest;
  };
  // An accidental right after the letter belongs to the root, so EBm7 splits into EB and m7. The
  // root keeps its case and its sign as typed.
  const Case cases[] = {{"EBm7", "EB", "m7"},
                        {"Bbm", "Bb", "m"},
                        {"B", "B", ""},
                        {" f#7/A ", "f#", "7/A"},
                        {"C\u266Fmaj7", "C\u266F", "maj7"},
                        {"Gsus", "G", "sus"}};
  for (const Case& c : cases) {
    const auto s = split_chord_root(c.text);
    ASSERT_TRUE(s.has_value()) << c.text;
    EXPECT_EQ(s->root, c.root);
    EXPECT_EQ(s->rest, c.rest);
  }
  // A blank text is refused as a chord name and reported as passed, but a bad root is reported
  // with the outer space already trimmed.
  EXPECT_EQ(split_chord_root(" ").error(), HarmonyError::invalid_chord_name(" "));
  EXPECT_EQ(split_chord_root(" Hm7").error(), HarmonyError::invalid_root("Hm7"));
}

TEST(NoteText, SignsAndCharacters) {
  EXPECT_EQ(replace_accidental_signs("F\u266F/A\u266F", kSharpSign, '#'), "F#/A#");
  EXPECT_EQ(replace_music_signs("B\u266Dm/D\u266F"), "Bbm/D#");
  EXPECT_TRUE(text_equals_char("\u00F8", U'\u00F8'));
  // The whole text must be that one character; a matching start is not enough.
  EXPECT_FALSE(text_equals_char("\u00F87", U'\u00F8'));
  EXPECT_EQ(strip_suffix_char("Bb-", U'-'), "Bb");
  EXPECT_EQ(strip_suffix_char("Bb", U'-'), std::nullopt);
  EXPECT_EQ(trim_white_space("\u2003 x y\u3000"), "x y");
}

TEST(ScaleMask, ModesAndCustom) {
  EXPECT_EQ(scale_mask(ScaleKind::Chromatic, 0), 0x0FFF);
  // Bit n stands for n semitones above the tonic, so the set bits, read from the right, are 0, 2,
  // 4, 5, 7, 9 and 11.
  EXPECT_EQ(scale_mask(ScaleKind::Major, 0), 0b101010110101);
  EXPECT_EQ(scale_mask(ScaleKind::Blues, 0), 0b010011101001);
  EXPECT_EQ(scale_mask(ScaleKind::Custom, 0x0123), 0x0123);
  // The value 14 gives an empty mask, and the custom mask passed with it is not used.
  EXPECT_EQ(scale_mask(static_cast<ScaleKind>(14), 0x0123), 0);
  EXPECT_THAT(mode_scale_steps(0), testing::ElementsAre(0, 2, 4, 5, 7, 9, 11));
  EXPECT_THAT(mode_scale_steps(1), testing::ElementsAre(0, 2, 3, 5, 7, 8, 10));
  EXPECT_THAT(mode_scale_steps(2), testing::ElementsAre(0, 2, 3, 5, 7, 9, 10));
  EXPECT_THAT(mode_scale_steps(3), testing::ElementsAre(0, 2, 4, 5, 7, 9, 10));
}

TEST(ParseKeyName, TableSpellingsAndDefaults) {
  struct Case {
    const char* text;
    const char* name;
    int tonic;
    bool minor;
  };
  // A final m or - marks minor. Respelling depends on the mode: A# major becomes Bb, while A#
  // minor keeps its name.
  const Case cases[] = {
      {"bbm", "Bb", 10, true},     {"Bb-", "Bb", 10, true}, {"A#", "Bb", 10, false},
      {"Db-", "C#", 1, true},      {"Cb", "Cb", 11, false}, {" f# ", "F#", 6, false},
      {"E\u266D", "Eb", 3, false}, {"a#m", "A#", 10, true}, {"Gbm", "F#", 6, true},
      {"c", "C", 0, false},
  };
  for (const Case& c : cases) {
    const auto key = parse_key_name(c.text);
    ASSERT_TRUE(key.has_value()) << c.text;
    EXPECT_EQ(key->name, c.name) << c.text;
    EXPECT_EQ(key->tonic, c.tonic) << c.text;
    EXPECT_EQ(key->minor, c.minor) << c.text;
  }
  // The minor mark is removed before the root is read, so the error holds only what is left:
  // nothing for m, and H for Hm.
  EXPECT_EQ(parse_key_name("m").error(), HarmonyError::invalid_root(""));
  EXPECT_EQ(parse_key_name("Hm").error(), HarmonyError::invalid_root("H"));
}

TEST(SpellInKey, LettersFollowTheKey) {
  struct Case {
    const char* key;
    int pitch;
    const char* name;
  };
  // Notes outside the scale need a choice as well: C major takes Db and Bb but F#, and G minor
  // takes F#, its raised seventh.
  const Case cases[] = {
      {"D", 0, "C"},   {"D", 1, "C#"}, {"F", 10, "Bb"}, {"Db", 11, "Cb"}, {"Cb", 9, "A"},
      {"Eb", 8, "Ab"}, {"E", 8, "G#"}, {"C", 6, "F#"},  {"Cm", 8, "Ab"},  {"F#", 5, "E#"},
      {"Gm", 6, "F#"}, {"C", 1, "Db"}, {"C", 10, "Bb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(spell_in_key(*parse_key_name(c.key), static_cast<PitchClass>(c.pitch)), c.name)
        << c.key << " " << c.pitch;
  }
}

TEST(SpellChordRootInKey, DiminishedRootsAreRaisedLetters) {
  const auto c_major = *parse_key_name("C");
  const auto a_minor = *parse_key_name("Am");
  EXPECT_EQ(spell_chord_root_in_key(c_major, 1, SymbolQuality::Diminished7), "C#");
  EXPECT_EQ(spell_chord_root_in_key(c_major, 1, SymbolQuality::Diminished), "C#");
  // The pitch class is the same as in the two checks above, so the quality alone decides between
  // Db and C#.
  EXPECT_EQ(spell_chord_root_in_key(c_major, 1, SymbolQuality::Minor), "Db");
  EXPECT_EQ(spell_chord_root_in_key(a_minor, 8, SymbolQuality::Diminished7), "G#");
  EXPECT_EQ(spell_chord_root_in_key(c_major, 11, SymbolQuality::Diminished), "B");  // in scale
}

TEST(SpellingKey, CreateAndTranspose) {
  const auto cb = *parse_key_name("Cb");
  // Shifts by whole octaves keep the spelling Cb. Other shifts pick a new name for the resulting
  // tonic.
  EXPECT_EQ(cb.transposed(12), cb);
  EXPECT_EQ(cb.transposed(-24).name, "Cb");
  EXPECT_EQ(cb.transposed(0).name, "Cb");
  EXPECT_EQ(cb.transposed(1), (SpellingKey{"C", 0, false}));
  EXPECT_EQ(SpellingKey::create(6, false).name, "Gb");
  EXPECT_EQ(SpellingKey::create(6, true).name, "F#");
  // 1 - 3 = -2 wraps to 10, and the minor mode is kept.
  EXPECT_EQ(SpellingKey::create(1, true).transposed(-3), (SpellingKey{"Bb", 10, true}));
}

}  // namespace
}  // namespace harmony
