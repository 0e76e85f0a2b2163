#pragma once
// Fingering: which string and fret each note is played on, chosen by a cost that prefers
// low frets, free strings and small hand movements from the previous note.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "grumbolt/domain/note/editor_note.h"
#include "grumbolt/domain/tuning/tuning.h"

namespace grumbolt {

// Carried while a list of notes is fingered in time order; lives for one pass.
struct FingeringContext {
  struct Placement {
    std::size_t string = 0;
    std::uint8_t fret = 0;
    std::uint64_t endMs = 0;
  };
  struct Busy {
    std::size_t string = 0;
    std::uint64_t startMs = 0;
    std::uint64_t endMs = 0;
  };
  std::optional<Placement> previous;
  std::vector<Busy> busy;  // one entry per note already placed
};

// Cost of playing a note spanning [start_ms, end_ms) at (string, fret); lower is
// better. Computed in binary32.
float fingering_cost(std::size_t string, std::uint8_t fret, const FingeringContext& context,
                     std::uint64_t start_ms, std::uint64_t end_ms) noexcept;

// The cheapest position for `pitch` (clamped to 0..127) of a note starting at start_s
// lasting duration_s (seconds); the nearest clamped position when no string reaches it.
FretPosition choose_fingering(double start_s, double duration_s, std::int32_t pitch, Tuning tuning,
                              const FingeringContext& context);

// The notes sorted in note order with string, fret and pitch rewritten by
// choose_fingering in time order; a pitch no string reaches moves into the playable
// range. Everything else is kept.
std::vector<EditorNote> refinger_notes(std::span<const EditorNote> notes, Tuning tuning);

}  // namespace grumbolt
