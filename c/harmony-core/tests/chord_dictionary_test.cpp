/*
 * Checks that chord text resolves to the right dictionary row, that bad text yields the right
 * error, and that the rows are consistent. Spelling variants are parsed and compared field by
 * field, while the rows are tested both by samples and by a sweep over the whole table.
 */
#include "harmony/chord_dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace harmony {
namespace {

using Tones = std::vector<std::uint8_t>;

// A bass of 12 means that no bass was written, and names come back with sharp roots and the suffix
// of the row.
TEST(ChordDictionary, SymbolsFindTheirRow) {
  struct Case {
    const char* text;
    int row;
    int root;
    int bass;
    const char* name;
  };
  const Case cases[] = {
      {"C", 0, 0, 12, "C"},
      {"Cmaj7", 16, 0, 12, "Cmaj7"},
      {"CM7", 16, 0, 12, "Cmaj7"},
      {"C^7", 16, 0, 12, "Cmaj7"},
      {"C\u25B37", 16, 0, 12, "Cmaj7"},
      {"C\u03947", 16, 0, 12, "Cmaj7"},
      {"cmaj7", 16, 0, 12, "Cmaj7"},
      {"E\u266D-7", 17, 3, 12, "D#m7"},
      {"Eb-7", 17, 3, 12, "D#m7"},
      {"C6/9", 7, 0, 12, "C6/9"},
      {"C/E", 0, 0, 4, "C/E"},
      {"C(add9)", 9, 0, 12, "Cadd9"},
      {"C add9", 9, 0, 12, "Cadd9"},
  };
  for (const Case& c : cases) {
    const auto chord = parse_general_chord_symbol(c.text);
    // ASSERT leaves the test here on failure, as the lines below dereference the result.
    ASSERT_TRUE(chord) << c.text << ": " << chord.error();
    EXPECT_EQ(chord->row, c.row) << c.text;
    EXPECT_EQ(chord->root, c.root) << c.text;
    EXPECT_EQ(chord->bass, c.bass) << c.text;
    EXPECT_EQ(chord->name, c.name) << c.text;
  }
}

TEST(ChordDictionary, TheThreeErrors) {
  struct Case {
    const char* text;
    HarmonyError error;
  };
  // The error carries the refused part: the slash with its bass, the suffix without the root, or
  // the whole text if no root is found.
  const Case cases[] = {
      {"C/H", HarmonyError::unsupported_chord_quality("/H")},
      {"Cmin7b5", HarmonyError::unsupported_chord_quality("min7b5")},
      {"C Maj7", HarmonyError::unsupported_chord_quality("Maj7")},
      {"X7", HarmonyError::invalid_root("X7")},
      {"", HarmonyError::invalid_chord_name("")},
  };
  for (const Case& c : cases) {
    const auto chord = parse_general_chord_symbol(c.text);
    ASSERT_FALSE(chord) << c.text;
    EXPECT_EQ(chord.error(), c.error) << c.text;
  }
}

TEST(ChordDictionary, RowsCarryEssentialTonesAndCategory) {
  struct Case {
    std::size_t row;
    const char* suffix;
    Tones tones;
    Tones essential;
    ChordCategory category;
  };
  // Tones are semitones above the root, with extensions past 12. The essential set can drop the
  // plain fifth, as in "7", while the lowered fifth 6 in "m11b5" stays.
  const Case cases[] = {
      {0, "", {0, 4, 7}, {0, 4, 7}, ChordCategory::TriadOrPower},
      {5, "6", {0, 4, 7, 9}, {0, 4, 9}, ChordCategory::SixthAddedOrExtended},
      {15, "7", {0, 4, 7, 10}, {0, 4, 10}, ChordCategory::Seventh},
      {13, "add#11", {0, 4, 7, 18}, {0, 4, 7, 18}, ChordCategory::Altered},
      {35, "7sus4", {0, 5, 7, 10}, {0, 5, 10}, ChordCategory::Suspended},
      {64, "m11b5", {0, 3, 6, 10, 14, 17}, {0, 3, 6, 10, 17}, ChordCategory::Altered},
      {76, "7alt", {0, 4, 6, 8, 10, 13, 15}, {0, 4, 10, 13, 15}, ChordCategory::Altered},
      {80, "7add13", {0, 4, 7, 10, 21}, {0, 4, 10, 21}, ChordCategory::SixthAddedOrExtended},
  };
  for (const Case& c : cases) {
    const auto e = chord_dictionary_entry(c.row);
    ASSERT_TRUE(e) << c.row;
    EXPECT_EQ(e->suffix, c.suffix);
    EXPECT_EQ(Tones(e->tones.begin(), e->tones.end()), c.tones) << c.row;
    EXPECT_EQ(Tones(e->essential.begin(), e->essential.end()), c.essential) << c.row;
    EXPECT_EQ(e->category, c.category) << c.row;
  }
  // Every row: its suffix finds it again, and its essential tones are chord tones.
  for (std::size_t row = 0; row < kChordDictionaryRows; ++row) {
    const auto e = chord_dictionary_entry(row);
    ASSERT_TRUE(e);
    // Fails if two rows share a suffix, since a lookup returns one row.
    EXPECT_EQ(chord_dictionary_row(e->suffix), row);
    // std::includes needs both lists in ascending order, so the rows must be kept sorted.
    EXPECT_TRUE(
        std::includes(e->tones.begin(), e->tones.end(), e->essential.begin(), e->essential.end()))
        << e->suffix;
  }
  EXPECT_FALSE(chord_dictionary_entry(kChordDictionaryRows));
}

}  // namespace
}  // namespace harmony
