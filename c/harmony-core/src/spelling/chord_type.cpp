/*
 * Turns a chord type into its symbol quality through one positional table, and builds the suffix
 * and the full label on that lookup. A type with no table entry comes out as nullopt, as an empty
 * suffix, or as no label.
 */
#include "harmony/chord_type.h"

#include <array>

namespace harmony {

namespace {

// Indexed by the numeric value of ChordType, so the entries must keep the order of its
// enumerators.
constexpr std::array<SymbolQuality, 21> kAsSymbol = {
    SymbolQuality::Major,       SymbolQuality::Minor,          SymbolQuality::Diminished,
    SymbolQuality::Diminished7, SymbolQuality::HalfDiminished, SymbolQuality::Augmented,
    SymbolQuality::Sus2,        SymbolQuality::Sus4,           SymbolQuality::Dominant7Sus4,
    SymbolQuality::Dominant7,   SymbolQuality::Major7,         SymbolQuality::Minor7,
    SymbolQuality::MinorMajor7, SymbolQuality::Add9,           SymbolQuality::Six,
    SymbolQuality::MinorSix,    SymbolQuality::Nine,           SymbolQuality::Major9,
    SymbolQuality::Minor9,      SymbolQuality::Eleven,         SymbolQuality::Thirteen,
};

}  // namespace

std::optional<SymbolQuality> chord_type_symbol_quality(ChordType type) noexcept {
  const auto i = static_cast<std::size_t>(type);
  if (i >= kAsSymbol.size()) return std::nullopt;
  return kAsSymbol[i];
}

// Major also has an empty suffix, so an empty result does not tell a major chord from an unmapped
// type.
std::string_view chord_type_suffix(ChordType type) noexcept {
  const auto quality = chord_type_symbol_quality(type);
  return quality ? symbol_quality_suffix(*quality) : std::string_view{};
}

std::optional<std::string> chord_type_label(PitchClass root, ChordType type, PitchClass bass) {
  const auto quality = chord_type_symbol_quality(type);
  if (!quality) return std::nullopt;
  return symbol_label(root, *quality, bass);
}

}  // namespace harmony
