/*
 * Checks how chord and key names are read, transposed and labelled, by comparing results with
 * literal strings, pitch-class numbers and bit masks. Pitch classes run from 0 for C to 11 for B,
 * and parsed roots come back in sharp spelling. Many tests build an event from a display name
 * alone, then fill stored fields to show which source wins. One exhaustive test compares shifted
 * labels with unshifted ones instead of with literals.
 */
#include "tamblin/harmony_notation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using tamblin::ChordTimelineEvent;
using tamblin::KeySignature;

// Sets the name and leaves the other fields at their defaults, so an event used unchanged
// exercises the path that parses the name.
ChordTimelineEvent named(std::string name) {
  ChordTimelineEvent e;
  e.chordName = std::move(name);
  return e;
}

TEST(HarmonyNotation, ReadsNoteNamesCaseSensitively) {
  struct Case {
    const char* text;
    // Empty means the text must be refused, which differs from 0, the pitch class of C.
    std::optional<std::uint8_t> pitch;
  };
  // Surrounding spaces are ignored, and accidentals wrap round the octave: B# is 11 + 1 = 12, so
  // 0, and Cb is 0 - 1, so 11. The two escaped suffixes act as a flat and a sharp: E is 4 and
  // reads 3, F is 5 and reads 6.
  const Case cases[] = {
      {"C", 0},
      {" Db ", 1},
      {"Cs", 1},
      {"B#", 0},
      {"Cb", 11},
      {"Fb", 4},
      {"E\xE2\x99\xAD", 3},
      {"F\xE2\x99\xAF", 6},
      {"c", {}},
      {"Es", {}},
      {"C##", {}},
      {"", {}},
      {"H", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(tamblin::note_pitch_class(c.text), c.pitch) << c.text;
  EXPECT_EQ(tamblin::canonical_note_name("Bb"), "A#");
  // B is 11, and 11 + 2 = 13 wraps to 1, C#. The next check wraps the other way, from 0 down to
  // 11.
  EXPECT_EQ(tamblin::transpose_note_name("B", 2), "C#");
  EXPECT_EQ(tamblin::transpose_note_name("C", -1), "B");
  // A name that can't be read comes back unchanged, not empty.
  EXPECT_EQ(tamblin::transpose_note_name("x7", 3), "x7");
}

TEST(HarmonyNotation, SplitsSlashChordNamesIntoSharpParts) {
  const ChordTimelineEvent e = named("Bbm7/D");
  const auto parts = e.chord_parts();
  ASSERT_TRUE(parts);
  EXPECT_EQ(*parts, (tamblin::ChordParts{"A#", "m7", "D"}));
  // The bass moves with the root: A# is 10 and becomes 12, so C, while D is 2 and becomes 4, E.
  EXPECT_EQ(tamblin::chord_absolute_label(e, 2, std::nullopt), "Cm7/E");
  // Degrees count from the tonic. The root is the tonic Bb itself, so 1, and D lies four semitones
  // above it, the major third, so 3.
  EXPECT_EQ(tamblin::chord_degree_label(e, KeySignature{"Bb", "major", 0.9f}), "1m7/3");

  // Stored parts win over the name; a refused bass is dropped.
  ChordTimelineEvent stored = named("whatever");
  stored.root = "Db";
  // A padded placeholder quality is cleaned to an empty one; the chord keeps its root.
  stored.quality = " unknown ";
  stored.bass = "Q";
  EXPECT_EQ(stored.chord_parts(), (tamblin::ChordParts{"C#", "", std::nullopt}));
  EXPECT_FALSE(named("Hm").chord_parts());
  // Without a readable root there are no parts at all, even when the bass could be read.
  EXPECT_FALSE(named("/E").chord_parts());
  // A chord name may start with a lower-case root, although the note reader above refuses a plain
  // "c".
  EXPECT_EQ(named("ebm").chord_parts(), (tamblin::ChordParts{"D#", "m", std::nullopt}));
}

TEST(HarmonyNotation, RecognisesNoChordEvents) {
  for (const char* name : {"N.C.", "nc", "N", " n ", "Unknown", "x unknown y"}) {
    EXPECT_TRUE(named(name).is_no_chord()) << name;
  }
  EXPECT_FALSE(named("C").is_no_chord());
  ChordTimelineEvent q = named("C");
  // The quality alone, or the source name alone further down, is enough to mark the event, even
  // though its chord name reads C.
  q.quality = "UNKNOWN";
  EXPECT_TRUE(q.is_no_chord());
  ChordTimelineEvent src = named("C");
  src.sourceChordName = "N.C.";
  EXPECT_TRUE(src.is_no_chord());
}

TEST(HarmonyNotation, ReducesQualitiesToTheirClass) {
  struct Case {
    const char* quality;
    const char* cls;
  };
  // "min7" and "-7" reduce to "m", while "m7" keeps its seventh. The plain 7 gets parentheses,
  // which keep it apart from a degree number: G7 in C reads "5(7)" and not "57".
  const Case cases[] = {{"m", "m"},      {"min7", "m"},  {"-7", "m"},      {"m7", "m7"},
                        {"dim7", "dim"}, {"aug", "aug"}, {"Maj7", "Maj7"}, {"sus4", "sus4"},
                        {"7", "(7)"},    {"", ""},       {"add9", "add9"}};
  for (const Case& c : cases) EXPECT_EQ(tamblin::quality_class(c.quality), c.cls) << c.quality;
  EXPECT_EQ(tamblin::clean_quality("  m7 "), "m7");
  EXPECT_EQ(tamblin::clean_quality("Unknown"), "");
}

TEST(HarmonyNotation, LabelsChordsAsDegrees) {
  const KeySignature c_major{"C", "major", 0.5f};
  EXPECT_EQ(tamblin::chord_degree_label(named("Am"), c_major), "6m");
  EXPECT_EQ(tamblin::chord_degree_label(named("G7"), c_major), "5(7)");
  // G is ten semitones above A, the seventh step of the minor scale, so the degree is 7. The mode
  // is matched without regard to case.
  EXPECT_EQ(tamblin::chord_degree_label(named("G7"), KeySignature{"A", "MINOR", 0}), "7(7)");
  // A bass equal to the root adds nothing to the label.
  EXPECT_EQ(tamblin::chord_degree_label(named("C/C"), c_major), "1");
  EXPECT_EQ(tamblin::chord_degree_label(named("Am"), std::nullopt), "");
  EXPECT_EQ(tamblin::chord_degree_label(named("Am"), KeySignature{"x", "major", 0}), "");

  ChordTimelineEvent stored = named("Am");
  // A valid stored degree is trimmed and used as it is, so no key is needed.
  stored.degree = " b7 ";
  EXPECT_EQ(tamblin::chord_degree_label(stored, std::nullopt), "b7");
  stored.degree = "ii";  // not a degree label: computed from the key instead
  EXPECT_EQ(tamblin::chord_degree_label(stored, c_major), "6m");
}

TEST(HarmonyNotation, SpellsAbsoluteLabelsInTheKey) {
  const auto e_flat = tamblin::key_spelling(KeySignature{"Eb", "major", 1.0f}, 0);
  ASSERT_TRUE(e_flat);
  // G# is the same pitch as Ab, which is the spelling that belongs to the scale of Eb major.
  EXPECT_EQ(tamblin::chord_absolute_label(named("G#m7"), 0, e_flat), "Abm7");
  EXPECT_FALSE(tamblin::key_spelling(KeySignature{"Eb", "dorian", 1.0f}, 0));
  EXPECT_FALSE(tamblin::key_spelling(KeySignature{"", "major", 1.0f}, 0));
  EXPECT_EQ(tamblin::chord_absolute_label(named("N.C."), 0, std::nullopt), "");
}

// A key change moves the chord and nothing else: for every root, quality, bass, key and
// shift the label keeps its quality text and its pitch classes are the unshifted
// label's moved by the shift.
TEST(HarmonyNotation, AKeyChangeOnlyTransposesTheNames) {
  const char* const qualities[] = {"",     "m",     "dim", "dim7", "m7b5", "aug",   "sus2",
                                   "sus4", "7sus4", "7",   "maj7", "m7",   "mMaj7", "add9",
                                   "6",    "m6",    "9",   "maj9", "m9",   "11",    "13"};
  const char* const notes[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  // Rotates a 12-bit pitch-class mask. The shift is first brought into 0..11, so -2 becomes 10,
  // and bits pushed past 11 return at the bottom. C major, bits 0, 4 and 7, moved by 7 gives bits
  // 7, 11 and 2: G major.
  const auto rotated = [](std::uint16_t mask, int shift) {
    const int s = ((shift % 12) + 12) % 12;
    return static_cast<std::uint16_t>(((mask << s) | (mask >> (12 - s))) & 0xFFF);
  };
  // The loops cover 90,720 combinations, so failures are counted and the first five are printed;
  // the check after the loops fails the test on the total.
  int failures = 0;
  for (const char* tonic : notes) {
    for (const char* mode : {"major", "minor"}) {
      const KeySignature key{tonic, mode, 1.0f};
      for (const char* root : notes) {
        for (const char* quality : qualities) {
          for (const char* bass : {"", "E", "G#"}) {
            // Root and quality are stored as well as named, but the bass is given in its field
            // alone.
            ChordTimelineEvent e = named(std::string(root) + quality);
            e.root = root;
            e.quality = quality;
            if (*bass) e.bass = bass;
            const std::string at_zero =
                tamblin::chord_absolute_label(e, 0, tamblin::key_spelling(key, 0));
            for (int shift : {-2, -1, 1, 2, 7}) {
              const std::string moved =
                  tamblin::chord_absolute_label(e, shift, tamblin::key_spelling(key, shift));
              // The empty quality of a plain major triad is found in any string, so there the mask
              // comparison does the checking.
              const bool same_quality = moved.find(quality) != std::string::npos;
              const bool same_notes = tamblin::chord_pitch_class_mask(moved) ==
                                      rotated(tamblin::chord_pitch_class_mask(at_zero), shift);
              if (!(same_quality && same_notes) && ++failures <= 5)
                ADD_FAILURE() << key.tonic << " " << mode << ": " << at_zero << " moved by "
                              << shift << " reads " << moved;
            }
          }
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(HarmonyNotation, WritesKeysInGermanLetters) {
  struct Case {
    KeySignature key;
    float shift;
    const char* label;
  };
  // German calls pitch class 11 H and pitch class 10 B: C moved by -1 is H, and by -2 is B.
  const Case cases[] = {
      {{"C", "major", 1}, -1.0f, "H-Dur"}, {{"C", "major", 1}, -2.0f, "B-Dur"},
      {{"C", "major", 1}, 3.0f, "Es-Dur"}, {{"A", "minor", 1}, 2.0f, "H-Moll"},
      {{"A", "minor", 1}, 1.0f, "B-Moll"}, {{"E", "minor", 1}, 2.0f, "Fis-Moll"},
      {{"F", "major", 1}, 0.0f, "F-Dur"},  {{"Ab", "major", 1}, 0.0f, "As-Dur"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tamblin::key_label(c.key, c.shift, "{tonic}-Dur", "{tonic}-Moll",
                                 harmony::NoteNaming::German),
              c.label)
        << c.key.tonic << " " << c.shift;
  // Without a naming argument the letters are English, so the shift that gave H above gives B.
  EXPECT_EQ(tamblin::key_label(KeySignature{"C", "major", 1}, -1.0f, "{tonic} Maj", "{tonic} min"),
            "B Maj");
  EXPECT_EQ(tamblin::note_naming(base::Language::German), harmony::NoteNaming::German);
  EXPECT_EQ(tamblin::note_naming(base::Language::French), harmony::NoteNaming::English);
}

TEST(HarmonyNotation, LabelsKeysAndTheirScales) {
  EXPECT_EQ(tamblin::key_label(KeySignature{"Eb", "minor", 0.8f}, 2.0f), "F min");
  // A shift of 0.4 semitones leaves the tonic where it is, and the NaN shift below counts as no
  // shift.
  EXPECT_EQ(tamblin::key_label(KeySignature{"C", "Major", 0.8f}, 0.4f), "C Maj");
  EXPECT_EQ(tamblin::key_label(std::nullopt, 0.0f), "");
  EXPECT_EQ(tamblin::key_label(KeySignature{"C", "major", 0}, std::nanf("")), "C Maj");
  EXPECT_EQ(tamblin::key_scale_notes(KeySignature{"C", "major", 0}, 0.0f), "C  D  E  F  G  A  B");
  EXPECT_FALSE(tamblin::key_scale_notes(KeySignature{"C", "lydian", 0}, 0.0f));
}

TEST(HarmonyNotation, EstimatesTheKeyFromChords) {
  EXPECT_FALSE(tamblin::estimate_key_from_chords({}));
  // One C major chord gives C, F and G major the same score; the higher index wins.
  const std::vector<ChordTimelineEvent> one = {named("C")};
  EXPECT_EQ(tamblin::estimate_key_from_chords(one), (KeySignature{"G", "major", 0.0f}));

  std::vector<ChordTimelineEvent> minor_song;
  for (const char* name : {"Am", "Dm", "Am", "E7", "Am"}) {
    ChordTimelineEvent e = named(name);
    // The size before the push is the start time, so the chords follow each other at 0, 1, 2, 3
    // and 4 seconds, with equal length and confidence.
    e.timestamp = static_cast<float>(minor_song.size());
    e.endTimestamp = e.timestamp + 1.0f;
    e.confidence = 0.9f;
    minor_song.push_back(e);
  }
  // Am and Dm belong to C major as well, so the result depends on telling a minor key from its
  // relative major.
  EXPECT_EQ(tamblin::estimate_key_from_chords(minor_song), (KeySignature{"A", "minor", 0.0f}));
  const std::vector<ChordTimelineEvent> none = {named("N.C.")};
  EXPECT_FALSE(tamblin::estimate_key_from_chords(none));
}

TEST(HarmonyNotation, MasksTheChordsPitchClasses) {
  EXPECT_EQ(tamblin::chord_pitch_class_mask("C7"), (1u << 0) | (1u << 4) | (1u << 7) | (1u << 10));
  // The slash bass adds its own bit: G, bit 7, is not part of the A minor triad.
  EXPECT_EQ(tamblin::chord_pitch_class_mask("Am/G"), (1u << 9) | (1u << 0) | (1u << 4) | (1u << 7));
  EXPECT_EQ(tamblin::chord_pitch_class_mask("not a chord"), 0u);
}

}  // namespace
