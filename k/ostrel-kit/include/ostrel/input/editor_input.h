#pragma once
// Questions the editor's views ask of the current frame's input whose answers combine
// several parts of the toolkit's input state with rules of their own: where a slider
// press began, which file was dropped, how far the timeline is asked to zoom, and
// whether the frame carried nothing but pointer motion.
//
// [ui thread] The toolkit context is used by the one thread that runs its frames, so the
// queries read its input without a lock; none of them calls back into kit code.

#include <optional>
#include <string>

#include "ui/geometry.h"
#include "ui/input.h"

namespace ui {
class Context;
}

namespace ostrel {

// What the timeline zooms and pans by in this frame.
struct TimelineZoomInput {
  bool hover_present = false;  // the pointer has a latest position
  float hover_x = 0.0f;        // its x (meaningless without hover_present)
  float zoom_delta = 1.0f;     // the toolkit's zoom of the frame (pinch gestures), 1 for none
  // The factor asked for by the wheel with Ctrl or the command key held and by zoom
  // events: each wheel event multiplies by 2^(s·dy/180), s = 1 per point, 36 per line,
  // 180 per page; each zoom event by its factor.
  float wheel_zoom = 1.0f;
  ui::Vec2 scroll;            // the toolkit's scroll delta of the frame, points
  ui::Modifiers modifiers;    // alt, ctrl, shift, mac command, command
  bool primary_down = false;  // the primary pointer button is held

  bool operator==(const TimelineZoomInput&) const = default;
};

// True when the current press began more than 6 points beyond the end of a track that
// starts at `track_start_x` and is `track_length` long; false without a press and for
// any comparison with a value that is not a number.
bool press_beyond_track_end(const ui::Context& ctx, float track_start_x, float track_length);

// The path of the first file dropped in this frame that has one (an empty path is none),
// as text: bytes that are not UTF-8 become U+FFFD. None when nothing with a path was
// dropped.
std::optional<std::string> first_dropped_file_path(const ui::Context& ctx);

TimelineZoomInput timeline_zoom_input(const ui::Context& ctx);

// True when every event of the frame is a pointer move, raw mouse motion or the pointer
// leaving the window (a frame without events too).
bool only_pointer_motion_events(const ui::Context& ctx);

}  // namespace ostrel
