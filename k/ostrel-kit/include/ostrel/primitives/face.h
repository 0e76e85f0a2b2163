#pragma once
// The background of every button-like kit control (buttons, icon buttons, the closed
// select), painted after the control has chosen its colours with control_palette. Three
// looks: flat (the context's ControlStyle has bit 0 set), the hardware look of a tinted
// control (a dark glossy cap with a lamp line at its foot) and the default look (fill,
// outline and a one-pixel bevel).
//
// [ui thread]

#include <cstdint>
#include <optional>

#include "ostrel/primitives/color.h"
#include "ui/geometry.h"
#include "ui/painter.h"

namespace ui {
class Context;
}

namespace ostrel {

// What the face needs to know of the control.
struct FaceState {
  bool selected = false;
  ControlVariant variant = ControlVariant::Secondary;
  std::optional<ui::Color32> tint;  // present: the hardware look (unless flat)
};

// True when the context's ControlStyle byte has bit 0 set; an absent byte is the
// standard look.
bool flat_controls(ui::Context& ctx);

// Paints the face in `rect` (corner radius in points, one for all corners). Nothing when
// the rectangle is empty or not finite.
void paint_control_face(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius,
                        ui::Color32 fill, std::optional<ui::Color32> border, const FaceState& state,
                        bool pressed);

// The hardware look alone; paint_control_face chooses it for tinted controls. Nothing
// when either side is shorter than 10 points.
void paint_tinted_face(const ui::Painter& painter, ui::Rect rect, ui::Color32 fill,
                       ui::Color32 tint, bool selected, bool pressed);

}  // namespace ostrel
