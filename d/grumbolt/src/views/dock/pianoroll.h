#pragma once
// The piano-roll dock: the session's notes on a pitch grid with a keyboard column on
// the left, a bar ruler on top and a velocity lane at the bottom. It has no time window
// of its own: zoom and scroll are the editor's, shared with the timeline. Its geometry
// is rebuilt every frame; wheel and pointer input become editor commands, applied after
// the frame. What a gesture remembers between frames is the RollGesture.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/language.h"
#include "grumbolt/domain/history/editor_selection.h"
#include "grumbolt/domain/note/editor_note.h"
#include "ostrel/input/quick_drag.h"
#include "state/editor/edits.h"
#include "ui/response.h"
#include "ui/ui.h"
#include "views/timeline/canvas.h"

namespace grumbolt {

inline constexpr float kRollKeyboardWidth = 54.0f;
inline constexpr float kRollRulerHeight = 18.0f;
inline constexpr float kRollMinGridHeight = 64.0f;
inline constexpr float kRollMinWidth = 280.0f;
inline constexpr float kRollMinHeight = 160.0f;
inline constexpr float kRollMinNoteWidth = 8.0f;
inline constexpr float kStemReach = 18.0f;  // points either side of a velocity stem
inline constexpr std::uint8_t kKeyAuditionVelocity = 108;

// One frame's geometry of the dock; rectangles in points, times in milliseconds.
struct RollLayout {
  ui::Rect rect;
  ui::Rect keyboard;  // the whole column; its top 18 points hold the lane label
  ui::Rect ruler;
  ui::Rect grid;
  ui::Rect velocity;
  std::uint64_t end_ms = kMinTotalMs;
  std::uint64_t scroll_ms = 0;
  std::uint64_t span_ms = kMinTotalMs;
  float zoom = 1.0f;  // clamped to 1..48
  std::int32_t low_pitch = 0;
  std::int32_t high_pitch = 15;  // the top row
  std::int32_t range_low = 0;    // the tuning's pitch range, which moves keep to
  std::int32_t range_high = 0;

  static RollLayout compute(ui::Rect rect, const TimelineInput& input);

  std::int32_t rows() const;
  float row_height() const;
  // The row of a pitch, 0 the top; pitches outside the range sit on the first or last.
  std::int32_t row_of(std::int32_t pitch) const;
  // The pitch row under y, within low..high (a y that is not a number reads row 0).
  std::int32_t pitch_at_y(float y) const;
  // The time under x within the view, at most end_ms.
  std::uint64_t time_at_x(float x) const;
  // The x of a time; not clamped (callers clip).
  float x_of(double ms) const;
  // At least 8 points wide.
  ui::Rect note_rect(const EditorNote& note) const;
  // Whether the hit tests and the painting consider the note.
  bool visible(const EditorNote& note) const;
};

// What a piano-roll gesture keeps between frames.
struct RollGesture {
  enum class Drag : std::uint8_t { None, Marquee, Move };

  std::optional<std::int32_t> hovered_key;     // set anew every frame
  std::optional<std::string> velocity_target;  // the note whose velocity is dragged
  Drag drag = Drag::None;
  bool modifier_held = false;  // Shift or Ctrl when a marquee began
  ui::Vec2 press;
  ui::Vec2 current;
  EditorSelection moving_ids;
  std::int64_t delta_ms = 0;
  std::int32_t delta_pitch = 0;
  ostrel::QuickDragTracker quick_drag;  // a press whose drag may arrive all in one frame

  // A drag, a tracked press or a velocity edit holds the view still (it does not follow
  // the playhead).
  bool busy() const {
    return drag != Drag::None || velocity_target.has_value() || quick_drag.pressed;
  }
};

// Everything a frame hands the dock besides its gesture and the commands.
struct RollFrame {
  const TimelineInput& input;
  const EditorSelection& selection;
  Locale locale = Locale{};
  bool playing = false;      // the host or the preview plays
  bool dialog_open = false;  // any of the editor's modal dialogs
};

// The note under p: the topmost whose rectangle holds it, else the nearest within 3
// points left and right and 2 up and down (the later one on a tie); none otherwise.
const EditorNote* hit_test_roll_note(const RollLayout& layout, ui::Vec2 p,
                                     const std::vector<EditorNote>& notes);
// The visible note whose velocity stem (at its start) is nearest x, within 18 points.
const EditorNote* find_velocity_stem(const RollLayout& layout, float x,
                                     const std::vector<EditorNote>& notes);
// Every note, visible or not, whose rectangle touches r (edges included).
EditorSelection collect_marquee_notes(const RollLayout& layout, ui::Rect r,
                                      const std::vector<EditorNote>& notes);

// SetScroll for a pan, SetZoom for a zoom.
void handle_roll_wheel(const RollLayout& layout, const WheelIntent& intent,
                       std::vector<EditorCommand>& commands);
// Hover, pan, note moves, marquee, ruler seeks, velocity edits and clicks of one frame.
void handle_roll_pointer(ui::Ui& ui, const RollLayout& layout, const ui::Response& response,
                         const RollFrame& frame, RollGesture& gesture,
                         std::vector<EditorCommand>& commands);

// Takes the available room (at least 280 x 160 points), reads the wheel and the pointer
// and paints the dock when it is visible.
void show_piano_roll_dock(ui::Ui& ui, const RollFrame& frame, RollGesture& gesture,
                          std::vector<EditorCommand>& commands);

}  // namespace grumbolt
