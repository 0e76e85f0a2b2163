#pragma once
// Scale-degree labels of chords relative to a key ("6m", "b7", "7dim", "1/5").

#include <cstdint>
#include <string>

#include "harmony/chord_symbol.h"

namespace harmony {

// key_mode 0 major, 1 minor (other values read as major). The transposition moves
// chord and key alike, so it never changes the label. [any thread]
std::string degree_label(const ChordSymbol& chord, PitchClass key_tonic, std::uint8_t key_mode,
                         std::int8_t transpose);

}  // namespace harmony
