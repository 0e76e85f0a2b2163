#pragma once
// The painting vocabulary of the kit's floating things: shadows by elevation, the
// outline and top sheen of a surface, the dimming scrim behind a modal with its
// click-away rule, the content rectangle of a modal, a one-pixel highlight along the
// inside of a rounded top edge, a rounded rectangle filled with a smooth vertical
// gradient, the translucent glass panel with a centred caption, and dividers.
//
// Geometry is in points; a single corner radius (one byte) stands for all four corners.
// Empty or non-finite rectangles paint nothing.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/geometry.h"
#include "ui/id.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "ui/shapes.h"
#include "ui/style.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace ostrel {

struct Theme;

// The drop shadow of a surface lifted by `elevation` (clamped to 0..1): nothing at 0.01
// or below (or for an empty rectangle); otherwise black, offset downwards, blurred 28
// (dark) or 24 (light) points.
std::optional<ui::ShadowShape> surface_shadow(ui::Rect rect, std::uint8_t radius, bool dark,
                                              float elevation);

// The kit's three fixed elevations (0 cards and segments, 1 raised panels, 2 floating
// plates); a level above 2 reads as 2.
ui::Shadow elevation_shadow(bool dark, std::uint8_t level);

// Adds the shadow of `rect` when it is more than 1 point wide and high and the shadow's
// colour is not fully transparent.
void paint_shadow(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius,
                  const ui::Shadow& shadow);

// The 1-point inside outline of a surface (and, in dark mode, a faint sheen line below
// its top edge), faded by `opacity`; no fill.
void paint_surface(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius,
                   const Theme& theme, float opacity);

// The dimming behind a modal, faded by `opacity`.
void paint_scrim(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius, bool dark,
                 float opacity);

// The click-away rule of a modal's scrim: true when this frame dismisses the modal. A
// press arms the rule only outside `content_rect` (edges count as inside), on the
// screen and not over another floating layer; the release then dismisses only when it
// too lies outside. A click the scrim itself reports (keyboard activation included)
// dismisses unless the pointer is inside the content. The armed flag lives under `id`
// with "scrim-armed".
bool scrim_dismissed(ui::Context& ctx, ui::Id id, const ui::Response& scrim_response,
                     ui::Rect content_rect);

// The drop target over a window or region while files hover over it: a translucent
// scrim, a 2-point accent frame inside the rounded rectangle and the text (15 points)
// centred on a rounded label plate. Nothing for a rectangle that is not finite or is
// 2 points or less across.
void paint_drop_overlay(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius, bool dark,
                        ui::Color32 accent, std::string_view text);

// The rectangle a modal may use: the screen inset by 10 % of its size, at most 12
// points left and right and 8 at the top and bottom, and never smaller than 32 x 32
// (then it overflows the screen).
ui::Rect modal_content_rect(const ui::Context& ctx);

// A 1-point line one point below the top edge, between the top corners' arcs, in the
// colour at 55 % of its alpha. Nothing for a transparent colour or a rectangle at most
// 4 points wide or 3 high.
void paint_inset_highlight(const ui::Painter& painter, ui::Rect rect, ui::CornerRadius radii,
                           ui::Color32 colour);

// The rounded rectangle filled from `top` to `bottom` along a smoothstep, as one mesh
// whose rows follow the corner arcs (nothing at most half a point wide or high).
void paint_vertical_gradient(const ui::Painter& painter, ui::Rect rect, ui::CornerRadius radii,
                             ui::Color32 top, ui::Color32 bottom);

// A frosted panel washed with `tint`, and the caption (when not empty) on a floating
// pill in its middle, 15-point text.
void paint_glass_panel(const ui::Painter& painter, ui::Rect rect, std::uint8_t radius, bool dark,
                       ui::Color32 tint, std::string_view caption);

// A 1-point rule across the ui's available width (at least 1 point) in Theme `border`.
ui::Response divider(ui::Ui& ui, const Theme& theme);

}  // namespace ostrel
