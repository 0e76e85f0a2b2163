/*
 * Draws a stereo signal as mid against side, so equal channels move along the vertical axis and a
 * single channel along a diagonal. `paint` lays down the grid, derives one scale from both
 * signals, then hands each span of frames to the trail and dot painters, which map frames to
 * points in the same way. The secondary signal goes under the primary and is drawn only in the
 * large view. Where brightness fades, the frame at index 0 is the strongest.
 */
#include "ostrel/studio/analysis/vector_scope.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/colour.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

struct MidSide {
  float s;
  float m;
};
// Left alone at 1 gives s = −0.5 and m = 0.5, which lands up and to the left; equal channels give
// s = 0.
MidSide mid_side(StereoFrame f) {
  return {(f.right - f.left) * 0.5f, (f.left + f.right) * 0.5f};
}

// The largest m² + s² over the finite frames: one broken frame must not turn the scale,
// and with it every point, into NaN.
float loudest(std::span<const StereoFrame> frames, float so_far) {
  for (const StereoFrame& f : frames) {
    const MidSide q = mid_side(f);
    const float e = q.s * q.s + q.m * q.m;
    if (std::isfinite(e)) so_far = std::max(so_far, e);
  }
  return so_far;
}

}  // namespace

void VectorScope::paint(const VectorScope& scope, const ui::Painter& painter, ui::Rect rect) {
  // The shorter side must be at least 28, since 28 / 2 − 2 = 12; the large view starts above 164.
  const float r = std::max(std::min(rect.width(), rect.height()) * 0.5f - 2.0f, 0.0f);
  if (!rect.is_finite() || !(r >= 12.0f)) return;
  const ui::Painter p = painter.with_clip_rect(rect);
  const ui::Vec2 c = rect.center();
  const bool large = r > 80.0f;
  const ui::Color32 inner = scale_color(scope.grid, 0.6f);
  for (float f : {0.25f, 0.5f, 0.75f, 1.0f}) {
    if (!large && (f == 0.25f || f == 0.75f)) continue;
    p.circle(c, f * r, ui::Color32::transparent(), ui::Stroke{1.0f, f == 1.0f ? scope.grid : inner});
  }
  constexpr float kPi = std::numbers::pi_v<float>;
  for (int a = 0; a < 4; ++a) {
    const float angle = static_cast<float>(a) * kPi / 4.0f;
    const ui::Vec2 d{std::cos(angle) * r, -std::sin(angle) * r};
    p.line_segment(c - d, c + d, ui::Stroke{1.0f, scope.grid});
  }
  if (large) {
    for (int j = 0; j < 64; ++j) {
      const float angle = static_cast<float>(j) * 2.0f * kPi / 64.0f;
      const ui::Vec2 d{std::cos(angle), std::sin(angle)};
      // Every eighth tick falls on a multiple of 45° and is longer, in line with the diameters
      // above.
      p.line_segment(c + d * (r - (j % 8 == 0 ? 8.0f : 3.0f)), c + d * r,
                     ui::Stroke{1.0f, scope.grid});
    }
  }
  // The loudest frame lands at 96% of the radius: with r = 100 and a largest m² + s² of 0.25, k is
  // 192 and that frame sits 96 from the centre. The floor of 0.0025 (0.05²) keeps near-silence
  // small and avoids a division by zero. Both signals share k, so their sizes stay comparable.
  const float k =
      0.96f * r / std::sqrt(std::max(0.0025f, loudest(scope.primary, loudest(scope.secondary, 0.0f))));
  if (large) {
    paint_vector_trail(p, scope.secondary, c.x, c.y, k, scope.secondary_colour, 0.42f);
    paint_vector_dots(p, scope.secondary, c.x, c.y, k, scope.secondary_colour, 1.2f, true);
  }
  const ui::Color32 primary = scope.primary_colour;
  if (scope.trace_mode) {
    paint_vector_trail(p, scope.primary, c.x, c.y, k, primary, 1.0f);
    paint_vector_dots(p, scope.primary, c.x, c.y, k, primary, large ? 2.1f : 1.0f, true);
  } else if (large) {
    // A wide, faint pass goes first as a halo; the sharper dots then cover its middle.
    paint_vector_dots(p, scope.primary, c.x, c.y, k, scale_color(primary, 0.1f), 5.0f, false);
    paint_vector_dots(p, scope.primary, c.x, c.y, k, primary, 2.1f, false);
  } else {
    paint_vector_dots(p, scope.primary, c.x, c.y, k, primary, 1.0f, false);
  }
  p.circle(c, 1.7f, primary, ui::Stroke{});
}

