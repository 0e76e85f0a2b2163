#pragma once
// Where the onsets of one measure sit across: the least room between successive
// onsets from what starts at each, and the map that fits them into a measure box.

#include <cstdint>
#include <vector>

#include "engrave/staff/placement_model.h"
#include "engrave/staff/placement_notes.h"
#include "score/timeline.h"

namespace engrave {

struct SpacingPoint {
  std::uint32_t onset = 0;  // divisions from the measure start
  float offset = 0;         // points right of the first onset
};

struct OnsetSpacing {
  std::vector<SpacingPoint> points;  // ascending by onset
  float leading_room = 0;            // points before the first onset
  float natural_width = 0;           // points
};

// The room of each onset of `measure` at staff space s (points).
OnsetSpacing space_onsets(const score::Measure& measure, const AccidentalPlan& plan, float s);

// Fits the spacing into the box left_x..right_x after `lead_in` points of clef, key
// and time room; spare width goes out in proportion to time, a narrow box squeezes
// every gap alike. `length` is the measure length in divisions.
MeasureTimeMap build_time_map(const OnsetSpacing& spacing, float left_x, float right_x,
                              float lead_in, float length);

// The two-point map of a measure without score content.
MeasureTimeMap empty_time_map(float left_x, float right_x);

}  // namespace engrave
