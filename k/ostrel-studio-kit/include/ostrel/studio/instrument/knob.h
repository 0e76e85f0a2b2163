#pragma once
// A rotary knob in its least form: the studio cap of a style with its pointer turned to
// an angle, and the dark ring a knob or toggle sits in.

#include <cstdint>

#include "ui/geometry.h"

namespace ui {
class Painter;
}  // namespace ui

namespace ostrel::studio {

// The cap of `style` (paint_knob_cap) at (cx, cy) with radius `radius`, its pointer
// along `angle` (radians, y downward). Nothing for a non-finite angle.
void paint_knob(const ui::Painter& painter, float cx, float cy, float radius, std::uint8_t style,
                float angle, ui::Color32 accent);

// A dark ring of outer radius `radius`: a #1B1C1E disc with a #3A3C40 1-point rim.
void paint_knob_bezel(const ui::Painter& painter, float cx, float cy, float radius);

}  // namespace ostrel::studio
