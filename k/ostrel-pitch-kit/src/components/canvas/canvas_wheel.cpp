/*
 * Turns pinch and wheel input over the canvas into zooming about the pointer and panning in time.
 * A pinch is handled first and ends the call; otherwise the modifiers choose between time zoom,
 * row zoom and panning. Input that was used is cleared from the context so it is not applied
 * twice, while a plain vertical scroll stays there untouched.
 */
#include "ostrel/pitch/canvas/canvas_wheel.h"

#include <cmath>
#include <limits>

#include "ostrel/pitch/canvas/canvas_drag.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "ui/context.h"

namespace ostrel::pitch {

void handle_canvas_wheel(ui::Context& ctx, ui::Rect rect, const CanvasLayout& layout, double total,
                         CanvasView& view) {
  const std::optional<ui::Vec2> pos = ctx.pointer_hover_pos();
  if (!pos || !pos->is_finite() || !rect.contains(*pos)) return;
  ui::InputState& input = ctx.input_mut();
  const CanvasModifiers m = CanvasModifiers::from(input.modifiers);
  const float w = std::fmax(layout.notes.width(), 1.0f);
  // A fraction of the notes area's width; over the key column it is 0, so zooming holds the left
  // edge.
  const double a = clamp_value((pos->x - layout.notes.min.x) / w, 0.0f, 1.0f);
  const float anchor_y = std::fmax(pos->y - rect.min.y, 0.0f);
  const ui::Vec2 d = input.scroll_delta;

  // The factor arrives as a 32-bit float, in which 1.0001 lies a hair above 1 + 1e-4:
  // the threshold allows for that one step of rounding.
  const float zoom = input.zoom_delta();
  if (std::fabs(zoom - 1.0f) > 1e-4f + std::numeric_limits<float>::epsilon()) {
    // The power strengthens the pinch: 1.2 becomes about 1.28.
    const float f = clamp_value(std::pow(zoom, 1.35f), 0.45f, 2.25f);
    if (m.alt || m.shift)
      view.zoom_rows(f, anchor_y);
    else
      view.time.zoom_about(total, f, a);
    input.consume_zoom();
    input.scroll_delta.y = 0.0f;
    return;
  }
  if (std::fabs(d.x) < 0.01f && std::fabs(d.y) < 0.01f) return;
  auto pan = [&](float by) {
    const TimeView::Range r = view.time.visible_range(total);
    // With a window of 5 seconds over 800 points, a delta of 80 moves the start 0.5 seconds
    // earlier.
    const double s = r.start - static_cast<double>(by) / w * r.window;
    const double limit = std::fmax(
        std::fmax(total, 0.25) - std::fmin(std::fmax(total, 0.5), std::fmax(r.window, 0.15)), 0.0);
    view.time.start = std::isfinite(s) ? std::fmin(std::fmax(s, 0.0), limit) : 0.0;
  };
  if (m.ctrl || m.command) {
    view.time.zoom_about(total, clamp_value(1.0 + d.y * 0.0045, 0.65, 1.55), a);
    input.scroll_delta.y = 0.0f;
  } else if (m.alt) {
    view.zoom_rows(clamp_value(1.0f + d.y * 0.004f, 0.75f, 1.35f), anchor_y);
    input.scroll_delta.y = 0.0f;
  } else if (m.shift) {
    // Shift pans by whichever axis the wheel reports, preferring the horizontal one.
    pan(std::fabs(d.x) > 0.01f ? d.x : d.y);
    input.scroll_delta = {};
  } else if (std::fabs(d.x) > 0.01f) {
    pan(d.x);
    input.scroll_delta.x = 0.0f;
  }
}

}  // namespace ostrel::pitch
