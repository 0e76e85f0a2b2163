/*
 * Supplies the surfaces and small marks that analysis displays are built from: gradient
 * rectangles, plates, glass, wells, grooves, seven-segment glyphs and layout positions. Gradients
 * are meshes of vertex pairs joined into a strip, with the painter blending the colours between
 * the pairs. The surfaces are stacks of fills and one-unit lines, so the order of the calls
 * decides what stays visible. Nothing is kept between calls.
 */
#include "ostrel/studio/analysis/panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/colour.h"
#include "ui/shapes.h"
#include "ui/style.h"

namespace ostrel::studio {
namespace {

constexpr ui::Color32 white_at(std::uint8_t a) {
  return ui::Color32::from_rgba_premultiplied(a, a, a, a);
}
constexpr ui::Color32 black_at(std::uint8_t a) {
  return ui::Color32::from_rgba_premultiplied(0, 0, 0, a);
}

void hline(const ui::Painter& p, float x0, float x1, float y, ui::Color32 c) {
  p.line_segment({x0, y}, {x1, y}, ui::Stroke{1.0f, c});
}
void vline(const ui::Painter& p, float x, float y0, float y1, ui::Color32 c) {
  p.line_segment({x, y0}, {x, y1}, ui::Stroke{1.0f, c});
}

// The low 32 bits hold the tint, one byte each for red, green, blue and alpha from the lowest up,
// already premultiplied. paint_glass reads the surface kind from the bits above them.
ui::Color32 tint_of(std::uint64_t style) {
  return ui::Color32::from_rgba_premultiplied(
      static_cast<std::uint8_t>(style), static_cast<std::uint8_t>(style >> 8),
      static_cast<std::uint8_t>(style >> 16), static_cast<std::uint8_t>(style >> 24));
}

}  // namespace

// Expects the stops in ascending order of t. The mesh covers only the stretch from the first stop
// to the last, so a full fill needs stops at 0 and 1.
void paint_gradient_rect(const ui::Painter& painter, ui::Rect rect, bool horizontal,
                         std::span<const GradientStop> stops) {
  // Must come before the reserve below, where size() - 1 would wrap around for an empty span.
  if (stops.empty()) return;
  auto mesh = std::make_shared<ui::Mesh>();
  mesh->vertices.reserve(2 * stops.size());
  mesh->indices.reserve(6 * (stops.size() - 1));
  for (std::size_t k = 0; k < stops.size(); ++k) {
    const float t = stops[k].t;
    const ui::Color32 c = stops[k].colour;
    if (horizontal) {
      const float x = rect.min.x + t * (rect.max.x - rect.min.x);
      mesh->vertices.push_back({{x, rect.min.y}, {}, c});
      mesh->vertices.push_back({{x, rect.max.y}, {}, c});
    } else {
      const float y = rect.min.y + t * (rect.max.y - rect.min.y);
      mesh->vertices.push_back({{rect.min.x, y}, {}, c});
      mesh->vertices.push_back({{rect.max.x, y}, {}, c});
    }
    if (k == 0) continue;
    const auto m = static_cast<std::uint32_t>(2 * k);
    // Two triangles join this pair to the previous one: for k = 1, m is 2 and the indices are 0,
    // 1, 2 and 2, 1, 3.
    for (std::uint32_t i : {m - 2, m - 1, m, m, m - 1, m + 1}) mesh->indices.push_back(i);
  }
  painter.add(ui::MeshShape{std::move(mesh)});
}

// Appends a vertex pair and, when the strip continues, the quad back to the previous pair. That
// pair is assumed to be the last two vertices in the mesh, so nothing else may be pushed between
// calls; passing false starts a separate strip in the same mesh.
void mesh_strip_push(ui::Mesh& mesh, bool continues_strip, ui::Vec2 a, ui::Vec2 b,
                     ui::Color32 colour_a, ui::Color32 colour_b) {
  const auto m = static_cast<std::uint32_t>(mesh.vertices.size());
  mesh.vertices.push_back({a, {}, colour_a});
  mesh.vertices.push_back({b, {}, colour_b});
  // The size check lets a caller pass true even for the first pair of an empty mesh.
  if (!continues_strip || m < 2) return;
  for (std::uint32_t i : {m - 2, m - 1, m, m, m - 1, m + 1}) mesh.indices.push_back(i);
}

// Rounds the corners by narrowing the strip near both ends. Unlike the overload without a radius,
// it fills the whole rectangle and holds the end colours beyond the outer stops.
void paint_gradient_rect(const ui::Painter& painter, ui::Rect rect, bool horizontal,
                         std::span<const GradientStop> stops, float radius) {
  // Limited to half the shorter side so that opposite corners cannot overlap. A zero, negative or
  // NaN result falls through to the square version.
  const float r = std::min({radius, rect.width() * 0.5f, rect.height() * 0.5f});
  if (!(r > 0.0f) || !std::isfinite(r))
    return paint_gradient_rect(painter, rect, horizontal, stops);
  if (stops.empty()) return;
  // Along: the gradient's axis; across: the other one.
  const float a0 = horizontal ? rect.min.x : rect.min.y;
  const float a1 = horizontal ? rect.max.x : rect.max.y;
  const float c0 = horizontal ? rect.min.y : rect.min.x;
  const float c1 = horizontal ? rect.max.y : rect.max.x;
  const auto colour_at = [&](float t) {
    if (t <= stops.front().t) return stops.front().colour;
    for (std::size_t k = 1; k < stops.size(); ++k)
      if (t <= stops[k].t) {
        const float span = stops[k].t - stops[k - 1].t;
        const float f = span > 0.0f ? (t - stops[k - 1].t) / span : 1.0f;
        const auto lerp = [f](std::uint8_t x, std::uint8_t y) {
          // The bytes are promoted to int before the subtraction, so a channel that decreases
          // works as well as one that increases.
          return static_cast<std::uint8_t>(std::lround(x + (y - x) * f));
        };
        const ui::Color32 p = stops[k - 1].colour, q = stops[k].colour;
        return ui::Color32{lerp(p.r, q.r), lerp(p.g, q.g), lerp(p.b, q.b), lerp(p.a, q.a)};
      }
    return stops.back().colour;
  };
  // Row positions: every stop, and eight steps through each end's corner arc.
  std::vector<float> rows;
  // Colours are blended linearly between rows, so a stop needs a row of its own to show its exact
  // colour.
  for (const GradientStop& s : stops) rows.push_back(std::clamp(s.t, 0.0f, 1.0f));
  const float length = a1 - a0;
  for (int i = 0; i <= 8; ++i) {
    const float d = r * static_cast<float>(i) / 8.0f;
    rows.push_back(d / length);
    rows.push_back(1.0f - d / length);
  }
  // The stops and both corners' rows were added out of order; the strip needs them ascending, and
  // exact repeats would only add quads without area.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  auto mesh = std::make_shared<ui::Mesh>();
  for (const float t : rows) {
    const float a = a0 + t * length;
    const float from_end = std::min(a - a0, a1 - a);
    const float dy = std::max(r - from_end, 0.0f);
    // Circle equation for the corner. With r = 8, a row at the very end is inset by 8, one 4 units
    // in by 8 - sqrt(48) = 1.07, and from 8 units in the inset is 0.
    const float inset = r - std::sqrt(std::max(r * r - dy * dy, 0.0f));
    const ui::Color32 c = colour_at(t);
    const ui::Vec2 p = horizontal ? ui::Vec2{a, c0 + inset} : ui::Vec2{c0 + inset, a};
    const ui::Vec2 q = horizontal ? ui::Vec2{a, c1 - inset} : ui::Vec2{c1 - inset, a};
    mesh_strip_push(*mesh, true, p, q, c, c);
  }
  painter.add(ui::MeshShape{std::move(mesh)});
}

void AnalysisPanel::paint_plate(const ui::Painter& painter, ui::Rect rect, ui::Color32 tint) {
  // A side of at least 6 leaves the inner area, shrunk by 2 on each side, with a real extent.
  if (!rect.is_finite() || !(std::min(rect.width(), rect.height()) >= 6.0f)) return;
  const ui::Painter p = painter.with_clip_rect(rect);
  const ui::Rect inner = rect.shrink(2.0f);
  p.rect_filled(rect, ui::CornerRadius::same(2.0f), rgb_hex(0x050607));
  // Lies outside the inner area, so the gradient painted later does not cover it.
  hline(p, rect.min.x + 2.0f, rect.max.x - 2.0f, rect.max.y - 0.5f, white_at(75));  // lower lip
  p.rect_stroke(rect.shrink(1.5f), ui::CornerRadius::same(1.0f), ui::Stroke{1.0f, white_at(19)},
                ui::StrokeKind::inside);
  const ui::Color32 black = ui::Color32::black();
  // Only 3.5 to 10% of the tint is left, which makes the plate nearly black with a hint of colour.
  const std::array<GradientStop, 4> stops = {{{0.0f, mix(tint, black, 0.9f)},
                                              {0.2f, mix(tint, black, 0.93f)},
                                              {0.8f, mix(tint, black, 0.965f)},
                                              {1.0f, mix(tint, black, 0.94f)}}};
  paint_gradient_rect(p, inner, false, stops);
  hline(p, inner.min.x, inner.max.x, inner.min.y + 1.0f, white_at(17));  // top glint
}

void AnalysisPanel::paint_glass(std::uint64_t style, const ui::Painter& painter, ui::Rect rect) {
  if (!rect.is_finite() || !rect.is_positive()) return;
  const ui::Painter p = painter.with_clip_rect(rect);
  const ui::Color32 tint = tint_of(style);
  p.rect_filled(rect, ui::CornerRadius{}, tint);
  // The texture goes between the solid tint and a gradient of roughly half opacity, so it shows
  // through softened.
  paint_surface_texture(static_cast<SurfaceKind>(style >> 32), p, rect);
  const std::array<GradientStop, 4> stops = {
      {{0.0f, scale_color(mix(tint, ui::Color32::white(), 0.115f), 0.65f)},
       {0.18f, scale_color(tint, 0.55f)},
       {0.8f, scale_color(tint, 0.52f)},
       {1.0f, scale_color(mix(tint, ui::Color32::black(), 0.3f), 0.53f)}}};
  paint_gradient_rect(p, rect, false, stops);
  // Light lines at the top and left, dark ones at the right and bottom, make the pane look raised
  // and lit from the upper left.
  hline(p, rect.min.x, rect.max.x, rect.min.y + 0.5f, white_at(57));
  hline(p, rect.min.x, rect.max.x, rect.max.y - 1.5f, black_at(65));
  hline(p, rect.min.x, rect.max.x, rect.max.y - 0.5f, black_at(197));
  vline(p, rect.min.x + 0.5f, rect.min.y, rect.max.y, white_at(22));
  vline(p, rect.max.x - 0.5f, rect.min.y, rect.max.y, black_at(80));
}

// Paints up to 3.3 units below rect and 2 units beyond its other sides, so the painter's clip must
// leave that room. The rectangle is not checked here; paint_needle_meter tests its own before
// calling.
void AnalysisPanel::paint_well(const ui::Painter& painter, ui::Rect rect, ui::Color32 fill) {
  // Shifted down and then mostly hidden by the dark rim that follows, so only a light edge of
  // about 1.3 units remains below it.
  painter.rect_filled(rect.translate({0.0f, 1.5f}).expand(1.8f), ui::CornerRadius::same(1.0f),
                      white_at(100));
  painter.rect_filled(rect.expand(2.0f), ui::CornerRadius::same(1.0f), rgb_hex(0x0D1013));
  painter.rect_filled(rect, ui::CornerRadius{}, fill);
  painter.rect_stroke(rect, ui::CornerRadius{}, ui::Stroke{1.0f, black_at(146)},
                      ui::StrokeKind::inside);
}

// A dark line directly above a light one reads as a cut in the surface. The two meet at y, each
// one unit thick.
void AnalysisPanel::paint_groove(const ui::Painter& painter, float x0, float x1, float y) {
  if (!std::isfinite(y) || !(x1 - x0 > 0.0f)) return;
  hline(painter, x0, x1, y - 0.5f, black_at(168));
  hline(painter, x0, x1, y + 0.5f, white_at(35));
}

// Two rules run outwards from a 30-unit gap at the centre. For a width of 100 they go from 15 to
// 50 units from the centre at full length, or from 15 to 32.5 otherwise; a width of 30 or less
// leaves them without length.
void AnalysisPanel::paint_gap_rule(const ui::Painter& painter, ui::Rect rect, bool full_length,
                                   ui::Color32 colour) {
  const ui::Vec2 c = rect.center();
  const float half = std::max(rect.width() / 2.0f - 15.0f, 0.0f);
  const float f = full_length ? 1.0f : 0.5f;
  for (float s : {-1.0f, 1.0f}) {
    const float start = c.x + 15.0f * s;
    painter.line_segment({start, c.y}, {start + half * s * f, c.y}, ui::Stroke{1.0f, colour});
  }
}

// Bit i of the result lights entry i of kSegments in paint_segment_glyph, so the two tables must
// keep the same order.
std::uint8_t segment_mask(std::uint32_t code) {
  // '+' ',' '-' '.' '/' then the digits 0..9.
  static constexpr std::array<std::uint8_t, 15> kMasks = {
      0x40, 0x00, 0x40, 0x00, 0x00, 0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  // Keeps the index within the table; the subtraction is unsigned, so a smaller code would wrap to
  // a huge index. Other characters light nothing.
  if (code < 43 || code > 57) return 0;
  return kMasks[code - 43];
}

// (cx, cy) is the centre of the middle bar and u the length of a segment, so the glyph is about u
// wide and 2u high. Unlit segments are still painted dimly, and an unsupported code shows all of
// them that way.
void paint_segment_glyph(const ui::Painter& painter, float cx, float cy, float u,
                         std::uint32_t code, ui::Color32 colour) {
  if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(u)) return;
  struct Segment {
    float sx, sy;
    bool horizontal;
  };
  static constexpr std::array<Segment, 7> kSegments = {{{0.0f, -1.0f, true},
                                                        {0.5f, -0.5f, false},
                                                        {0.5f, 0.5f, false},
                                                        {0.0f, 1.0f, true},
                                                        {-0.5f, 0.5f, false},
                                                        {-0.5f, -0.5f, false},
                                                        {0.0f, 0.0f, true}}};
  const std::uint8_t lit = segment_mask(code);
  const ui::Color32 glow = fade_linear(colour, 0.13f);
  const ui::Color32 dim = fade_linear(colour, 0.09f);
  for (std::size_t i = 0; i < kSegments.size(); ++i) {
    const Segment& s = kSegments[i];
    // The glyph leans: x shifts by -0.06 per unit down.
    const ui::Vec2 c{cx + (s.sx - 0.06f * s.sy) * u, cy + s.sy * u};
    // a runs along the segment and n across it, both scaled by u. Upright segments follow the same
    // lean as the centres, so their ends stay in line.
    const ui::Vec2 a = s.horizontal ? ui::Vec2{u, 0.0f} : ui::Vec2{-0.06f * u, u};
    const ui::Vec2 n{a.y, -a.x};
    // Pointed ends at 0.46 of the length leave a small gap between neighbours. For u = 10 the bar
    // is 9.2 long and 1.6 thick.
    std::vector<ui::Vec2> hexagon = {c - a * 0.46f,
                                     c - a * 0.38f + n * 0.08f,
                                     c + a * 0.38f + n * 0.08f,
                                     c + a * 0.46f,
                                     c + a * 0.38f - n * 0.08f,
                                     c - a * 0.38f - n * 0.08f};
    if (lit & (1u << i)) {
      painter.line_segment(c - a * 0.35f, c + a * 0.35f, ui::Stroke{0.4f * u, glow});
      painter.polygon(std::move(hexagon), colour, ui::Stroke{});
    } else {
      painter.polygon(std::move(hexagon), dim, ui::Stroke{});
    }
  }
  // The upright stroke of a plus is not among the seven segments, so it is added separately.
  if (code == '+')
    painter.line_segment({cx, cy - 0.46f * u}, {cx, cy + 0.46f * u}, ui::Stroke{0.15f * u, colour});
}

// The lanes sit at fixed fractions of the height; a lane number above 2 shares the third position.
float lane_y(ui::Rect rect, unsigned lane) {
  const float f = lane == 0 ? 0.155f : lane == 1 ? 0.48f : 0.845f;
  return rect.min.y + f * (rect.max.y - rect.min.y);
}

// Splits the width into equal columns: for 100 units and 4 columns, column 1 is centred at 37.5. A
// count of 0 is treated as 1 to avoid dividing by zero; the column itself is not limited to the
// count.
float column_centre_x(ui::Rect rect, unsigned column, unsigned count) {
  const float n = static_cast<float>(count == 0 ? 1u : count);
  return rect.min.x + (static_cast<float>(column) + 0.5f) * (rect.max.x - rect.min.x) / n;
}

}  // namespace ostrel::studio
