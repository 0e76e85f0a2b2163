#pragma once
// Keys for spelling note names ("Ab" rather than "G#" in E-flat major), key-name
// parsing and the scale steps of the modes that spelling reads.

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "harmony/harmony_error.h"
#include "harmony/pitch_class.h"
#include "harmony/symbol_quality.h"

namespace harmony {

// The key names are spelled in. `name` always points into static tables.
struct SpellingKey {
  std::string_view name;  // "Eb", "F#", "Cb", ...
  PitchClass tonic = 0;
  bool minor = false;

  // Named with the mode's default tonic spelling (major "Db", minor "C#", ...). [any thread]
  static SpellingKey create(PitchClass tonic, bool minor) noexcept;
  // The key itself for multiples of 12, else the default spelling of the new tonic. [any thread]
  SpellingKey transposed(std::int8_t semitones) const noexcept;
  bool operator==(const SpellingKey&) const = default;
};

// "Bb", "bbm", "Bb-", "F#", "A#" (as "Bb" major), "Db-" (as "C#" minor); a final "-"
// or "m" makes it minor. Errors are parse_note_name's. [any thread]
std::expected<SpellingKey, HarmonyError> parse_key_name(std::string_view text);

// The pitch class named with the key's letters, single accidentals only; otherwise
// the chromatic flat or sharp name the key leans to. [any thread]
std::string spell_in_key(const SpellingKey& key, PitchClass p);

// As spell_in_key, except that a diminished or diminished-seventh root just below a
// scale tone is named as a raised letter (C#dim7 in C major, not Dbdim7). [any thread]
std::string spell_chord_root_in_key(const SpellingKey& key, PitchClass p, SymbolQuality quality);

// Seven ascending offsets of mode 0 major, 1 natural minor, 2 dorian, 3 mixolydian;
// other values give the major steps. [any thread]
std::array<std::uint8_t, 7> mode_scale_steps(std::uint8_t mode) noexcept;

}  // namespace harmony
