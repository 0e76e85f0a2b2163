#pragma once
// Beamed groups of one measure: eighths and shorter of one staff and voice that
// follow each other inside a beat share one sloped beam, and their stems end on it.

#include <cstdint>
#include <vector>

#include "engrave/staff/placement_model.h"
#include "score/timeline.h"

namespace engrave {

// The beat in divisions that beams never cross: the quarter, or the dotted quarter
// in compound time (beat type 8, beats a multiple of 3).
std::uint32_t beam_beat_length(const score::MeasureAttributes& attributes);

// A chord of one staff and voice as beaming sees it (divisions): its start, its
// longest note and its largest flag count.
struct BeamSlot {
  std::uint32_t start = 0;
  std::uint32_t length = 0;
  std::uint8_t beam_count = 0;
};

// Whether `next` joins the beamed group that `previous` ends: both flagged alike, of
// one length, `next` right after `previous` and in the same beat. The screen and the
// PDF pages group by this one rule.
bool continues_beam(const BeamSlot& previous, const BeamSlot& next, std::uint32_t beat);

// Groups the measure's placed notes, rewrites the stems of beamed notes in place and
// returns one beam line per group. Without a part or its measure, nothing changes.
std::vector<PlacedBeam> place_beams(const score::ScorePart* part,
                                    const SystemMeasure& system_measure,
                                    std::vector<PlacedNote>& notes,
                                    const std::vector<StaffFrame>& frames);

}  // namespace engrave
