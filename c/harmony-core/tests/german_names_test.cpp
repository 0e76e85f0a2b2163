/*
 * Converts English key tonics and chord names to German ones through two tables and compares each
 * result exactly. A failing row prints its English input.
 */
#include "harmony/german_names.h"

#include <gtest/gtest.h>

namespace harmony {
namespace {

TEST(GermanNames, KeyTonicsTakeHAndBAndTheIsEsEndings) {
  struct Case {
    const char* english;
    const char* german;
  };
  // Texts that are no key tonic, such as C#b, come back unchanged.
  const Case cases[] = {
      {"B", "H"},    {"Bb", "B"},    {"B\u266D", "B"}, {"Bbb", "Bes"}, {"C", "C"},    {"F#", "Fis"},
      {"C#", "Cis"}, {"Eb", "Es"},   {"Ab", "As"},     {"Db", "Des"},  {"Gb", "Ges"}, {"Cb", "Ces"},
      {"G#", "Gis"}, {"A#", "Ais"},  {"D#", "Dis"},    {"B#", "His"},  {" E ", "E"},  {"x", "x"},
      {"", ""},      {"C#b", "C#b"}, {"Fbbb", "Fbbb"},
  };
  for (const Case& c : cases) EXPECT_EQ(german_key_tonic(c.english), c.german) << c.english;
}

TEST(GermanNames, ChordRootsAndBassesChangeOnlyTheirBs) {
  struct Case {
    const char* english;
    const char* german;
  };
  // Eb stays Eb here, unlike in key tonics. Bb has to be matched before a plain B, or Bb6 would
  // turn into Hb6.
  const Case cases[] = {
      {"B", "H"},         {"B6", "H6"},    {"Bb", "B"},          {"Bb6", "B6"},
      {"Bm7", "Hm7"},     {"Bbm7", "Bm7"}, {"Bdim", "Hdim"},     {"G/B", "G/H"},
      {"Eb/Bb", "Eb/B"},  {"Bb/B", "B/H"}, {"F#m7b5", "F#m7b5"}, {"Cmaj7", "Cmaj7"},
      {"Bsus4", "Hsus4"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(german_chord_letters(c.english), c.german) << c.english;
}

}  // namespace
}  // namespace harmony
