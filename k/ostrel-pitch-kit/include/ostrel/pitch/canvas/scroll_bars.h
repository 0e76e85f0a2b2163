#pragma once
// The canvas's own scroll bars, 13 points thick: a vertical one beside the viewport for
// the pitch axis and a horizontal one under it for the time axis. Dragging a thumb
// scrolls; dragging one of its edges (7 points either side) zooms, a shorter thumb
// zooming in; a click on the track jumps there and a double click resets the axis. Both
// write only the `CanvasView`; a drag lives in the toolkit's memory under the bar's id.
//
// [ui thread]

#include <cstdint>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ui/geometry.h"
#include "ui/id.h"

namespace ui {
class Ui;
}

namespace ostrel::pitch {

// A drag of the vertical bar: mode 0 moves the thumb, 1 drags its top edge, 2 its
// bottom edge; value is the offset (mode 0) or the row height at the press.
struct VerticalBarDrag {
  std::int32_t mode = 0;
  float press_y = 0.0f;
  float value = 0.0f;
};
// A drag of the horizontal bar: mode 0 moves, 1 the left edge (time = the window's end
// at the press), 2 the right edge (time = the window's start, as for mode 0).
struct HorizontalBarDrag {
  std::int32_t mode = 0;
  float press_x = 0.0f;
  double time = 0.0;
};

struct VerticalThumb {
  float travel = 1.0f;      // track length the thumb can move
  float scrollable = 0.0f;  // content height beyond the viewport
  float offset = 0.0f;      // the offset shown, 0..scrollable
  ui::Rect thumb;
};
VerticalThumb vertical_thumb(ui::Rect bar, float viewport_height, float content_height,
                             const CanvasView& view);

struct HorizontalThumb {
  float track_left = 0.0f;
  float track_right = 0.0f;
  ui::Rect thumb;
  bool zoomed = false;
};
HorizontalThumb horizontal_thumb(ui::Rect bar, double total, const CanvasView& view);

// The bar occupies `bar` (right of the viewport).
void vertical_scroll_bar(ui::Ui& ui, ui::Id base_id, ui::Rect bar, float viewport_height,
                         float content_height, CanvasView& view);
// Allocates width x 13 points.
void horizontal_scroll_bar(ui::Ui& ui, ui::Id base_id, float width, double total, CanvasView& view);

}  // namespace ostrel::pitch
