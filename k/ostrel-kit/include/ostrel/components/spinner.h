#pragma once
// The kit's activity spinner: an arc of a little over a quarter turn running clockwise
// round a square, once a second, for work whose end is not known. With reduced motion
// the arc stands still at the top. The mark tile's busy arc is the same drawing.
//
// [ui thread]

#include "ui/geometry.h"
#include "ui/painter.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct Spinner {
  // Allocates size x size (hover only) and draws the arc in `colour`, its stroke a
  // ninth of the size (at least 1.2 points).
  static ui::Response show(ui::Ui& ui, float size, ui::Color32 colour);
};

// The arc of 100.8 degrees starting at phase x 360 degrees clockwise past the top, on a
// circle of `radius` round `centre`.
void paint_spinner_arc(const ui::Painter& painter, ui::Vec2 centre, float radius, float phase,
                       ui::Stroke stroke);

}  // namespace ostrel
