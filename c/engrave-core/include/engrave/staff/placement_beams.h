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

// Groups the measure's placed notes, rewrites the stems of beamed notes in place and
// returns one beam line per group. Without a part or its measure, nothing changes.
std::vector<PlacedBeam> place_beams(const score::ScorePart* part,
                                    const SystemMeasure& system_measure,
                                    std::vector<PlacedNote>& notes,
                                    const std::vector<StaffFrame>& frames);

}  // namespace engrave
