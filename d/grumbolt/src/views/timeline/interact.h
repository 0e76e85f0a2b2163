#pragma once
// The timeline's gestures: hover, clicks, double clicks, right clicks and drags on the
// canvas become editor commands (seek, select, audition, add, move, resize, marquee,
// pan, navigation thumb). Nothing here edits the session; the commands are applied
// after the frame. What a gesture must remember between frames is the
// TimelineInteraction, which the editor keeps.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ostrel/input/quick_drag.h"
#include "views/timeline/canvas.h"

namespace grumbolt {

namespace timeline_drag {
struct Scrub {};
struct Pan {
  float press_x = 0.0f;
  std::uint64_t scroll_at_press_ms = 0;
};
struct NavThumb {
  float grab_offset_x = 0.0f;  // from the thumb's left edge
};
struct MoveNotes {
  std::uint64_t press_ms = 0;
  std::size_t press_row = 0;
  std::int64_t dt_ms = 0;       // limited so every dragged note stays on the axis
  std::int32_t ds_strings = 0;  // limited so every dragged note stays on a string
  std::vector<std::string> ids;
};
struct ResizeNote {
  std::string id;
  std::uint64_t end_at_press_ms = 0;
  std::uint64_t new_end_ms = 0;
};
struct Marquee {
  bool additive = false;
  ui::Vec2 first;
  ui::Vec2 second;
};
}  // namespace timeline_drag

// The gesture in progress; monostate when idle.
using TimelineDrag =
    std::variant<std::monostate, timeline_drag::Scrub, timeline_drag::Pan, timeline_drag::NavThumb,
                 timeline_drag::MoveNotes, timeline_drag::ResizeNote, timeline_drag::Marquee>;

struct TimelineInteraction {
  std::optional<std::string> hovered_note;  // set anew every frame
  std::optional<std::string> menu_note;     // the note whose context menu is open
  ui::Vec2 menu_anchor;
  TimelineDrag drag;
  ostrel::QuickDragTracker quick_drag;

  // A drag or a tracked press holds the timeline (the view does not follow the playhead).
  bool busy() const { return drag.index() != 0 || quick_drag.pressed; }
};

struct NoteHit {
  const EditorNote* note = nullptr;
  bool on_resize_handle = false;
};

// The note under p (the last drawn on top wins; within 2 points of a note counts, the
// nearest first), or none outside the strings area.
std::optional<NoteHit> hit_test_note(const TimelineLayout& layout, ui::Vec2 p,
                                     const std::vector<EditorNote>& notes);

// Everything the drag steps share.
struct GestureContext {
  const TimelineLayout& layout;
  const TimelineFrame& frame;
  TimelineInteraction& interaction;
  std::vector<EditorCommand>& commands;
  ui::Modifiers modifiers;
};

void begin_timeline_drag(const GestureContext& g, ui::Vec2 p);
// step_ms: the grid step of the frame.
void update_timeline_drag(const GestureContext& g, ui::Vec2 p, double step_ms,
                          ui::Context* cursor_ctx = nullptr);
void finish_timeline_drag(const GestureContext& g);

// Runs once per frame before painting.
void timeline_gestures(ui::Ui& ui, const ui::Response& response, const TimelineLayout& layout,
                       const TimelineFrame& frame, TimelineInteraction& interaction,
                       std::vector<EditorCommand>& commands);

// The popup "gbt-note-context-menu" for the menu note, when it still exists.
void show_note_context_menu(ui::Ui& ui, const TimelineFrame& frame,
                            TimelineInteraction& interaction, std::vector<EditorCommand>& commands);

}  // namespace grumbolt
