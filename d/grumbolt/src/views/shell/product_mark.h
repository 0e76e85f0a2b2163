#pragma once
// The bass editor's mark: a rounded tile with four strings, the lowest and thickest in
// the accent colour, and a fretted-note dot on the third string. The title label shows
// it as a 22 x 22 button; the about dialog paints it at its own size.
//
// [ui thread] product_mark_button; the painter runs wherever a painter is at hand.

#include "ostrel/theme/theme.h"
#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Painter;
class Ui;
}  // namespace ui

namespace grumbolt {

inline constexpr float kProductMarkSide = 22.0f;  // points, the button's square

// The scale of a mark painted into `rect`: max(min(w, h) / 22, 0.5).
float product_mark_scale(ui::Rect rect);

// Paints the mark scaled to `rect`; `dark` picks the tile colour.
void paint_product_mark(const ui::Painter& painter, ui::Rect rect, const ostrel::Theme& theme,
                        bool dark);

// A 22 x 22 area at the ui's cursor sensing clicks and keyboard focus, with the mark
// painted in the ui's theme; its response.
ui::Response product_mark_button(ui::Ui& ui);

}  // namespace grumbolt
