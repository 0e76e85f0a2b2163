/*
 * Names notes and chords by their degree in a key instead of by letter. The distance from the
 * tonic in semitones, reduced to 0..11, picks a name from a major or a minor table. A chord label
 * adds a short quality suffix and, where it differs from the root, the bass degree.
 */
#include "harmony/degree_label.h"

#include <array>
#include <string_view>

namespace harmony {

namespace {

constexpr std::array<std::string_view, 12> kMajorDegrees = {"1",  "b2", "2",  "b3", "3",  "4",
                                                            "#4", "5",  "b6", "6",  "b7", "7"};
// Natural minor steps go without accidentals here, so 3 semitones is "3" and the major third is
// "#3".
constexpr std::array<std::string_view, 12> kMinorDegrees = {"1",  "b2", "2", "3",  "#3", "4",
                                                            "#4", "5",  "6", "b7", "7",  "#7"};

}  // namespace

std::string_view degree_name(int interval, bool minor) noexcept {
  // The second modulo brings negative intervals into range: -1 % 12 is -1 in C++, then 11, which
  // is "7" in major.
  const int i = ((interval % 12) + 12) % 12;
  return minor ? kMinorDegrees[i] : kMajorDegrees[i];
}

namespace {

// Coarser than the chord's own suffix: several minor qualities shorten to "m", and both diminished
// ones to "dim".
std::string_view degree_suffix(SymbolQuality q) {
  switch (q) {
    case SymbolQuality::Major:
      return "";
    case SymbolQuality::Minor:
    case SymbolQuality::Minor7:
    case SymbolQuality::MinorMajor7:
    case SymbolQuality::MinorSix:
    case SymbolQuality::Minor9:
      return "m";
    case SymbolQuality::Dominant7:
      return "7";
    case SymbolQuality::Major7:
      return "maj7";
    case SymbolQuality::HalfDiminished:
      return "m7b5";
    case SymbolQuality::Diminished7:
    case SymbolQuality::Diminished:
      return "dim";
    case SymbolQuality::Augmented:
      return "aug";
    case SymbolQuality::Sus2:
      return "sus2";
    case SymbolQuality::Sus4:
      return "sus4";
    case SymbolQuality::Dominant7Sus4:
      return "7sus4";
    case SymbolQuality::Add9:
      return "add9";
    case SymbolQuality::Six:
      return "6";
    case SymbolQuality::Nine:
      return "9";
    case SymbolQuality::Major9:
      return "maj9";
    case SymbolQuality::Eleven:
      return "11";
    case SymbolQuality::Thirteen:
      return "13";
  }
  return "";
}

}  // namespace

std::string degree_label(const ChordSymbol& chord, PitchClass key_tonic, std::uint8_t key_mode,
                         std::int8_t transpose) {
  // Modes other than 1 use the major names.
  const auto& names = key_mode == 1 ? kMinorDegrees : kMajorDegrees;
  const PitchClass tonic = transpose_pitch_class(key_tonic, transpose);
  // Note and tonic are transposed by the same amount, so the shift cancels out. F in G major gives
  // (5 - 7 + 12) % 12 = 10, "b7".
  const auto degree = [&](PitchClass p) {
    return names[(transpose_pitch_class(p, transpose) - tonic + 12) % 12];
  };
  const std::string_view root_degree = degree(chord.root);
  std::string label(root_degree);
  label += degree_suffix(chord.quality);
  if (chord.bass != kNoPitchClass) {
    const std::string_view bass_degree = degree(chord.bass);
    if (bass_degree != root_degree) {
      label += '/';
      label += bass_degree;
    }
  }
  return label;
}

}  // namespace harmony
