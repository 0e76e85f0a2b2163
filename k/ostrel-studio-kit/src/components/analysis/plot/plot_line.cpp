/*
 * Paints a curve coloured by horizontal position, with a glow above it and a fill down to the
 * bottom of the ramp's rectangle. The mesh is added first and the line itself second, so the line
 * lies on top. A non-finite point breaks both the fill and the line, leaving a gap.
 */
#include "ostrel/studio/analysis/plot_line.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ui/shapes.h"

namespace ostrel::studio {

ui::Color32 ColourRamp::at(float x) const {
  // Positions outside the rectangle take the end colours, and the minimum width of 1 avoids a
  // division by zero. The middle of the rectangle gives exactly c1.
  const float f = std::clamp((x - rect.min.x) / std::max(rect.max.x - rect.min.x, 1.0f), 0.0f, 1.0f);
  return f < 0.5f ? mix_colors(c0, c1, 2.0f * f) : mix_colors(c1, c2, 2.0f * f - 1.0f);
}

void paint_plot_line(const ColourRamp& ramp, const ui::Painter& painter,
                     std::span<const ui::Vec2> points, float opacity) {
  const ui::Rect r = ramp.rect;
  if (points.size() < 2 || !std::isfinite(opacity) || !(r.min.x < r.max.x) || !(r.min.y < r.max.y))
    return;
  const float w = std::clamp(opacity, 0.0f, 1.0f);
  const ui::Painter p = painter.with_clip_rect(r);

  // Six rows per point: the glow above the line (rows 0..1), then the fill falling to
  // the bottom (rows 2..5); rows 1 and 2 share a height and are not joined.
  constexpr float kOpacity[6] = {0.0f, 0.27f, 0.56f, 0.32f, 0.14f, 0.018f};
  auto mesh = std::make_shared<ui::Mesh>();
  mesh->vertices.reserve(6 * points.size());
  bool joined = false;
  for (const ui::Vec2 q : points) {
    if (!q.is_finite()) {
      joined = false;
      continue;
    }
    const ui::Color32 c = ramp.at(q.x);
    // Just the fill is clamped to the rectangle; the line below keeps the raw height and is cut by
    // the clip.
    const float top = std::clamp(q.y, r.min.y, r.max.y);
    const float bottom = r.max.y;
    const float ys[6] = {top - 9.0f, top, top, top + 0.16f * (bottom - top),
                         top + 0.67f * (bottom - top), bottom};
    const auto b = static_cast<std::uint32_t>(mesh->vertices.size());
    for (int row = 0; row < 6; ++row)
      mesh->vertices.push_back({{q.x, ys[row]}, {}, scale_color(c, kOpacity[row] * w)});
    // joined is true only if the point right before this one was kept, so b - 6 is the first row
    // of that neighbour.
    if (joined)
      for (std::uint32_t row : {0u, 2u, 3u, 4u}) {
        const std::uint32_t pa = b - 6 + row, ca = b + row;
        for (std::uint32_t idx : {pa, ca, ca + 1, pa, ca + 1, pa + 1}) mesh->indices.push_back(idx);
      }
    joined = true;
  }
  if (!mesh->vertices.empty() || !mesh->indices.empty()) p.add(ui::MeshShape{std::move(mesh)});

  std::vector<ui::Vec2> run;
  std::vector<ui::Color32> colours;
  // A run of one point draws nothing. Points and colours are cleared together so their lengths
  // stay equal.
  const auto flush = [&] {
    if (run.size() >= 2) p.polyline_colored(run, colours, 1.5f);
    run.clear();
    colours.clear();
  };
  for (const ui::Vec2 q : points) {
    if (!q.is_finite()) {
      flush();
      continue;
    }
    run.push_back(q);
    colours.push_back(scale_color(ramp.at(q.x), w));
  }
  // The last run has no gap after it to trigger a flush.
  flush();
}

}  // namespace ostrel::studio
