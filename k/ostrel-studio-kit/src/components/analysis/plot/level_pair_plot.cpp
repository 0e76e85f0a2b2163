/*
 * Draws two level curves over a decibel grid, with a filled band between them and an optional
 * marker on the hovered column. Usable columns feed the band mesh and both curves in a single
 * pass, which also picks up the marker position. The grid is painted before the data is checked,
 * so a plot without usable levels still shows its grid.
 */
#include "ostrel/studio/analysis/level_pair_plot.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/plot_line.h"
#include "ui/shapes.h"

namespace ostrel::studio {

void paint_level_pair_plot(const LevelPairColours& colours, const ui::Painter& painter,
                           ui::Rect rect, std::span<const LevelPair> columns, bool hovering,
                           std::size_t hovered_column) {
  const float w = rect.width();
  const float h = rect.height();
  if (!rect.is_finite() || !(rect.min.x < rect.max.x && rect.min.y < rect.max.y) || !(w >= 10.0f) ||
      !(h >= 12.0f))
    return;
  const ui::Painter p = painter.with_clip_rect(rect.expand(2.0f));
  for (int i = 0; i <= 12; ++i) {
    const float x = rect.min.x + static_cast<float>(i) * w / 12.0f;
    p.line_segment({x, rect.min.y}, {x, rect.max.y},
                   ui::Stroke{1.0f, scale_color(colours.grid, i % 4 == 0 ? 0.91f : 0.33f)});
  }
  // Maps kLevelPairFloorDb to the bottom edge and 0 dB to the top; levels outside that range stick
  // to the nearer edge.
  const auto y_of = [&](float v) {
    return rect.max.y - std::clamp((v - kLevelPairFloorDb) / -kLevelPairFloorDb, 0.0f, 1.0f) * h;
  };
  for (int j = 0; j <= 7; ++j) {
    const float y = y_of(static_cast<float>(-12 * j));
    p.line_segment({rect.min.x, y}, {rect.max.x, y},
                   ui::Stroke{1.0f, scale_color(colours.grid, 0.64f)});
  }
  const std::size_t n = columns.size();
  // A curve needs two columns, and at least one finite upper level above the floor; otherwise the
  // grid stands alone.
  if (n <= 1 || std::none_of(columns.begin(), columns.end(), [](const LevelPair& c) {
        return std::isfinite(c.upper) && c.upper > kLevelPairFloorDb;
      }))
    return;

  auto mesh = std::make_shared<ui::Mesh>();
  mesh->vertices.reserve(2 * n);
  std::vector<ui::Vec2> upper, lower;
  upper.reserve(n);
  lower.reserve(n);
  struct Marker {
    float x;
    ui::Vec2 top, bottom;
  };
  std::optional<Marker> marker;
  for (std::size_t k = 0; k < n; ++k) {
    const float u = columns[k].upper;
    const float c = columns[k].compared;
    // A skipped column adds no vertices, so the band and the curves connect its kept neighbours
    // directly. If it is the hovered column, no marker is drawn.
    if (!std::isfinite(u) || u <= -119.99f || !std::isfinite(c)) continue;
    // Points sit in the middle of their column: with n = 4 and a width of 100, column 1 lies 37.5
    // from the left.
    const float x = rect.min.x + (static_cast<float>(k) + 0.5f) * w / static_cast<float>(n);
    // The band grows more opaque with the difference, up to 5 dB. Levels of -20 and -22.5 give g =
    // 0.5, so opacity 0.70 at the top and 0.27 at the bottom.
    const float g = std::clamp((u - c) / 5.0f, 0.0f, 1.0f);
    const ui::Vec2 top{x, y_of(u)};
    // When the compared level is the higher one, the band shrinks to zero height here instead of
    // turning upside down.
    const ui::Vec2 bottom{x, y_of(std::min(u, c))};
    const auto b = static_cast<std::uint32_t>(mesh->vertices.size());
    mesh->vertices.push_back({top, {}, scale_color(colours.fill, 0.52f + 0.36f * g)});
    mesh->vertices.push_back({bottom, {}, scale_color(colours.fill, 0.1f + 0.34f * g)});
    // b counts vertices, two per kept column, so b - 2 and b - 1 are the top and bottom of the
    // previous kept column.
    if (b >= 2)
      for (std::uint32_t idx : {b - 2, b - 1, b, b, b - 1, b + 1}) mesh->indices.push_back(idx);
    upper.push_back(top);
    lower.push_back(bottom);
    if (hovering && k == hovered_column) marker = Marker{x, top, bottom};
  }
  if (!mesh->vertices.empty()) p.add(ui::MeshShape{std::move(mesh)});
  if (upper.size() >= 2) {
    p.polyline(upper, ui::Stroke{1.4f, mix_colors(colours.upper_a, colours.upper_b, 0.5f)});
    const ColourRamp ramp{rect, colours.lower, mix_colors(colours.lower, colours.upper_a, 0.3f),
                          colours.lower};
    paint_plot_line(ramp, p, lower, 1.0f);
  }
  if (marker) {
    p.line_segment({marker->x, rect.min.y}, {marker->x, rect.max.y},
                   ui::Stroke{1.0f, colours.grid});
    const ui::Vec2 d = marker->bottom - marker->top;
    // The connecting line is left out when the two points practically coincide; both dots are
    // still drawn, the lower one on top.
    if (d.x * d.x + d.y * d.y > 0.1f)
      p.line_segment(marker->top, marker->bottom, ui::Stroke{2.0f, colours.fill});
    p.circle(marker->top, 3.0f, colours.fill, ui::Stroke{});
    p.circle(marker->bottom, 3.0f, colours.lower, ui::Stroke{});
  }
}

}  // namespace ostrel::studio
