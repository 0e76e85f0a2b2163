#pragma once
// The notes of one measure on the staff: which show an accidental and in which
// column, where each head sits, which way its stem points, which heads of a
// second step aside, and the glyph of a head or a rest.

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "engrave/staff/placement_model.h"
#include "score/timeline.h"

namespace engrave {

struct Accidental {
  std::int8_t alteration = 0;
  std::uint8_t column = 0;  // 0 nearest the head
};

struct GraceAccidental {
  bool shown = false;
  std::int8_t alteration = 0;
};

// Which signs one measure shows. An alteration holds to the barline for one letter,
// octave and staff; grace notes sound before their main note.
struct AccidentalPlan {
  std::map<std::uint64_t, Accidental> accidentals;               // by note id
  std::map<std::uint64_t, std::vector<GraceAccidental>> graces;  // by main note id
};

AccidentalPlan plan_accidentals(const score::Measure& measure);
// Bit 0 has accidental, bits 8-15 the alteration, bits 16-23 the column; 0 without.
std::uint32_t accidental_of(const AccidentalPlan& plan, std::uint64_t note_id);
// One entry per grace note of the main note, in its grace order; empty without.
const std::vector<GraceAccidental>& grace_accidentals_of(const AccidentalPlan& plan,
                                                         std::uint64_t note_id);

// Diatonic steps above the middle line of a staff under `clef`.
std::int32_t staff_position(const score::SpelledPitch& pitch, const score::Clef& clef);
// The clef of a staff byte (0 counts as 1); missing or unset reads as treble.
score::Clef clef_of_staff(const score::MeasureAttributes& attributes, std::uint8_t staff);

// Glyph code of a note value: dots << 24 | flags << 16 | stem << 8 | hollow.
std::uint32_t glyph_code(const std::optional<score::NoteValue>& value);

struct RestGlyph {
  std::uint8_t glyph = 7;  // 0 whole … 6 64th, 7 none
  std::uint8_t dots = 0;
};
RestGlyph rest_glyph(const std::optional<score::NoteValue>& value);

// The measure's notes as heads in event order (rests and notes beyond the frames
// skipped); stems before beaming.
std::vector<PlacedNote> place_notes(const score::Measure& measure,
                                    const SystemMeasure& system_measure, const StaffSystem& system,
                                    std::uint64_t system_index,
                                    const std::vector<StaffFrame>& frames,
                                    const MeasureTimeMap& map, const AccidentalPlan& plan);

// The fraction of a map's measure at an onset (0 for a map without length).
float fraction_of(const MeasureTimeMap& map, std::uint32_t onset);

}  // namespace engrave
