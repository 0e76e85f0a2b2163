#pragma once
// What a system shows besides notes and rests: the brace, clefs, key and time
// signatures at its start and where they change (with the naturals of a key change),
// repeat barlines and ending brackets; and how far each measure's notes start after
// its left edge.

#include <cstdint>
#include <vector>

#include "engrave/staff/placement_model.h"
#include "score/timeline.h"

namespace engrave {

// One measure position and staff of a system that shows a clef, key or time.
struct SignatureDecision {
  std::size_t position = 0;  // measure position in the system
  std::uint8_t staff = 1;    // 1-based
  std::uint8_t clef_sign = 6;  // 6: no clef drawn
  std::uint8_t clef_line = 2;
  std::int8_t octave_change = 0;
  bool show_time = false;
  std::uint8_t beats = 4, beat_type = 4;
  bool show_key = false;
  std::int8_t fifths = 0;
  bool draw_cancellations = false;
  std::int8_t previous_fifths = 0;
};

std::vector<SignatureDecision> signature_decisions(const score::ScorePart& part,
                                                   const StaffSystem& system,
                                                   std::uint8_t staff_count);

// Appends the system's repeat barlines and raises lead-ins past a forward repeat.
void repeat_marks(NotationPlacement& placement, const score::ScorePart& part,
                  const StaffSystem& system, const std::vector<StaffFrame>& frames, float sp,
                  std::vector<float>& lead_ins);

// An ending over measures first..last of the part.
struct EndingSpan {
  std::vector<std::uint8_t> numbers;
  std::uint64_t first = 0, last = 0;
};
std::vector<EndingSpan> collect_endings(const score::ScorePart& part);

// Positions in the system of the runs of measures inside an ending.
struct VoltaRun {
  std::size_t first = 0, last = 0;
};
std::vector<VoltaRun> volta_runs(const EndingSpan& ending, const StaffSystem& system);

VoltaBracket volta_bracket(const EndingSpan& ending, const VoltaRun& run, const StaffSystem& system,
                           std::uint64_t system_index, const std::vector<StaffFrame>& frames,
                           float sp);

struct LineSegment {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool operator==(const LineSegment&) const = default;
};
// The top line, then the hooks of the closed ends, at staff space g.
std::vector<LineSegment> volta_segments(const VoltaBracket& bracket, float g);

// Appends the system's marks and returns one lead-in per measure of the system.
std::vector<float> place_notation_marks(NotationPlacement& placement, const score::ScorePart* part,
                                        const StaffSystem& system, std::uint64_t system_index,
                                        const std::vector<StaffFrame>& frames,
                                        std::uint8_t staff_count, float sp);

}  // namespace engrave
