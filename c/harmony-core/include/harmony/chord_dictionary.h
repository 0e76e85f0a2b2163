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

struct GeneralChordSymbol {
  std::string name;                     // sharp root + dictionary suffix (+ "/" + sharp bass)
  std::vector<std::uint8_t> intervals;  // the dictionary entry's set, ascending
  PitchClass root = 0;
  PitchClass bass = kNoPitchClass;
  bool operator==(const GeneralChordSymbol&) const = default;
};

// Drops "(", ")", "," and spaces, reads the root, a slash bass when the text after
// the last "/" is a note name, and the suffix. An unknown suffix is
// UnsupportedChordQuality with the suffix as typed (after the dropped characters).
// [any thread]
std::expected<GeneralChordSymbol, HarmonyError> parse_general_chord_symbol(std::string_view text);

// The interval set of a dictionary suffix (exact, case-sensitive), if it is one. [any thread]
std::optional<std::span<const std::uint8_t>> chord_dictionary_intervals(
    std::string_view suffix) noexcept;

}  // namespace harmony
