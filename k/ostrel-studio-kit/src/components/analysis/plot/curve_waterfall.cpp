/*
 * Paints one aged copy of a curve for a waterfall view: with growing age the copy narrows,
 * flattens, moves up and shifts towards the aged colours. Age and visibility combine into one
 * strength that scales the opacity of the ribbon and the line. In-between copies skip the ribbon
 * and get a fainter line.
 */
#include "ostrel/studio/analysis/curve_waterfall.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/colour.h"
#include "ui/context.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

// Runs from 0 at age 0 to visibility at age 1. Above age 1 the power would be NaN, so callers have
// to rule that out first.
float depth(float age, float visibility) {
  return (1.0f - std::pow(1.0f - age, 1.18f)) * visibility;
}

}  // namespace

void paint_waterfall_curve(const ColourRamp& ramp, const ui::Painter& painter,
                           std::span<const ui::Vec2> points, float age, float visibility,
                           ui::Color32 background, const std::array<ui::Color32, 3>& aged,
                           bool in_between) {
  const ui::Rect r = ramp.rect;
  if (points.size() < 2 || !std::isfinite(age) || !r.is_finite() || !(r.min.x < r.max.x) ||
      !(r.min.y < r.max.y) || !std::isfinite(visibility) || !(visibility > 0.0f))
    return;
  if (std::any_of(points.begin(), points.end(), [](ui::Vec2 q) { return !q.is_finite(); })) return;
  const float g = age;
  const float v = std::min(visibility, 1.0f);
  // Fades in over the first twelfth of the age range and out towards age 1. Ages at or below 0 and
  // at or above 1 give no positive strength, so past the return below the age lies strictly
  // between 0 and 1, as depth needs.
  const float strength = std::min(12.0f * g, 1.0f) * (1.0f - std::pow(g, 5.0f)) * v;
  if (!(strength > 0.0f)) return;

  const float w = r.width();
  const float h = r.height();
  const float m = depth(g, v);
  // At age 0.5 and full visibility m is about 0.56: the copy has 78% of the width and 58% of the
  // height, and its baseline sits 36% of h above the bottom.
  const float sx = 1.0f - 0.4f * m;
  const float sy = 1.0f - 0.747f * m;
  const float base = r.max.y - 0.652f * m * h;
  const float dx = 0.036f * m * w;
  const float cx = (r.min.x + r.max.x) * 0.5f;
  const float t_aged = std::clamp(1.12f * g, 0.0f, 1.0f);
  // The ramp is scaled and shifted like the points, so a point keeps its relative place in the
  // colours.
  const ColourRamp own{{{cx + dx - sx * w * 0.5f, r.min.y}, {cx + dx + sx * w * 0.5f, r.max.y}},
                       mix(ramp.c0, aged[0], t_aged), mix(ramp.c1, aged[1], t_aged),
                       mix(ramp.c2, aged[2], t_aged)};
  const float left = own.rect.min.x;
  const float right = own.rect.max.x;

  // Copies of one third of the age range share a floor, so a copy never draws below the
  // baseline of its band.
  const float gq = g < 1.0f / 12.0f ? 0.0f : std::max(std::floor(3.0f * g) / 3.0f, 1.0f / 12.0f);
  const float base_q = r.max.y - 0.652f * depth(gq, v) * h;
  const ui::Rect clip = painter.clip_rect();
  const float floor_y = std::min({clip.max.y, r.max.y,
                                  base_q + 1.0f + 2.0f / std::max(painter.ctx().pixels_per_point(), 0.1f)});
  const ui::Painter p = painter.with_clip_rect({{r.min.x, r.min.y}, {clip.max.x, floor_y}});

  const auto height_of = [&](float y) { return std::min(std::max(r.max.y - y, 0.0f), h); };
  // Fades the curve to nothing at its left and right ends, over 6.5% of its width or at least 4
  // units.
  const auto edge_at = [&](float x) {
    return std::clamp(std::min(x - left, right - x) / std::max(0.065f * (right - left), 4.0f), 0.0f,
                      1.0f);
  };
  std::vector<ui::Vec2> line(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    line[i] = {(points[i].x - cx) * sx + cx + dx, base - height_of(points[i].y) * sy};

  if (!in_between) {
    const float e = (0.023f * g + 0.044f) * h;
    const float offsets[6] = {-1.8f * e, -0.45f * e, 0.0f, 0.24f * e, 0.81f * e, 2.2f * e};
    const float opacity[6] = {0.0f, 0.065f, 0.33f, 0.16f, 0.52f, 0.0f};
    auto mesh = std::make_shared<ui::Mesh>();
    mesh->vertices.reserve(6 * points.size());
    mesh->indices.reserve(30 * (points.size() - 1));
    for (std::size_t i = 0; i < points.size(); ++i) {
      const ui::Vec2 q = line[i];
      // Fades the ribbon out where the source curve is less than 20 units high, so flat stretches
      // leave no band along the baseline.
      const float rise = std::min(height_of(points[i].y) / 20.0f, 1.0f);
      const float a = rise * strength * edge_at(q.x);
      const ui::Color32 z = own.at(q.x);
      const ui::Color32 zb = mix(background, z, 0.085f);
      const auto b = static_cast<std::uint32_t>(mesh->vertices.size());
      // The min stops rows from going below the baseline. The last two rows take mostly the
      // background colour, which dims earlier drawing under the curve.
      for (int row = 0; row < 6; ++row)
        mesh->vertices.push_back({{q.x, std::min(base, q.y + offsets[row])}, {},
                                  scale_color(row < 4 ? z : zb, opacity[row] * a)});
      if (i > 0)
        for (std::uint32_t row = 0; row < 5; ++row) {
          const std::uint32_t pa = b - 6 + row, ca = b + row;
          for (std::uint32_t idx : {pa, ca, ca + 1, pa, ca + 1, pa + 1}) mesh->indices.push_back(idx);
        }
    }
    p.add(ui::MeshShape{std::move(mesh)});
  }

  const float k = in_between ? 0.22f : 0.91f - 0.19f * g;
  std::vector<ui::Color32> colours(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Uses the already flattened height, so the line fades over its last 12 units above the
    // baseline on screen. The colours must be ready before line is moved away below.
    const float f = std::clamp((base - line[i].y) / 12.0f, 0.0f, 1.0f);
    colours[i] = scale_color(mix(own.at(line[i].x), ui::Color32::white(), 0.105f),
                             f * strength * edge_at(line[i].x) * k);
  }
  p.polyline_colored(std::move(line), std::move(colours), in_between ? 1.01f : 1.12f);
}

}  // namespace ostrel::studio
