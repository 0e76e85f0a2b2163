#pragma once
// The painting recipes every analysis display stands on: a dark recessed plate behind
// a display, a tinted glass face, an inset well, engraved rules, a gradient fill, the
// triangle strips of waterfalls and graphs, and a seven-segment character; with the
// small geometry helpers the views share. Stateless: each call paints into the current
// frame and returns; degenerate input paints nothing, silently.
//
// Colours are premultiplied: "white at alpha a" is (a, a, a, a), "black at alpha a"
// is (0, 0, 0, a). Coordinates are points, y downward.
//
// [ui thread]

#include <cstdint>
#include <span>

#include "ostrel/studio/analysis/seek_keys.h"
#include "ostrel/studio/instrument/texture.h"
#include "ui/frame_output.h"
#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

// The opaque colour 0xRRGGBB; the top byte of the argument is ignored (never alpha).
constexpr ui::Color32 rgb_hex(std::uint32_t rgb) {
  return ui::Color32::from_rgb(static_cast<std::uint8_t>(rgb >> 16),
                               static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
}

// A colour at a position 0..1 of a gradient; stops come in ascending position order.
struct GradientStop {
  float t = 0.0f;
  ui::Color32 colour;
};
static_assert(sizeof(GradientStop) == 8);

// One untextured mesh of a band per neighbouring stop pair, across the rectangle's
// width (horizontal) or height; stop k owns vertices 2k and 2k + 1. Two stops at one
// position make a hard edge; one stop adds two vertices and no triangle; none adds
// nothing.
void paint_gradient_rect(const ui::Painter& painter, ui::Rect rect, bool horizontal,
                         std::span<const GradientStop> stops);
// The same gradient inside a rectangle with corners of `radius` (clamped to half the
// shorter side; 0 or less, or not finite, paints the square form above). Rows across
// the gradient run at every stop and through each corner arc, so the colour along the
// gradient stays exactly that of the square form.
void paint_gradient_rect(const ui::Painter& painter, ui::Rect rect, bool horizontal,
                         std::span<const GradientStop> stops, float radius);

// Appends the pair (a, b) at indices m and m + 1 (m = the vertex count before); unless
// it starts a strip, also the triangles (m - 2, m - 1, m) and (m, m - 1, m + 1). A pair
// that claims to continue a strip in an empty mesh starts one.
void mesh_strip_push(ui::Mesh& mesh, bool continues_strip, ui::Vec2 a, ui::Vec2 b,
                     ui::Color32 colour_a, ui::Color32 colour_b);

// A glass style: the tint in the low 32 bits (red in bits 0..7, then green, blue and
// alpha) and the surface kind from bit 32 up.
constexpr std::uint64_t glass_style(ui::Color32 tint, SurfaceKind kind) {
  return static_cast<std::uint64_t>(tint.r) | static_cast<std::uint64_t>(tint.g) << 8 |
         static_cast<std::uint64_t>(tint.b) << 16 | static_cast<std::uint64_t>(tint.a) << 24 |
         static_cast<std::uint64_t>(kind) << 32;
}

struct AnalysisPanel {
  // The recessed backing of a display, clipped to the rectangle: a near-black fill, a
  // light lower lip, a faint inner outline, the tint's dark vertical gradient and a top
  // glint. Nothing unless the rectangle is finite and at least 6 points both ways.
  static void paint_plate(const ui::Painter& painter, ui::Rect rect, ui::Color32 tint);
  // A tinted glass face, clipped to the rectangle: the tint, its surface texture, a
  // shading gradient and edge lines lit from the upper left. Nothing for an empty or
  // non-finite rectangle.
  static void paint_glass(std::uint64_t style, const ui::Painter& painter, ui::Rect rect);
  // An inset well: it paints up to 3.3 points outside the rectangle (a 2-point dark
  // frame and a light lip below), so it is not clipped to it.
  static void paint_well(const ui::Painter& painter, ui::Rect rect, ui::Color32 fill);
  // An engraved horizontal rule from x0 to x1: dark above y, light below. Nothing for a
  // non-finite y or an empty range.
  static void paint_groove(const ui::Painter& painter, float x0, float x1, float y);
  // A rule through the rectangle's centre with a 30-point gap in the middle, reaching the
  // edges at full length, half-way otherwise.
  static void paint_gap_rule(const ui::Painter& painter, ui::Rect rect, bool full_length,
                             ui::Color32 colour);
};

// One leaning seven-segment character centred at (cx, cy); u is half the distance
// between the top and bottom segment centres. '+', '-' and the digits light their
// segments (with a glow); every other code shows only the faint unlit segments.
void paint_segment_glyph(const ui::Painter& painter, float cx, float cy, float u,
                         std::uint32_t code, ui::Color32 colour);
// The seven-bit mask of lit segments (bit i: 0 top, 1 upper right, 2 lower right,
// 3 bottom, 4 lower left, 5 upper left, 6 middle).
std::uint8_t segment_mask(std::uint32_t code);

// The centre line of one of three stacked lanes (0.155, 0.48, 0.845 of the height; a
// lane past 2 is lane 2).
float lane_y(ui::Rect rect, unsigned lane);
// The centre of column `column` of `count` equal columns (a count of 0 is one column).
float column_centre_x(ui::Rect rect, unsigned column, unsigned count);
// Inside the rectangle, edges included; false when disabled or the rectangle is empty
// (the colour view's name for the seek keys' rect_hit_if).
inline bool hit_inclusive(ui::Rect rect, float x, float y, bool enabled) {
  return rect_hit_if(rect, x, y, enabled);
}

}  // namespace ostrel::studio
