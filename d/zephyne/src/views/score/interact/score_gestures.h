#pragma once
// Pointer gestures on the score canvas: hover preview with Alt, clicks that select,
// seek or (double) write a hit, drags that move hits or open a selection rectangle,
// and the context request. The core works on one frame's pointer facts and pushes
// editor commands; the ui adapter reads those facts from the canvas response.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/editor/editor_command.h"
#include "ui/ui.h"
#include "views/score/interact/pen.h"
#include "views/score/paint/score_paint.h"
#include "zephyne/domain/layout.h"
#include "zephyne/domain/session.h"

namespace zephyne::score {

// One frame's pointer facts on the canvas; points are in canvas coordinates.
struct GesturePointer {
  std::optional<ui::Vec2> point;  // hover or interaction position; none: nothing is tested
  ui::Vec2 screen;                // the pointer on screen, where a context menu opens
  bool alt = false;               // free placement and hover preview
  bool additive = false;          // Shift or the command key
  bool click = false;             // primary
  bool double_click = false;      // primary, count 2 or 3
  bool context = false;           // secondary click or long touch
  bool drag_started = false;      // primary
  bool dragging = false;
  bool drag_stopped = false;
  ui::Vec2 press;  // where the press of a drag began
  // A press released beyond the click distance in one frame, with no drag reported.
  std::optional<ui::Vec2> quick_release;
};

struct HoverState {
  std::uint64_t measure = 0;
  HoverTarget target;
  ui::Vec2 at;  // the preview's centre
};

struct DragState {
  HitDrag hits;  // items, offset, start piece and current piece (as pointer_piece)
  std::string anchor;
  std::uint64_t anchor_time = 0;
  ui::Vec2 press;
  bool moved = false;
};

struct SelectionRect {
  ui::Vec2 a, b;
  bool additive = false;
};

struct MenuTarget {
  std::optional<std::string> hit;  // none: an empty spot
  ui::Vec2 screen;
  std::uint64_t measure = 0;
  std::uint64_t time_ms = 0;
  onset::DrumPiece piece = onset::DrumPiece::snare;
  // The list shown in place of a submenu: 0 none, 1 articulations, 2 pieces.
  std::uint8_t open_list = 0;
};

// What the canvas's gestures keep across frames, with the selection they edit.
struct CanvasEdit {
  std::vector<std::string> selection;
  Pen pen;
  std::optional<HoverState> hover;
  std::optional<DragState> drag;
  std::optional<SelectionRect> rect;
  std::optional<MenuTarget> menu;
};

enum class GestureOutcome : std::uint8_t { none, menu_opened, hit_written };

// One frame of gestures. `session` gives the hits' current times and pieces.
GestureOutcome score_gestures(const GesturePointer& pointer, const DrumLayout& layout,
                              const DrumSession& session, CanvasEdit& edit,
                              std::vector<editor::EditorCommand>& commands);

// The notehead nearest to the point within max(1.15 spaces, 9.5) in a system band.
const LayoutNotehead* hit_at_point(const DrumLayout& layout, ui::Vec2 point);
// The measure under the point, else the nearest one (a system band away counts
// four times); none above the first 32 points.
const LayoutMeasure* measure_near_point(const DrumLayout& layout, ui::Vec2 point);

// The overlays the painter shows for the gestures' state.
ScoreOverlays overlays_of(const CanvasEdit& edit, ui::Vec2 origin);

// Where a press began, kept until its release, to see a drag done inside one frame.
struct PressTracker {
  std::optional<ui::Vec2> origin;  // screen points
};

// The pointer facts of the canvas in this frame, in canvas coordinates.
GesturePointer read_canvas_pointer(const ui::Ui& ui, const ui::Response& canvas, ui::Vec2 origin,
                                   PressTracker& tracker);

}  // namespace zephyne::score
