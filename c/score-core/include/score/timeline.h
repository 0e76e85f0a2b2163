#pragma once
// The engraving-ready score model: parts of measures, each with its attributes,
// events in voices on staves, rhythm records, endings, barlines and directions.
// Positions and durations inside a measure are unsigned 32-bit ticks at the
// measure's `divisions` (ticks per quarter note), onsets relative to the measure
// start; onset + duration saturates at 4294967295.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace score {

// A letter step; 7 means no step.
enum class Step : std::uint8_t { A = 0, B = 1, C = 2, D = 3, E = 4, F = 5, G = 6, None = 7 };

// The step of an ASCII letter in either case; any other character gives Step::None.
Step step_from_letter(char letter);

struct SpelledPitch {
  Step step = Step::C;
  std::int8_t alter = 0;   // semitones
  std::int8_t octave = 4;  // octave 4 holds middle C

  // Semitone of the letter + alter + 12 × octave + 12 (C4 = 60).
  std::int16_t midi() const;
  // The MIDI number when it is below 128.
  std::optional<std::uint8_t> midi_checked() const;
  // Step in bits 0-7, alter in bits 8-15, octave in bits 16-23.
  std::uint32_t packed() const;

  bool operator==(const SpelledPitch&) const = default;
};

// Letter index from C (C=0 … B=6) plus 7 × octave. Aborts on Step::None.
int diatonic_index(const SpelledPitch& pitch);

struct NoteValue {
  std::string name;  // "whole", "half", "quarter", "eighth", "16th", "32nd", "64th"
  std::uint8_t dots = 0;
  bool operator==(const NoteValue&) const = default;
};

struct TupletMatch {
  NoteValue value;
  std::uint8_t actual = 0;
  std::uint8_t normal = 0;
  bool operator==(const TupletMatch&) const = default;
};

// The undotted, dotted or double-dotted note value lasting exactly `ticks`.
std::optional<NoteValue> plain_note_value(std::uint32_t ticks, std::uint32_t ticks_per_quarter);
std::optional<NoteValue> note_value_for_duration(std::uint32_t ticks,
                                                 std::uint16_t ticks_per_quarter);
// The first tuplet (3:2, 2:3, 5:4, 6:4, 7:4, 9:8) whose written value fits a
// duration that has no plain value.
std::optional<TupletMatch> match_tuplet_duration(std::uint32_t ticks,
                                                 std::uint32_t ticks_per_quarter);

enum class ClefSign : std::uint8_t { G = 0, F = 1, C = 2, Percussion = 3, Tab = 4 };

struct Clef {
  ClefSign sign = ClefSign::G;
  std::uint8_t line = 2;
  std::int8_t octave_change = 0;
  bool operator==(const Clef&) const = default;
};

// 0 major, 1 minor, any other value (2 is used) none.
using KeyMode = std::uint8_t;

struct MeasureAttributes {
  std::vector<Clef> clefs;  // one per staff, staff 1 first
  KeyMode key_mode = 0;
  std::int8_t fifths = 0;
  std::uint16_t divisions = 1;  // should not be 0
  std::uint8_t beats = 4;
  std::uint8_t beat_type = 4;
  std::int8_t chromatic = 0;
  std::int8_t octave_change = 0;
  bool operator==(const MeasureAttributes&) const = default;
};

// Left to the builder empty; it only takes part in equality.
struct EventAnnotation {
  std::uint64_t value = 0;
  float a = 0, b = 0, c = 0, d = 0;
  bool operator==(const EventAnnotation&) const = default;
};

struct SlurMark {
  std::uint8_t kind = 0;  // 0 stop, non-zero start
  std::uint8_t number = 1;
  bool operator==(const SlurMark&) const = default;
};

struct ScoreNote {
  std::optional<EventAnnotation> annotation;
  std::vector<SlurMark> slurs;
  std::uint64_t event_id = 0;
  std::uint32_t onset = 0;
  std::uint32_t duration = 0;
  std::uint16_t voice = 1;
  bool tie_start = false;  // continues into a following note
  bool tie_stop = false;   // continues a preceding note
  SpelledPitch pitch;
  std::uint8_t staff = 1;  // 1-based
  std::uint8_t velocity = 0;

  std::uint32_t end_tick() const;
  bool operator==(const ScoreNote&) const = default;
};

struct ScoreRest {
  std::optional<EventAnnotation> annotation;
  std::uint64_t event_id = 0;
  std::uint32_t onset = 0;
  std::uint32_t duration = 0;
  std::uint16_t voice = 1;
  std::uint8_t staff = 1;

  std::uint32_t end_tick() const;
  bool operator==(const ScoreRest&) const = default;
};

struct ScoreEvent {
  std::variant<ScoreNote, ScoreRest> value;

  ScoreEvent(ScoreNote note) : value(std::move(note)) {}  // NOLINT: an event is either
  ScoreEvent(ScoreRest rest) : value(std::move(rest)) {}  // NOLINT

  const ScoreNote* note() const { return std::get_if<ScoreNote>(&value); }
  const ScoreRest* rest() const { return std::get_if<ScoreRest>(&value); }
  std::uint64_t event_id() const;
  std::uint32_t onset() const;
  std::uint32_t duration() const;
  std::uint32_t end_tick() const;
  bool operator==(const ScoreEvent&) const = default;
};

