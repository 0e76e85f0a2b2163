#pragma once
// The 26-point row above the canvas: a caption over the key column, then time ticks with
// labels, the range and the playhead. A click or a sideways drag seeks, a Shift-drag
// selects a range, a mostly vertical drag zooms the time axis about the pressed point
// (70 points down double the zoom) and a double click clears the range.
//
// [ui thread]

#include <optional>
#include <string>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ostrel/theme/theme.h"
#include "ui/geometry.h"
#include "ui/id.h"

namespace ui {
class Ui;
}

namespace ostrel::pitch {

struct RulerResponse {
  std::optional<double> seek;  // seconds
  enum class Range { unchanged, clear, set };
  Range range_change = Range::unchanged;
  double lo = 0.0;  // with `set`, lo < hi
  double hi = 0.0;
};

// A tick label: "1:05.0" from a minute on, else seconds with two decimals below a
// 0.5 s step ("0.25s"), one below 1 s ("0.5s"), none otherwise ("5s").
std::string ruler_label(double t, double step);

struct RulerInput {
  ui::Id base_id;
  std::string_view caption;
  double total = 0.0;  // seconds, the take length
  double playhead = 0.0;
  std::optional<TimeRange> range;  // the input's, drawn unless a selection is being dragged
};
// Paints and interacts over `rect` with `layout` built over it; may change the view's
// drag and its time zoom and start.
RulerResponse show_time_ruler(ui::Ui& ui, ui::Rect rect, const CanvasLayout& layout,
                              const Theme& theme, const RulerInput& input, CanvasView& view);

}  // namespace ostrel::pitch
