#pragma once
// Bass tablature as the PDF export draws it: the notes of each string in
// milliseconds turned into numbered bars of beats with chord symbols, and the grid
// snapping applied to the bars just before drawing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engrave::tab {

// The mark drawn beside a fret number.
enum class TabTechnique : std::uint8_t {
  HammerOn = 0,   // "h"
  PullOff = 1,    // "p"
  SlideUp = 2,    // "/"
  SlideDown = 3,  // "\"
  Ghost = 4,      // "x"
  PalmMute = 5,   // "PM"
  Slap = 6,       // "S"
  Pop = 7,        // "P"
  None = 8,       // no mark
};

// The mark of a technique; empty for None and unknown codes.
std::string_view technique_mark(TabTechnique technique) noexcept;

struct TabNote {
  std::uint64_t start_ms = 0;
  std::uint64_t duration_ms = 0;
  std::uint8_t fret = 0;
  TabTechnique technique = TabTechnique::None;
};

struct TabString {
  std::uint8_t step = 0;  // pitch class, C = 0
  std::int8_t octave = 0;
  bool operator==(const TabString&) const = default;
};

// The strings of a tuning, lowest first; a string's MIDI pitch is 12 × (octave + 1) + step.
struct TabTuning {
  std::vector<TabString> strings;

  static TabTuning standard4();  // E1 A1 D2 G2
  static TabTuning drop_d();     // D1 A1 D2 G2
  static TabTuning standard5();  // B0 E1 A1 D2 G2
  bool operator==(const TabTuning&) const = default;
};

struct TabChord {
  std::string name;
  std::uint64_t start_ms = 0;
};

struct TabEngraveRequest {
  std::string time_signature = "4/4";
  TabTuning tuning = TabTuning::standard4();
  std::vector<TabChord> chords;  // in time order
  std::optional<std::string> title;
  std::optional<std::string> key_text;
  std::optional<std::string> credit;
  std::optional<float> tempo;  // BPM
  bool snap = false;
  float grid_step = 0.25f;  // beats
};

struct MeasureNote {
  float offset = 0;       // beats from the bar start
  float duration = 0;     // beats
  std::uint8_t line = 1;  // 1 = bottom staff line
  std::uint8_t fret = 0;
  TabTechnique technique = TabTechnique::None;
  bool operator==(const MeasureNote&) const = default;
};

struct MeasureChord {
  std::string name;
  float offset = 0;
  bool operator==(const MeasureChord&) const = default;
};

struct TabMeasure {
  std::vector<MeasureNote> notes;  // in start order
  std::vector<MeasureChord> chords;
  std::optional<std::string> label;
  std::uint32_t number = 1;
};

struct TabDocument {
  TabTuning tuning;
  std::vector<TabMeasure> bars;  // at least one
  std::optional<std::string> title;
  std::optional<std::string> subtitle;
  std::optional<std::string> key_text;
  std::optional<std::string> credit;
  std::optional<float> tempo;
  bool snap = false;
  float grid_step = 0.25f;  // beats, 1/16..1, read only when snapping
  std::uint8_t beats_per_bar = 4;
  std::uint8_t beat_unit = 4;
};

// "n/d" read as (beats per bar, beat unit), each 1..16; 4/4 unless there are exactly
// two pieces, and a piece that is not a number up to 255 counts as 4.
std::pair<std::uint8_t, std::uint8_t> parse_time_signature(std::string_view text) noexcept;

// One list of notes per string, highest string first. Never fails.
TabDocument convert_tab_document(const std::vector<std::vector<TabNote>>& strings,
                                 const TabEngraveRequest& request);

// Snaps the notes and chords of every bar to `step` beats, keeping each start at
// least one step before the bar end and each duration a whole number of steps.
void snap_tab_events(std::vector<TabMeasure>& bars, float step, std::uint8_t beats_per_bar);

}  // namespace engrave::tab
