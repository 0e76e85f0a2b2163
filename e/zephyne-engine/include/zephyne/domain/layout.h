#pragma once
// The drum score laid out as engraved notation: systems of measures on a five-line
// percussion staff, each hit a notehead, chords on stems, values spelled from the
// distance to the next hit, beams per beat, flags and rests. Pure geometry in view
// points (y down); the score canvas paints it and its queries hit-test it. Built
// on the ui thread and shared read-only with the painter. [any thread]

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "onset/drum_score.h"

namespace zephyne {

// The sizes a layout is built from. Width, zoom and the sizes that follow the zoom
// are clamped to the ranges the view can show.
struct LayoutMetrics {
  float page_width = 460.0f;     // 460..2800
  float zoom = 1.0f;             // 0.7..1.8
  float top_margin = 36.0f;      // above the first system
  float side_margin = 28.0f;     // left and right of every system
  float line_spacing = 9.6f;     // one staff space, 7.5..18
  float system_height = 138.0f;  // 112..240
  float staff_offset = 48.0f;    // system top to the staff's top line, 38..88
  std::uint8_t grid = 3;         // QuantizeGrid index; an unknown index counts as 1/16

  // Non-finite width counts as the narrowest page, non-finite zoom as 1.
  static LayoutMetrics make(float width, float zoom, std::uint8_t grid) noexcept;
};

// Notehead shapes.
inline constexpr std::uint8_t kHeadNormal = 0;
inline constexpr std::uint8_t kHeadCross = 1;
inline constexpr std::uint8_t kHeadDiamond = 2;

// Marks above or below a notehead.
enum class NoteMark : std::uint8_t { accent, ghost, open_hat, rimshot, side_stick, bell, choke };

// Rest kinds by value.
enum class RestKind : std::uint8_t { whole, half, quarter, eighth, sixteenth, thirty_second };

// Voices: hands stem up, feet (kick, pedal hi-hat) stem down.
inline constexpr std::uint8_t kHandsVoice = 0;
inline constexpr std::uint8_t kFeetVoice = 1;

struct LayoutNotehead {
  std::string hit_id;
  std::vector<NoteMark> marks;
  float x = 0.0f, y = 0.0f;  // centre
  float confidence = 1.0f;
  bool stem_down = false;  // the marks go below a down-stem head
  bool filled = true;
  std::uint8_t kind = kHeadNormal;
  onset::Articulation articulation = onset::Articulation::normal;
  onset::DrumPiece piece = onset::DrumPiece::kick;
  std::int8_t staff_step = 0;
  std::uint8_t velocity = 100;
};

struct LayoutStem {
  float x = 0.0f, start_y = 0.0f, end_y = 0.0f;  // start at the notehead, end at the flag or beam
  std::vector<std::string> hit_ids;
  std::uint8_t voice = kHandsVoice;
  std::uint32_t step = 0;    // grid step in the bar
  std::uint32_t length = 1;  // note length in grid steps
  std::uint8_t beam_count = 0;
  bool beamed = false;
};

struct LayoutBeam {
  float start_x = 0.0f, start_y = 0.0f, end_x = 0.0f, end_y = 0.0f;  // centre line
  std::uint8_t level = 1;                                            // 1 = primary
  std::uint8_t voice = kHandsVoice;
};

struct LayoutFlag {
  float x = 0.0f, y = 0.0f;  // the stem end
  std::uint8_t count = 1;    // 1..3
  bool down = false;
};

struct LayoutRest {
  float x = 0.0f, y = 0.0f;
  RestKind kind = RestKind::quarter;
  bool measure_rest = false;
};

struct LayoutMeasure {
  std::uint64_t index = 0;  // bar from 0
  std::uint64_t number = 1;
  std::uint64_t system = 0;
  double start_ms = 0.0, end_ms = 0.0;
  float system_top = 0.0f, system_bottom = 0.0f;  // top inclusive, bottom exclusive
  float staff_top = 0.0f, staff_bottom = 0.0f;
  float left_x = 0.0f, right_x = 0.0f;
  float content_start_x = 0.0f, content_end_x = 0.0f;  // where grid time 0 and the bar end lie
  bool clef = false;                                   // first bar of its system
  bool time_signature = false;                         // bar 0 only
  std::vector<LayoutNotehead> noteheads;
  std::vector<LayoutStem> stems;
  std::vector<LayoutBeam> beams;
  std::vector<LayoutFlag> flags;
  std::vector<LayoutRest> rests;
};

struct LayoutSystem {
  std::uint64_t first_bar = 0, end_bar = 1;  // [first, end)
  std::uint64_t index = 0;
  float top = 0.0f, bottom = 0.0f;
  float staff_top = 0.0f, staff_bottom = 0.0f;
  float left_x = 0.0f, right_x = 0.0f;
};

// A measure found by time, with the x of that time.
struct MeasureAtTime {
  const LayoutMeasure* measure = nullptr;
  float x = 0.0f;
};

struct DrumLayout {
  std::string title;
  std::vector<LayoutSystem> systems;
  std::vector<LayoutMeasure> measures;
  float page_width = 460.0f;
  float content_height = 0.0f;
  float tempo = 120.0f;
  onset::TimeSignature time_signature;
  double bar_duration = 1.0;   // ms, at least 1
  double step_duration = 1.0;  // ms of one grid step, at least 1
  std::uint8_t steps_per_beat = 4;
  LayoutMetrics metrics;

  // Lays out a normalised copy of `score`; it has no failure case.
  static DrumLayout build(const onset::DrumScore& score, const LayoutMetrics& metrics);

  // The measure under a time (clamped into the first and last) and the x of it.
  std::optional<MeasureAtTime> measure_at(double time_ms) const noexcept;
  // The first measure whose system band and horizontal extent hold the point.
  const LayoutMeasure* measure_at_point(float x, float y) const noexcept;
  // The time under x, inside the measure; snapped to the grid step on request.
  std::uint64_t time_at_x(const LayoutMeasure& measure, float x, bool snap) const noexcept;
  // The y of a staff step (0 = bottom line, one step = half a space).
  static float y_for_step(const LayoutMeasure& measure, std::int8_t step, float spacing) noexcept;
  // The piece meant by y: the current piece while the pointer stays near its step.
  static onset::DrumPiece piece_at_y(const LayoutMeasure& measure, float y,
                                     std::optional<onset::DrumPiece> current,
                                     float spacing) noexcept;
};

// A time snapped to the nearest grid step from `start`, never reaching `end`.
std::uint64_t snap_to_step(double time, double step, double start, double end) noexcept;

}  // namespace zephyne
