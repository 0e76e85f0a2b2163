#pragma once
// The project laid out as a grand-staff score: one keyboard part, one measure per
// project measure, notes cut at bar lines into notatable values with ties, voices
// per staff, rests in every gap, tempo marks and a new system every fourth
// measure. Rebuilt from scratch after every edit. [any thread]

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "dovrel/domain/project.h"
#include "score/measure_spans.h"
#include "score/timeline.h"

namespace dovrel {

struct ScoreLayout {
  score::ScoreTimeline timeline;
  // The timeline's measure spans in project ticks.
  std::vector<score::ScoreMeasureSpan> spans;
  // Indexed by event id: the project note a note event was cut from, 0 for rests
  // and unused ids (entry 0 is always 0; note ids start at 1).
  std::vector<std::uint64_t> event_notes;

  std::optional<std::uint64_t> note_of_event(std::uint64_t event_id) const;
  // The lowest event id cut from the note.
  std::optional<std::uint64_t> event_of_note(std::uint64_t note_id) const;
};

// The pitch spelled with flats when the key has negative fifths, else with sharps,
// packed as step | alter << 8 | octave << 16 (octave pitch / 12 − 1).
std::uint32_t spell_pitch(std::uint8_t pitch, const std::optional<TonalKey>& key);

// The tick rounded half up to a multiple of `step` (≥ 1) counted from the start of
// its measure, at most that measure's end; past the last measure, counted from its end.
std::uint64_t snap_tick(std::span<const MeasureSpan> measures, std::uint64_t tick,
                        std::uint64_t step);

// Ticks of one step of the quantize grid: an eighth, a sixteenth, a thirty-second or
// a triplet eighth of `ppq`, at least 1.
std::uint64_t grid_step_ticks(std::uint16_t ppq, Grid grid);

// Tick lengths up to a whole note that are multiples of the grid step and plain
// note values (or triplet values on the triplet grid), longest first.
std::vector<std::uint32_t> notatable_durations(std::uint32_t ppq, std::uint32_t grid_step,
                                               Grid grid);

// The score of a validated project.
ScoreLayout build_score(const Project& project);

// The first span whose end is after `tick`, and the tick's offset into it (0 before it).
std::optional<std::pair<std::size_t, std::uint64_t>> locate_span_at(
    std::span<const score::ScoreMeasureSpan> spans, std::uint64_t tick);

}  // namespace dovrel
