#pragma once
// The placement steps of one measure: rests, tuplet brackets and their numbers, and
// the whole run for one measure (accidentals, spacing, time map, notes, beams,
// brackets, rests).

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "engrave/staff/placement_model.h"
#include "engrave/staff/placement_notes.h"
#include "score/timeline.h"

namespace engrave {

// A tuplet found in a measure, explicit or from a run of tuplet durations.
struct TupletGroup {
  std::optional<std::uint16_t> actual;
  std::optional<std::uint16_t> normal;
  std::uint32_t start = 0;  // divisions
  std::uint32_t end = 0;    // the start of the group's last note
  bool bracket_shown = true;
  bool below = false;
  std::uint8_t display = 0;  // 0 actual count, 1 ratio, 2 none
  std::uint8_t number = 1;   // tells overlapping tuplets apart
  std::uint16_t voice = 1;
  std::uint8_t staff = 1;  // 1-based
};

// The rests of a measure in event order; a rest alone on its staff for the whole
// measure is a whole rest centred in the box.
std::vector<PlacedRest> place_rests(const score::Measure& measure,
                                    const SystemMeasure& system_measure,
                                    const std::vector<StaffFrame>& frames,
                                    const MeasureTimeMap& map);

// Sorted by staff, start, end, tuplet number.
std::vector<TupletGroup> find_tuplets(const score::Measure& measure);

// Brackets over the measure's notes after beaming, s the staff space.
std::vector<TupletBracket> place_tuplets(const score::Measure& measure,
                                         const SystemMeasure& system_measure,
                                         const std::vector<StaffFrame>& frames, float s,
                                         const MeasureTimeMap& map,
                                         const std::vector<PlacedNote>& notes);

struct MeasurePlacement {
  std::vector<PlacedNote> notes;
  std::vector<PlacedRest> rests;
  std::vector<PlacedBeam> beams;
  std::vector<TupletBracket> tuplets;
  MeasureTimeMap map;
  AccidentalPlan plan;  // the grace notes' signs come from it
  bool placed = false;  // false: no score measure, only the two-point map
};

// Every step for one system measure of `part` (absent, or a measure index beyond
// its measures: only the two-point map). `lead_in` is the clef, key and time room.
MeasurePlacement place_measure(const score::ScorePart* part, const StaffInput& input,
                               const StaffSystem& system, std::uint64_t system_index,
                               const SystemMeasure& system_measure,
                               const std::vector<StaffFrame>& frames, float s, float lead_in);

// The grace notes before a placed main note, left to right.
std::vector<PlacedGraceNote> place_grace_notes(const score::Measure& measure,
                                               const PlacedNote& main, float s,
                                               const AccidentalPlan& plan);

// A note of a span's measure.
struct SpanNote {
  std::uint64_t span_index = 0;
  std::uint64_t note_id = 0;
  bool operator==(const SpanNote&) const = default;
  auto operator<=>(const SpanNote&) const = default;
};

struct TiePair {
  SpanNote departure;
  SpanNote arrival;
  bool operator==(const TiePair&) const = default;
};

// Ties over the whole part, across barlines and systems: a departure meets an
// arrival of the same voice and sounding pitch where the tied note ends.
std::vector<TiePair> find_ties(const score::ScorePart& part, const std::vector<MeasureSpan>& spans);

// Positions in the placement's notes, by (span index, note id).
using NoteIndex = std::map<SpanNote, std::uint64_t>;

// (start, stop) positions of every closed slur, in the order they close.
std::vector<std::pair<std::uint64_t, std::uint64_t>> find_slurs(
    const std::vector<MeasureSpan>& spans, const score::ScorePart& part, const NoteIndex& index);

// Every system of a score part, placed: the marks of each system, then its measures
// (notes, beams, brackets, grace notes, rests, time maps), then the ties and slurs of
// the whole part. Without a part every span keeps its two-point map.
NotationPlacement place_notation(const StaffInput& input, const score::ScorePart* part,
                                 const std::vector<StaffSystem>& systems, float staff_space,
                                 std::uint8_t staff_count);

}  // namespace engrave
