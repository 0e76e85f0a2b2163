#pragma once
// The workspace's look: the kit theme with a warm palette and an amber accent, and
// the product icon (a small keyboard instrument) painted from vector shapes in the
// theme's colours at any size.
//
// [ui thread] apply_product_theme, product_icon; the geometry is pure.

#include <array>

#include "ostrel/theme/theme.h"
#include "ui/geometry.h"
#include "ui/response.h"

namespace ui {
class Context;
class Painter;
class Ui;
}  // namespace ui

namespace dovrel {

// The kit's theme for `mode` (comfortable, Blue accent) with the product's nine
// background, border, accent and hover colours of its appearance; text and status
// colours stay the kit's. Not installed.
ostrel::Theme product_theme(const ui::Context& ctx, ostrel::ThemeMode mode);
// product_theme, installed for the context; rebuilt every frame, so an appearance
// change shows on the next one.
ostrel::Theme apply_product_theme(ostrel::ThemeMode mode, ui::Context& ctx);

// The icon's measures in a rectangle, on a 20-unit design grid.
struct ProductIconGeometry {
  float unit = 0;           // max(min side / 20, 0.5)
  float body_radius = 0;    // whole pixels, 3 to 12
  float outline_width = 0;  // 1 to 1.8
  ui::Vec2 knob_centre;
  float knob_radius = 0;
  std::array<ui::Rect, 3> white_keys;
  float key_radius = 0;  // whole pixels, 1 to 3
  std::array<ui::Rect, 2> black_keys;
};
ProductIconGeometry product_icon_geometry(ui::Rect rect);

// Paints the icon into `rect` with the theme's surface, border and accent colours.
void paint_product_icon(const ui::Painter& painter, ui::Rect rect, const ostrel::Theme& theme);
// A 20 × 20 px clickable area with the icon, in the region's theme.
ui::Response product_icon(ui::Ui& ui);

}  // namespace dovrel
