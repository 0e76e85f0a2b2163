#pragma once
// Painters that give the products' sliders the look of studio hardware: a horizontal
// fader (tick scale, recessed groove coloured from one end colour to the other, metal
// cap at the position) and a small grip handle for position and range sliders. The
// caller owns the interaction (dragging, keys, value mapping) and passes the control's
// response so that hover, drag and focus show.
//
// [ui thread]

#include "ui/geometry.h"
#include "ui/painter.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct Theme;

// The groove's colours at its left and right ends.
struct FaderColours {
  ui::Color32 start;
  ui::Color32 end;
};

// The fader inside `rect` (clipped to it) with its cap at t (0 left, 1 right; limited
// to 0..1). The track is `rect` less 6 points on each side; nothing is drawn for a t
// that is not finite or an empty track. Hovered, dragged or focused, the cap grows
// from 22 to 24 points and its indicator turns white.
void paint_fader(ui::Ui& ui, ui::Rect rect, FaderColours colours, float t,
                 const ui::Response& response);

// An 18 x 17 grip handle centred at (x, y), x kept at least 9 points inside `rect`;
// nothing when `rect` is narrower than 18 points (no place fits the handle) or a
// coordinate is not finite.
void paint_slider_handle(const ui::Painter& painter, const Theme& theme, ui::Rect rect, float y,
                         float x, const ui::Response& response);

}  // namespace ostrel
