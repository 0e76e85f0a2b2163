/*
 * Draws two series as mirrored envelopes in their own rectangles, over a common grid and under a
 * common playhead. Both are scaled by one shared maximum, so their heights can be compared. Each
 * series is reduced to at most one column per unit of width and drawn as a mesh with contour
 * lines; the columns light up near the playhead, and the series that is not selected is dimmed.
 * The playhead comes last so that it lies over both.
 */
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/paired.h"
#include "ui/frame_output.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

// Later divisions by the width and the column count rely on this minimum size.
bool big_enough(ui::Rect r) {
  return r.is_finite() && r.width() >= 2.0f && r.height() >= 2.0f;
}

// Never returns less than start, which is also the result for an empty or wholly non-finite span.
// Passing one result as the next start gives the maximum over several spans.
float largest_finite(std::span<const float> values, float start) {
  for (float v : values)
    if (std::isfinite(v)) start = std::max(start, v);
  return start;
}

void vline(const ui::Painter& p, float x, float y0, float y1, float width, ui::Color32 c) {
  p.line_segment({x, y0}, {x, y1}, ui::Stroke{width, c});
}

}  // namespace

void PairedEnvelopes::paint(const ui::Painter& painter, std::span<const float> series_a,
                            std::span<const float> series_b, std::size_t selected,
                            bool show_playhead, float playhead) const {
  if (!big_enough(rect_a) || !big_enough(rect_b)) return;
  const ui::Rect u = rect_a.union_with(rect_b);
  const ui::Painter p = painter.with_clip_rect(u.expand(2.0f));
  const ui::Color32 white = ui::Color32::white();

  const int divisions = u.width() > 540.0f ? 16 : 8;
  for (int j = 0; j <= divisions; ++j) {
    const float x = u.min.x + static_cast<float>(j) / static_cast<float>(divisions) * u.width();
    vline(p, x, u.min.y, u.max.y, 1.0f, scale_color(grid, j % 4 == 0 ? 0.65f : 0.24f));
  }

  // The floor of 0.1 prevents a division by zero on silence and keeps quiet material small: a peak
  // of 0.05 is drawn at half scale rather than filling the height.
  const float norm = largest_finite(series_b, largest_finite(series_a, 0.1f));
  // NaN, or a position outside 0 to 1, hides the marker and the glow together.
  const bool shown = show_playhead && std::isfinite(playhead) && playhead >= 0.0f && playhead <= 1.0f;
  const std::span<const float> series[2] = {series_a, series_b};
  const ui::Rect rects[2] = {rect_a, rect_b};
  const ui::Color32 colours[2] = {colour_a, colour_b};
  for (std::size_t s = 0; s < 2; ++s) {
    const ui::Rect r = rects[s];
    const ui::Color32 own = colours[s], other = colours[1 - s];
    const float a = selected == s ? 1.0f : 0.6f;
    const float m = (r.min.y + r.max.y) * 0.5f;
    p.line_segment({r.min.x, m}, {r.max.x, m}, ui::Stroke{1.0f, scale_color(own, 0.3f * a)});
    const std::span<const float> values = series[s];
    if (values.size() < 2) continue;
    const std::size_t count = values.size();
    // Never more columns than values, so the ranges taken below cannot be empty.
    const std::size_t columns =
        std::min(static_cast<std::size_t>(std::max(std::floor(r.width()), 0.0f)), count);
    if (columns == 0) continue;
    auto mesh = std::make_shared<ui::Mesh>();
    mesh->vertices.reserve(columns * 3);
    std::vector<ui::Vec2> top, bottom;
    top.reserve(columns);
    bottom.reserve(columns);
    for (std::size_t k = 0; k < columns; ++k) {
      // Neighbouring ranges share their boundary, so no value is skipped. 1000 values in 300
      // columns give 0 to 3, 3 to 6, 6 to 10, and the last range ends at 1000.
      const std::size_t from = k * count / columns, to = (k + 1) * count / columns;
      // Takes the peak and not the mean, so a short spike survives the reduction. Negative values
      // count as 0.
      const float e = largest_finite(values.subspan(from, to - from), 0.0f);
      const float f = columns > 1 ? static_cast<float>(k) / static_cast<float>(columns - 1) : 0.0f;
      const float x = r.min.x + f * r.width();
      // The largest value reaches 0.48 of the height on either side of the middle, leaving a small
      // margin at the edges.
      const float h = e / norm * r.height() * 0.48f;
      float g = 0.0f;
      float strength = 0.82f;
      if (shown) {
        // A long trail behind the playhead, a short lead ahead of it.
        const float spread = playhead > f ? 13.0f : 89.0f;
        // The glow fades out about 1/13 of the width behind the playhead and 1/89 ahead of it.
        // With the playhead at 0.5, a column at 0.45 has q = 0.35 and g = 0.12; the square makes
        // the fall-off steeper near the head.
        const float q = std::max(0.0f, 1.0f - std::fabs(playhead - f) * spread);
        g = q * q;
        strength = f <= playhead ? 0.8f : 0.71f;
      }
      strength *= a;
      const ui::Color32 base = mix_colors(own, other, 0.18f * f);
      const ui::Color32 lit = mix_colors(base, white, 0.62f * g);
      const ui::Color32 core = mix_colors(lit, white, 0.29f);
      // The column's top, middle and bottom become v, v + 1 and v + 2, and the previous column
      // holds v - 3 to v - 1. The indices below depend on this order and join the columns with two
      // quads, one above and one below the middle.
      const auto v = static_cast<std::uint32_t>(mesh->vertices.size());
      mesh->vertices.push_back({{x, m - h}, {}, scale_color(lit, 0.99f * strength)});
      mesh->vertices.push_back({{x, m}, {}, scale_color(core, (0.7f + 0.3f * g) * strength)});
      mesh->vertices.push_back({{x, m + h}, {}, scale_color(lit, (0.48f + 0.5f * g) * strength)});
      if (k > 0)
        for (std::uint32_t i : {v - 3, v - 2, v, v, v - 2, v + 1, v - 2, v - 1, v + 1, v + 1,
                                v - 1, v + 2})
          mesh->indices.push_back(i);
      top.push_back({x, m - h});
      bottom.push_back({x, m + h});
    }
    p.add(ui::MeshShape{std::move(mesh)});
    const ui::Stroke contour{0.9f, scale_color(own, 0.93f * a)};
    p.polyline(std::move(top), contour);
    p.polyline(std::move(bottom), contour);
  }

  if (!shown) return;
  // Measured over the union of both rectangles, whereas the columns use their own; the marker
  // meets the glow only when both rectangles span the same x range.
  const float x = u.min.x + playhead * u.width();
  const ui::Color32 marked = selected == 0 ? colour_a : colour_b;
  const ui::Color32 marker = mix_colors(marked, white, 0.58f);
  const ui::Rect sel = selected == 0 ? rect_a : rect_b;
  // The dark, wider line goes under the bright one to keep it readable over lit columns.
  vline(p, x, u.min.y, u.max.y, 3.0f, ui::Color32::from_rgba_premultiplied(0, 0, 0, 115));
  vline(p, x, u.min.y, u.max.y, 1.0f, marker);
  vline(p, x, sel.min.y, sel.max.y, 6.0f, scale_color(marked, 0.14f));
  vline(p, x, sel.min.y, sel.max.y, 1.5f, marker);
  p.polygon({{x - 4.0f, sel.min.y}, {x + 4.0f, sel.min.y}, {x, sel.min.y + 5.0f}}, marker, ui::Stroke{});
  p.polygon({{x - 4.0f, sel.max.y}, {x + 4.0f, sel.max.y}, {x, sel.max.y - 5.0f}}, marker, ui::Stroke{});
}

}  // namespace ostrel::studio
