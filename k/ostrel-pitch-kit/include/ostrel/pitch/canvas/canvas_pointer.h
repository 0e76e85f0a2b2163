#pragma once
// The canvas's pointer step, first in every frame: hover, key-column zoom and audition,
// panning, stale gestures, the context target, double clicks by tool, the cursor, and
// routing drags and releases to the drag and commit steps; single clicks by tool.
//
// [ui thread]

#include <optional>

#include "ostrel/pitch/canvas/canvas_drag.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel::pitch {

struct HoverSummary {
  std::optional<NoteId> hovered;
  std::optional<float> pointer_pitch;  // while the pointer is inside the canvas
  std::optional<ui::Rect> hovered_rect;
  float vertical_pan = 0.0f;        // points the viewport should scroll by
  std::optional<ui::Vec2> pointer;  // the hover position, in the canvas's points
};

struct PointerInput {
  std::span<const CanvasNote> notes;
  std::span<const CanvasWarpMarker> warp_markers;
  const NoteSelection* selection = nullptr;
  ScaleMask scale = ScaleMask::chromatic();
  double total = 0.0;
  bool editable = true;
};

HoverSummary handle_canvas_pointer(ui::Ui& ui, const ui::Response& response, float viewport_top,
                                   const CanvasLayout& layout, const PointerInput& input,
                                   CanvasView& view, CanvasEvents& events);

void handle_canvas_click(ui::Ui& ui, float x, float y, const CanvasLayout& layout,
                         const PointerInput& input, CanvasView& view, CanvasEvents& events);

}  // namespace ostrel::pitch
