#pragma once
// One correction target for every note of a melody at once, weighing each note's
// closeness to its target against keeping the sung intervals and their direction.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "harmony/harmony_error.h"
#include "harmony/target_rules.h"

namespace harmony {

// A sung note as resolution sees it.
struct MelodyNote {
  std::uint64_t start = 0;  // source sample positions [start, end), start < end
  std::uint64_t end = 0;
  double pitch = 0.0;   // fractional MIDI number of the sung centre, 0..=127
  double motion = 0.0;  // the note's own drift in semitones, |motion| <= 127

  bool operator==(const MelodyNote&) const = default;
};

// One choice per note, in note order. `notes` and `regions` are ordered and each
// disjoint; a region's rules apply to the notes whose midpoint it contains. Errors
// (first met): the global shift, each note's pitch then span and motion, each
// region's shift then span, then the order of notes and of regions. Linear in the
// notes; at most 25 transition costs per note. [any thread]
std::expected<std::vector<TargetChoice>, HarmonyError> resolve_note_targets(
    std::span<const MelodyNote> notes, const TargetRules& global,
    std::span<const TargetRegion> regions);

}  // namespace harmony
