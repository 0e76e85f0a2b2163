#pragma once
// Scale-degree labels of chords relative to a key ("6m", "b7", "7dim", "1/5").

#include <cstdint>
#include <string>
#include <string_view>

#include "harmony/chord_symbol.h"

namespace harmony {

// Degree name of an interval above the tonic (0..11; taken mod 12): "1", "b2", …
// in major; the minor table reads "3" for the minor third and "#3" for the major. [any thread]
std::string_view degree_name(int interval, bool minor) noexcept;

// key_mode 0 major, 1 minor (other values read as major). The transposition moves
// chord and key alike, so it never changes the label. [any thread]
std::string degree_label(const ChordSymbol& chord, PitchClass key_tonic, std::uint8_t key_mode,
                         std::int8_t transpose);

}  // namespace harmony
