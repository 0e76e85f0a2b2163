#pragma once
// Wheel, trackpad and pinch input over the canvas: time zoom (Ctrl or a pinch), row
// zoom (Alt, or a pinch with Alt or Shift) and panning (Shift, or a horizontal wheel).
// A plain vertical wheel is left to the pitch scroll area.
//
// [ui thread]

#include "ostrel/pitch/canvas/canvas_view.h"

namespace ui {
class Context;
}

namespace ostrel::pitch {

// `rect` is the whole canvas; consumes the parts of the frame's scroll delta it uses.
void handle_canvas_wheel(ui::Context& ctx, ui::Rect rect, const CanvasLayout& layout, double total,
                         CanvasView& view);

}  // namespace ostrel::pitch