void paint_vector_dots(const ui::Painter& painter, std::span<const StereoFrame> frames, float cx,
                       float cy, float scale, ui::Color32 colour, float size, bool fade) {
  const std::size_t n = std::min(frames.size(), kScopeMaxFrames);
  if (n == 0) return;
  auto mesh = std::make_shared<ui::Mesh>();
  const float half = size * 0.5f;
  const ui::Color32 plain = scale_color(colour, 0.53f);
  for (std::size_t i = 0; i < n; ++i) {
    const MidSide q = mid_side(frames[i]);
    // Exact silence gets no dot, so it doesn't pile up squares on the centre.
    if (!std::isfinite(q.s) || !std::isfinite(q.m) || (q.s == 0.0f && q.m == 0.0f)) continue;
    const ui::Vec2 at{cx + q.s * scale, cy - q.m * scale};
    // Runs from full strength at index 0 down to just above 0.14 at the last frame.
    const ui::Color32 col =
        fade ? scale_color(colour, 0.14f + 0.86f * (1.0f - static_cast<float>(i) / static_cast<float>(n)))
             : plain;
    // Must be read before the four pushes: it is the index of this square's first corner, on which
    // both triangles are built.
    const auto b = static_cast<std::uint32_t>(mesh->vertices.size());
    mesh->vertices.push_back({{at.x - half, at.y - half}, {}, col});
    mesh->vertices.push_back({{at.x + half, at.y - half}, {}, col});
    mesh->vertices.push_back({{at.x + half, at.y + half}, {}, col});
    mesh->vertices.push_back({{at.x - half, at.y + half}, {}, col});
    for (std::uint32_t idx : {b, b + 1, b + 2, b, b + 2, b + 3}) mesh->indices.push_back(idx);
  }
  if (!mesh->vertices.empty()) painter.add(ui::MeshShape{std::move(mesh)});
}

void paint_vector_trail(const ui::Painter& painter, std::span<const StereoFrame> frames, float cx,
                        float cy, float scale, ui::Color32 colour, float strength) {
  if (frames.size() < 2) return;
  const std::size_t n = std::min(frames.size(), kScopeMaxFrames);
  std::vector<ui::Vec2> pts;
  pts.reserve(48);
  // Walks from the last frame back to the first in runs of up to 48 points, so the strongest run
  // is painted last, on top. For n = 100 the runs are 52–99, 5–52 and 0–5, with strengths 0.48,
  // 0.95 and 1 times `strength`.
  for (std::size_t g = n; g > 1;) {
    const std::size_t l = g > 48 ? g - 48 : 0;
    const float m = (1.0f - static_cast<float>(l) / static_cast<float>(n)) * strength;
    pts.clear();
    bool finite = true, all_centre = true;
    for (std::size_t i = l; i < g; ++i) {
      const MidSide q = mid_side(frames[i]);
      const ui::Vec2 at{cx + q.s * scale, cy - q.m * scale};
      // One bad point drops its whole run, but the other runs are still drawn.
      if (!at.is_finite()) {
        finite = false;
        break;
      }
      if (at.x != cx || at.y != cy) all_centre = false;
      pts.push_back(at);
    }
    if (finite && !all_centre) {
      painter.polyline(pts, ui::Stroke{5.0f, scale_color(colour, 0.052f * m)});
      painter.polyline(pts, ui::Stroke{1.15f, scale_color(mix(colour, ui::Color32::white(), 0.28f * m),
                                                          0.47f * m)});
    }
    // Keeps the run's first point as the end of the next one, so the trail has no gaps. After l =
    // 0 this gives 1 and ends the loop.
    g = l + 1;
  }
}

}  // namespace ostrel::studio
