#pragma once
// The general chord-symbol parser: altered dominants, added tones, extended
// minor-major chords and jazz shorthand ("-7", "^7", "h7"), read through a table of
// alternative spellings into a dictionary of 81 suffixes with their interval sets.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "harmony/harmony_error.h"
#include "harmony/pitch_class.h"

namespace harmony {

inline constexpr std::size_t kChordDictionaryRows = 81;

// What kind of chord a dictionary row is.
enum class ChordCategory : std::uint8_t {
  TriadOrPower = 0,
  Seventh = 1,
  SixthAddedOrExtended = 2,
  Suspended = 3,
  Altered = 4,
};

// One row of the dictionary: its suffix, its chord tones (semitones above the root,
// ascending) and the essential ones among them that identify the chord.
struct ChordQualityEntry {
  std::string_view suffix;
  std::span<const std::uint8_t> tones;
  std::span<const std::uint8_t> essential;
  ChordCategory category = ChordCategory::TriadOrPower;
};

struct GeneralChordSymbol {
  std::string name;                     // sharp root + dictionary suffix (+ "/" + sharp bass)
  std::vector<std::uint8_t> intervals;  // the dictionary entry's set, ascending
  PitchClass root = 0;
  PitchClass bass = kNoPitchClass;
  std::uint8_t row = 0;  // the dictionary row of its quality, 0..80
  bool operator==(const GeneralChordSymbol&) const = default;
};

// Drops "(", ")", "," and spaces, reads the root, a slash bass when the text after
// the last "/" is a note name, and the suffix. An unknown suffix is
// UnsupportedChordQuality with the suffix as typed (after the dropped characters).
// [any thread]
std::expected<GeneralChordSymbol, HarmonyError> parse_general_chord_symbol(std::string_view text);

// The row of a dictionary suffix (exact, case-sensitive), if it is one. [any thread]
std::optional<std::size_t> chord_dictionary_row(std::string_view suffix) noexcept;

// Row `row` of the dictionary (0..80), or nothing beyond. [any thread]
std::optional<ChordQualityEntry> chord_dictionary_entry(std::size_t row) noexcept;

// The interval set of a dictionary suffix (exact, case-sensitive), if it is one. [any thread]
std::optional<std::span<const std::uint8_t>> chord_dictionary_intervals(
    std::string_view suffix) noexcept;

}  // namespace harmony
