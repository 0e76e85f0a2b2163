/*
 * Paints three horizontal lanes, each a filled band mirrored about its own baseline whose
 * half-height follows the loudest value in a group of frames. The frames are first grouped so that
 * there is about one column per unit of width at most, and one peak shared by all lanes sets the
 * vertical scale. Grid lines go down first, then each lane's mesh and outlines, and the cursor
 * last so that it stays on top.
 */
#include "ostrel/studio/analysis/band_lanes.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/panel.h"
#include "ui/shapes.h"

namespace ostrel::studio {

// Starting from 0 means that negative and non-finite values, or an empty span, give a flat band.
float column_max(std::span<const BandFrame> frames, unsigned lane) {
  float best = 0.0f;
  if (lane > 2) return best;  // a broken invariant: no such lane
  for (const BandFrame& f : frames)
    if (std::isfinite(f[lane])) best = std::max(best, f[lane]);
  return best;
}

void BandLanes::paint(const BandLanes& lanes, const ui::Painter& painter, ui::Rect rect,
                      std::span<const BandFrame> frames, bool show_cursor,
                      std::size_t cursor_index) {
  const float w = rect.width();
  const float h = rect.height();
  if (!rect.is_finite() || !(rect.min.x < rect.max.x && rect.min.y < rect.max.y) || !(h >= 12.0f) ||
      !(w >= 8.0f))
    return;
  const ui::Painter p = painter.with_clip_rect(rect);
  for (int i = 0; i <= 8; ++i) {
    const float x = rect.min.x + static_cast<float>(i) * w / 8.0f;
    p.line_segment({x, rect.min.y}, {x, rect.max.y},
                   ui::Stroke{1.0f, scale_color(lanes.grid, i % 2 == 0 ? 0.5f : 0.23f)});
  }
  const std::size_t count = frames.size();
  // Frames per column, rounded up: 1000 frames over a width of 300 give 4 per column and 250
  // columns. The lower bound of 1 keeps the division below valid when there are no frames.
  const std::size_t k =
      std::max<std::size_t>(static_cast<std::size_t>(std::ceil(static_cast<double>(count) / w)), 1);
  // The floor of 0.1 prevents division by zero and keeps very quiet input from being stretched to
  // full height.
  float norm = 0.1f;
  for (const BandFrame& f : frames)
    for (float v : f)
      if (std::isfinite(v)) norm = std::max(norm, v);
  const float slot = w / static_cast<float>(std::max<std::size_t>(count, 1));
  const std::size_t columns = (count + k - 1) / k;

  std::vector<ui::Vec2> upper, lower;
  upper.reserve(columns);
  lower.reserve(columns);
  for (unsigned lane = 0; lane < 3; ++lane) {
    const ui::Color32 c = lanes.lanes[lane];
    const float y0 = lane_y(rect, lane);
    p.line_segment({rect.min.x, y0}, {rect.max.x, y0}, ui::Stroke{1.0f, scale_color(c, 0.41f)});
    // The baseline is still drawn without frames, but columns - 1 in the reserve below would wrap
    // around.
    if (columns == 0) continue;
    const ui::Color32 core = mix_colors(c, ui::Color32::white(), 0.19f);
    auto mesh = std::make_shared<ui::Mesh>();
    mesh->vertices.reserve(3 * columns);
    mesh->indices.reserve(12 * (columns - 1));
    upper.clear();
    lower.clear();
    for (std::size_t j = 0; j < columns; ++j) {
      const std::size_t from = j * k;
      // A column sits at the centre of its first frame, not of its group: with k = 4, column 2
      // starts at frame 8 and lies at 8.5 slots.
      const float x = rect.min.x + (static_cast<float>(from) + 0.5f) * slot;
      // The last group may be short, and subspan must not run past the end.
      const float v = column_max(frames.subspan(from, std::min(k, count - from)), lane);
      const float e = v / norm * h * 0.151f;
      const float m = 0.5f + 0.35f * (x - rect.min.x) / w;
      const auto b = static_cast<std::uint32_t>(mesh->vertices.size());
      mesh->vertices.push_back({{x, y0 - e}, {}, scale_color(c, 0.52f * m)});
      mesh->vertices.push_back({{x, y0}, {}, scale_color(core, m)});
      mesh->vertices.push_back({{x, y0 + e}, {}, scale_color(c, 0.3f * m)});
      // Joins this column's three vertices to the previous three with two quads, upper (q = 0) and
      // lower (q = 1). For b = 3 and q = 0 the triangles are 0, 3, 4 and 0, 4, 1. The first column
      // has nothing to join, and b - 3 would underflow.
      if (j > 0)
        for (std::uint32_t q : {0u, 1u})
          for (std::uint32_t idx : {b - 3 + q, b + q, b + q + 1, b - 3 + q, b + q + 1, b - 3 + q + 1})
            mesh->indices.push_back(idx);
      upper.push_back({x, y0 - e});
      lower.push_back({x, y0 + e});
    }
    p.add(ui::MeshShape{std::move(mesh)});
    const ui::Stroke outline{1.0f, scale_color(c, 0.85f)};
    p.polyline(upper, outline);
    p.polyline(lower, outline);
  }
  if (show_cursor && cursor_index < count) {
    const float x = rect.min.x + (static_cast<float>(cursor_index) + 0.5f) * w / static_cast<float>(count);
    p.line_segment({x, rect.min.y}, {x, rect.max.y}, ui::Stroke{1.2f, lanes.lanes[2]});
  }
}

}  // namespace ostrel::studio
