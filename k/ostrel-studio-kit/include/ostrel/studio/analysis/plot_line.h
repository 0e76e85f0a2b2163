#pragma once
// A curve given as points drawn as a bright line with a soft glow above it and a
// translucent fill fading towards the bottom of the plot; its colour runs along a
// three-colour ramp from the plot's left edge to its right edge. Non-finite points
// split the curve.
//
// [ui thread]

#include <span>

#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

struct ColourRamp {
  ui::Rect rect;  // the plot, points
  ui::Color32 c0;
  ui::Color32 c1;
  ui::Color32 c2;

  // The kit's colour mix along the rectangle's width (a width under 1 point divides
  // by 1): c0 at the left edge, c1 in the middle, c2 at the right edge and beyond.
  ui::Color32 at(float x) const;
};

// Clipped to the ramp's rectangle. Nothing for fewer than two points, a non-finite
// opacity (clamped to 0..1 otherwise) or an empty rectangle; points above the top edge
// lay their fill from the edge while the line follows them.
void paint_plot_line(const ColourRamp& ramp, const ui::Painter& painter,
                     std::span<const ui::Vec2> points, float opacity);

}  // namespace ostrel::studio
