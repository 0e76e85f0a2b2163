#pragma once
// The recognizer's chord vocabulary: the 21 chords in recognizer order plus NoChord.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "harmony/pitch_class.h"
#include "harmony/symbol_quality.h"

namespace harmony {

enum class ChordType : std::uint8_t {
  Major = 0,
  Minor = 1,
  Diminished = 2,
  Diminished7 = 3,
  HalfDiminished = 4,
  Augmented = 5,
  Sus2 = 6,
  Sus4 = 7,
  Dominant7Sus4 = 8,
  Dominant7 = 9,
  Major7 = 10,
  Minor7 = 11,
  MinorMajor7 = 12,
  Add9 = 13,
  Six = 14,
  MinorSix = 15,
  Nine = 16,
  Major9 = 17,
  Minor9 = 18,
  Eleven = 19,
  Thirteen = 20,
  NoChord = 21,
};

inline constexpr std::size_t kChordTypeCount = 22;

// The corresponding symbol quality; nothing for NoChord. [any thread]
std::optional<SymbolQuality> chord_type_symbol_quality(ChordType type) noexcept;

// The quality's suffix; "" for NoChord (which has no label). [any thread]
std::string_view chord_type_suffix(ChordType type) noexcept;

// Sharp root + suffix (+ "/" + sharp bass when bass is neither 12 nor the root);
// nothing for NoChord. [any thread]
std::optional<std::string> chord_type_label(PitchClass root, ChordType type, PitchClass bass);

}  // namespace harmony
