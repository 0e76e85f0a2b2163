#pragma once
// The records of an engraved grand staff: what the layout fills and the painters,
// the staff widget and the PDF pages read. Geometry is in points (x right, y down);
// the staff space s is the distance between two staff lines (8.5 points at zoom 1).
// Times inside a measure are offsets in the measure's divisions per quarter.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "score/measure_spans.h"
#include "score/timeline.h"

namespace engrave {

using MeasureSpan = score::ScoreMeasureSpan;

// A chord name over a measure, `offset` divisions after its start.
struct StaffCaption {
  std::string text;
  std::uint64_t measure_index = 0;
  std::uint32_t offset = 0;
  bool operator==(const StaffCaption&) const = default;
};

// What the staff widget hands the layout: the project's measure spans, ticks per
// quarter, the chord captions (sorted by measure; any of them opens a lane above the
// staves), and a second span list for pointer lookups whose presence is carried along.
struct StaffInput {
  std::vector<MeasureSpan> spans;
  std::uint32_t ppq = 480;
  std::vector<StaffCaption> captions;
  std::optional<std::vector<MeasureSpan>> pointer_spans;
};

// One measure box of a system. `span_index` indexes the input spans,
// `measure_index` the part's measures.
struct SystemMeasure {
  float left_x = 0, top_y = 0, right_x = 0, bottom_y = 0;
  std::uint64_t span_index = 0;
  std::uint64_t measure_index = 0;
};

// One line of music.
struct StaffSystem {
  std::vector<SystemMeasure> measures;
  float left_x = 0, top_y = 0, right_x = 0, bottom_y = 0;
  float first_staff_offset = 0;  // system top y to the first staff's top line
  float staff_gap = 0;           // bottom line of one staff to the top line of the next
};

// One staff of a system, upper staff first.
struct StaffFrame {
  float top_y = 0;  // y of the top line
  float staff_space = 8.5f;
};

// The frames of `staff_count` staves of a system at staff space s.
std::vector<StaffFrame> staff_frames(const StaffSystem& system, float s, std::uint8_t staff_count);

struct TimePoint {
  float fraction = 0;  // of the measure, 0 at the downbeat, 1 at the barline
  float x = 0;
};

// A measure's map from time to x, ascending in fraction. A default map has no
// points and length 0.
struct MeasureTimeMap {
  std::vector<TimePoint> points;
  float length = 0;  // divisions
};

// Glyph code of a notehead: dots << 24 | flags << 16 | stem << 8 | hollow.
struct PlacedNote {
  std::uint64_t note_id = 0;
  std::uint64_t span_index = 0;
  std::uint64_t system_index = 0;
  std::uint8_t staff = 1;           // as in the event
  std::int32_t staff_position = 0;  // diatonic steps above the middle line
  std::uint8_t letter = 0;          // 0 = A … 6 = G
  std::uint8_t octave = 0;
  float head_x = 0, head_y = 0;
  float chord_x = 0;  // the column before a second's shift
  float stem_x = 0, stem_end_y = 0;
  float staff_lines_left_x = 0;  // system left x + 44
  float system_right_x = 0;
  std::uint32_t start = 0, duration = 0;
  std::uint16_t voice = 1;
  bool has_accidental = false;
  std::int8_t accidental_alteration = 0;
  std::uint8_t accidental_column = 0;
  std::uint32_t glyph_code = 0x100;
  bool displaced = false;  // pushed a head width aside in a second
  bool beamed = false;
  bool stem_up = false;
};

// Rest glyphs: 0 whole, 1 half, 2 quarter, 3 eighth, 4 16th, 5 32nd, 6 64th.
struct PlacedRest {
  std::uint64_t rest_id = 0;
  std::uint64_t span_index = 0;
  float x = 0;
  float y = 0;  // the middle line of its staff
  std::uint8_t dots = 0;
  std::uint8_t rest_glyph = 0;
};

struct PlacedBeam {
  float start_x = 0, start_y = 0, end_x = 0, end_y = 0;
  std::uint64_t span_index = 0;
  std::uint8_t staff = 1;
  std::uint8_t beam_count = 1;  // parallel beams along the line
  bool stems_up = false;
};

struct TupletBracket {
  std::uint8_t staff = 1;
  std::string number_text;  // may be empty
  std::uint64_t span_index = 0;
  float start_x = 0, end_x = 0, y = 0;
  bool bracket_shown = false;
  bool below = false;
};

struct PlacedGraceNote {
  std::uint32_t glyph_code = 0;
  float x = 0, y = 0;
  std::int32_t staff_position = 0;
  bool accidental_shown = false;
  std::int8_t alteration = 0;
  bool slashed = false;
};

// A clef glyph's place: the staff it stands on and its left edge. Signs as in the
// score model, 5 none.
struct ClefMark {
  float staff_top_y = 0;
  float staff_space = 8.5f;
  float x = 0;
  std::uint8_t sign = 0;
  std::uint8_t line = 2;
  std::int8_t octave_change = 0;
};

// A sharp (+1), flat (−1) or natural (0) of a key signature, x at its left edge.
struct KeyAccidentalMark {
  float x = 0, y = 0;
  std::int8_t alteration = 0;
};

// What a system repeats at its start, drawn at full size.
struct SystemSignatures {
  std::vector<ClefMark> clefs;
  std::vector<KeyAccidentalMark> key_accidentals;
  std::uint64_t system_index = 0;
};

// A clef or key change inside a system; its clefs are drawn at 0.78 of full size.
struct SignatureChange {
  std::vector<ClefMark> clefs;
  std::vector<KeyAccidentalMark> naturals;
  std::vector<KeyAccidentalMark> key_accidentals;
  std::uint64_t span_index = 0;
};

struct SystemBrace {
  std::uint64_t system_index = 0;
  float x = 0, top_y = 0, bottom_y = 0;
};

// Kinds: 0 forward repeat at the left edge, 1 backward repeat at the right edge,
// 2 forward repeat written on the right barline (drawn at the right edge).
struct RepeatBarline {
  float x = 0, top_y = 0, bottom_y = 0;
  std::uint8_t kind = 0;
  std::uint8_t backward = 0;
  std::uint8_t times = 0;
};

// One per shown signature, for every staff of its system; x is the centre.
struct TimeSignatureMark {
  std::uint64_t system_index = 0;
  float x = 0;
  std::uint8_t beats = 4;
  std::uint8_t beat_type = 4;
};

// An ending's bracket within one system; a continued ending has no numbers.
struct VoltaBracket {
  std::vector<std::uint8_t> numbers;
  std::uint64_t system_index = 0;
  float start_x = 0, end_x = 0, y = 0;
  bool open_start = false;
  bool open_end = false;
};

// Everything placed on the staves of a score part. `ties` and `slurs` index `notes`;
// `measure_maps` has one map per span; grace notes are kept by (span index, note id).
struct NotationPlacement {
  std::vector<SystemSignatures> system_signatures;
  std::vector<SignatureChange> signature_changes;
  std::vector<SystemBrace> braces;
  std::vector<PlacedNote> notes;
  std::vector<PlacedRest> rests;
  std::vector<RepeatBarline> repeat_barlines;
  std::vector<TimeSignatureMark> time_signatures;
  std::vector<VoltaBracket> voltas;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ties;
  std::vector<PlacedBeam> beams;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> slurs;
  std::vector<TupletBracket> tuplets;
  std::vector<MeasureTimeMap> measure_maps;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::vector<PlacedGraceNote>> grace_notes;
};

// 1 without a part; else the most clefs of any measure (none counts as 1, at most 8),
// capped at 2.
std::uint8_t staff_count(const score::ScorePart* part);

// The x of a fraction of the measure (clamped to 0..1); 0 for a map without points.
float x_at(const MeasureTimeMap& map, float fraction);
// The fraction of the measure at x; 1 for a map without points or right of its end.
float fraction_at(const MeasureTimeMap& map, float x);

// The 1-based staff of an event's staff byte (0 counts as 1).
inline std::uint8_t staff_number(std::uint8_t staff) {
  return staff == 0 ? 1 : staff;
}

}  // namespace engrave
