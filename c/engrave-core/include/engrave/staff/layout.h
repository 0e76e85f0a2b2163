#pragma once
// Measures into systems: how wide each measure wants to be, where the lines of music
// break, how far each system stretches and how much room it needs above, between and
// below its staves; with the clef and key-signature tables the marks share.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engrave/staff/notation_operations.h"
#include "engrave/staff/placement_model.h"
#include "score/timeline.h"

namespace engrave {

// Clef signs beyond the score model's five: no clef drawn, and no clef given.
constexpr std::uint8_t kClefNone = 5;
constexpr std::uint8_t kClefUnset = 6;

struct ClefGlyph {
  std::uint32_t code_point = 0;
  float top = 0;     // staff spaces above the glyph origin
  float bottom = 0;  // staff spaces below it
  std::uint8_t octave_number = 0;  // 8 or 15, 0 without
  std::uint8_t octave_side = 2;    // 0 below, 1 above, 2 none
};

std::optional<ClefGlyph> clef_glyph(const score::Clef& clef);
// Staff spaces above the top line and below the bottom line.
std::pair<float, float> clef_extents(const score::Clef& clef);

// The first min(|fifths|, 7) sharps or flats of a key, octaves set for the clef sign.
std::vector<LetterOctave> key_signature_pitches(std::int8_t fifths, std::uint8_t sign);
// The naturals a change from `old_fifths` to `new_fifths` draws.
std::vector<LetterOctave> key_cancellation_pitches(std::int8_t old_fifths, std::int8_t new_fifths,
                                                   std::uint8_t sign);

// Whether a staff's clef differs between two measures (sign, line or octave change).
bool clef_changed(const score::MeasureAttributes& before, const score::MeasureAttributes& after,
                  std::uint8_t staff);

// Points a measure's content needs above the top line and below the bottom line of a
// 1-based staff; (0, 0) without a part or for a measure beyond it.
std::pair<float, float> staff_extents(const score::ScorePart* part, std::uint64_t measure_index,
                                      std::uint8_t staff, float sp);

// The room of a measure's clefs, key and time signature before its first note.
float measure_lead_in_width(const score::Measure& measure, const score::Measure* previous,
                            std::uint8_t staff_count, bool at_system_start, float sp);

// 0 no, 1 yes, 2 not given.
inline std::uint8_t print_flag(const std::optional<bool>& flag) {
  return flag ? (*flag ? 1 : 0) : 2;
}

struct SpanWidths {
  float inside = 0;        // as a measure inside a system
  float system_start = 0;  // as the first measure, with the clefs and key it repeats
  std::uint8_t new_system = 2;
  std::uint8_t new_page = 2;
};

std::vector<SpanWidths> span_widths(const std::vector<MeasureSpan>& spans, std::uint32_t ppq,
                                    const score::ScorePart* part, float s,
                                    std::uint8_t staff_count);

// The systems of the spans at a staff space, stacked from y 0 down.
std::vector<StaffSystem> layout_systems(const StaffInput& input, const score::ScorePart* part,
                                        float available_width, float staff_space);

// Digits of the larger of a signature's two numbers (0 has one).
std::uint32_t time_signature_digit_count(std::uint8_t beats, std::uint8_t beat_type);

}  // namespace engrave
