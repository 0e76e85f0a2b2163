#pragma once
// Typed note names ("C#", "db", "E♭") and the root at the front of a chord name.

#include <expected>
#include <optional>
#include <string_view>
#include <utility>

#include "harmony/harmony_error.h"
#include "harmony/pitch_class.h"

namespace harmony {

// One letter A..G (either case) with at most one accidental ("#", "b", "B", U+266F,
// U+266D), white space around it ignored. Double accidentals, "H" and solfege names
// are InvalidRoot with the text as passed. [any thread]
std::expected<PitchClass, HarmonyError> parse_note_name(std::string_view text);

// Pitch class of a natural note letter 'C'..'B' (upper case), or nothing. [any thread]
std::optional<PitchClass> natural_pitch_class(char letter) noexcept;

struct ChordRootSplit {
  std::string_view root;  // the letter and an optional accidental
  std::string_view rest;  // everything after it (quality, slash bass)
};

// Splits the trimmed text after its root: "EBm7" -> "EB" + "m7", "B" -> "B" + "".
// Empty text is InvalidChordName; a first character other than A..G is InvalidRoot
// with the trimmed text. The parts are views into `text`. [any thread]
std::expected<ChordRootSplit, HarmonyError> split_chord_root(std::string_view text);

}  // namespace harmony