struct GraceNote {
  std::string note_type;
  SpelledPitch pitch;
  bool slash = false;
  bool operator==(const GraceNote&) const = default;
};

struct TupletMark {
  std::optional<std::uint16_t> actual_number;
  std::optional<std::uint16_t> normal_number;
  std::uint8_t kind = 0;  // 0 stop, non-zero start
  bool bracket = false;
  std::uint8_t placement = 0;    // 0 above, non-zero below
  std::uint8_t show_number = 0;  // 0 "actual", 1 "both", 2 "none"
  std::uint8_t number = 1;
  std::uint8_t layout_flag = 0;  // read only by the notation layout
  bool operator==(const TupletMark&) const = default;
};

struct TimeModification {
  std::optional<std::uint16_t> actual;
  std::optional<std::uint16_t> normal;
  // Counts only when both numbers are present and non-zero.
  bool counts() const { return actual && normal && *actual != 0 && *normal != 0; }
  bool operator==(const TimeModification&) const = default;
};

struct NoteRhythm {
  std::uint32_t duration = 0;  // applies only while the event's duration equals it
  std::vector<TupletMark> tuplets;
  TimeModification time_modification;
  std::optional<NoteValue> note_value;
  bool whole_measure_rest = false;
  std::uint8_t layout_flag = 0;  // excludes the event from the layout's derived brackets

  // The plain value, else the first tuplet match, else neither.
  static NoteRhythm from_duration(std::uint32_t ticks, std::uint32_t ticks_per_quarter);
  bool operator==(const NoteRhythm&) const = default;
};

struct Ending {
  std::vector<std::uint8_t> numbers;
  std::uint8_t side = 0;  // 0 left barline, 1 right barline
  std::uint8_t kind = 0;  // 0 "start", 1 "stop", 2 "discontinue"
  bool operator==(const Ending&) const = default;
};

// 0 none; 1 "light-light", 2 "light-heavy", 3 "heavy-light", 4 "heavy-heavy",
// 5 "dashed", 6 "dotted", 7 "short", 8 "none".
using BarStyle = std::uint8_t;

struct MeasureDirection {
  std::optional<std::string> beat_unit;  // absent: no metronome
  std::string per_minute;
  bool no_print = false;
  bool parentheses = false;
  std::uint8_t beat_unit_dots = 0;
  std::optional<float> sound_tempo;
  std::optional<std::int32_t> sound_offset;
  std::uint32_t position = 0;  // ticks from the measure start
  std::int32_t offset = 0;     // 0 = none
  bool offset_sound = false;
  bool below = false;
  bool operator==(const MeasureDirection&) const = default;
};

struct Measure {
  std::string number;
  MeasureAttributes attributes;
  std::vector<ScoreEvent> events;  // any order
  std::vector<Ending> endings;
  bool end_repeat = false;
  std::uint8_t repeat_times = 0;  // 0 is treated as 1
  bool start_repeat = false;
  bool forward_repeat_right = false;
  BarStyle bar_style = 0;
  std::vector<MeasureDirection> directions;
  bool show_tempo = false;
  float tempo_bpm = 0;
  std::map<std::uint64_t, std::vector<GraceNote>> graces;
  std::map<std::uint64_t, NoteRhythm> rhythm;
  std::optional<bool> new_system;
  std::optional<bool> new_page;
  bool implicit = false;
  std::optional<std::uint64_t> header_value;  // copied unchanged, never read here

  // An empty measure: no events, all flags false, print flags absent.
  static Measure new_measure(std::string number, MeasureAttributes attributes);
  // The written note value of an event of the given duration: its rhythm record
  // while it applies, else the plain value at the divisions, else a tuplet's.
  std::optional<NoteValue> note_value_for(std::uint64_t event_id, std::uint32_t duration) const;
  bool operator==(const Measure&) const = default;
};

struct ScorePart {
  std::string id;  // unique within the score, e.g. "P1"
  std::string name;
  std::vector<Measure> measures;
  std::uint8_t program = 0;  // 0-based MIDI program

  // The clef count of the first measure, clamped to 1..=8.
  std::uint8_t staff_count() const;
};

struct ScoreTimeline {
  std::optional<std::string> title;
  std::optional<std::string> composer;
  std::vector<ScorePart> parts;
  std::uint64_t next_id = 1;
  std::uint8_t flag = 0;  // stored unchanged

  static ScoreTimeline new_timeline(std::uint8_t flag);
  // Returns the counter and advances it; at the largest value it stays.
  std::uint64_t take_next_id();
};

// One end of a tie: where it was recorded and on which staff.
struct TieEndpoint {
  std::uint64_t measure_index = 0;
  std::uint64_t event_id = 0;
  std::uint8_t staff = 1;
};

struct TieLink {
  std::uint64_t from_measure = 0;
  std::uint64_t from_event = 0;
  std::uint64_t to_measure = 0;
  std::uint64_t to_event = 0;
  bool operator==(const TieLink&) const = default;
};

// Links each departure with the first arrival on its own staff, at one meeting
// point; the matched entries leave both lists, unmatched ones stay in order.
void pair_tie_endpoints(std::vector<TieEndpoint>& departing, std::vector<TieEndpoint>& arriving,
                        std::vector<TieLink>& out);

}  // namespace score
