#pragma once
// The chord regions and the key of a bass session.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "harmony/chord_symbol.h"

namespace grumbolt {

// A key given by the user, stored with the session or estimated from the chords.
struct KeySignature {
  std::string tonic;  // a note name
  std::string mode;   // "major", "minor" or "unknown" (to be estimated)
  float confidence = 0.0f;

  bool operator==(const KeySignature&) const = default;
};

// One chord region of the session; a region without a chord reads as "N".
struct ChordRegion {
  std::optional<harmony::ChordSymbol> chord;
  std::optional<std::string> degree;
  std::uint64_t startMs = 0;
  std::uint64_t endMs = 0;
  float confidence = 0.0f;

  // The chord's name, "N" without a chord.
  std::string_view text() const noexcept { return chord ? std::string_view(chord->name) : "N"; }

  bool operator==(const ChordRegion&) const = default;
};

}  // namespace grumbolt
