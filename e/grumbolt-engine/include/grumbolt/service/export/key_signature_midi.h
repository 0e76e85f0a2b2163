#pragma once
// The session's key as a Standard MIDI File key signature.

#include <cstdint>
#include <optional>

#include "grumbolt/domain/harmony/chord_region.h"

namespace grumbolt {

struct MidiKeySignature {
  std::int8_t sharps = 0;  // -7..7, negative for flats
  bool minor = false;
  bool operator==(const MidiKeySignature&) const = default;
};

// None for no key, a mode other than major or minor (trimmed, any ASCII case),
// or a tonic that is not A..G alone or followed by "#" or "b" (trimmed, case
// sensitive). [any thread]
std::optional<MidiKeySignature> key_signature_to_midi(const std::optional<KeySignature>& key);

}  // namespace grumbolt
