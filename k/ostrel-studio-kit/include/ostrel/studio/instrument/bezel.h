#pragma once
// A display window framed by a picture of a printed circuit board: a coloured board with
// copper traces, gold pads, plated vias, mounting holes and two-terminal parts around a
// recessed window. The picture is symmetric under a half turn about the rect's centre.
//
// [ui thread]

#include <optional>

#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

struct BezelColours {
  ui::Color32 board;
  ui::Color32 window;
};

// Frames the rect and returns the rectangle the caller draws the display in (the window
// less 6 points a side); nothing (and no result) for a non-finite rect or one under
// 44 x 38 points. Traces, pads and parts appear only above 105 x 76 points.
std::optional<ui::Rect> paint_circuit_bezel(const BezelColours& colours, const ui::Painter& painter,
                                            ui::Rect rect);

// A gold contact pad centred at (cx, cy) on a solder-mask rim; its shine runs across the
// pad's longer side.
void paint_gold_pad(const ui::Painter& painter, float cx, float cy, float width, float height);

// A plated through-hole of radius `radius`.
void paint_via(const ui::Painter& painter, float cx, float cy, float radius);

}  // namespace ostrel::studio
