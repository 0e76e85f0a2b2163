#pragma once
// The 21 qualities of a parsed chord symbol, their suffixes and interval sets.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "harmony/pitch_class.h"

namespace harmony {

enum class SymbolQuality : std::uint8_t {
  Major = 0,
  Minor = 1,
  Dominant7 = 2,
  Major7 = 3,
  Minor7 = 4,
  MinorMajor7 = 5,
  HalfDiminished = 6,
  Diminished7 = 7,
  Diminished = 8,
  Augmented = 9,
  Sus2 = 10,
  Sus4 = 11,
  Dominant7Sus4 = 12,
  Add9 = 13,
  Six = 14,
  MinorSix = 15,
  Nine = 16,
  Major9 = 17,
  Minor9 = 18,
  Eleven = 19,
  Thirteen = 20,
};

inline constexpr std::size_t kSymbolQualityCount = 21;

// "" for Major, "m", "7", "maj7", ... [any thread]
std::string_view symbol_quality_suffix(SymbolQuality q) noexcept;

// Semitones above the root, ascending. [any thread]
std::span<const std::uint8_t> symbol_quality_intervals(SymbolQuality q) noexcept;

// Sharp root name + suffix, then "/" + sharp bass name when bass is neither 12 nor
// the root: (9, Minor7, 7) is "Am7/G". [any thread]
std::string symbol_label(PitchClass root, SymbolQuality quality, PitchClass bass);

}  // namespace harmony
