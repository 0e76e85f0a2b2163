// The cycle waterfall and the palette's gradient. The curve geometry is a fixed
// perspective: every curve moves right by 0.183 W and up by 0.31 H from front to back,
// narrows to 86.5 %, its amplitude shrinks from 0.288 H to 0.2 H, and it tilts up to the
// right by 0.094 H.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/harmonic.h"
#include "ostrel/studio/analysis/panel.h"
#include "waterfall.h"

namespace ostrel::studio {

// Two linear halves that meet at mid: 0.75 lies halfway between mid and high. t is not clamped
// here, so callers keep it within 0 to 1.
ui::Color32 WaterfallPalette::gradient(float t) const {
  if (t < 0.5f) return mix_colors(low, mid, 2.0f * t);
  return mix_colors(mid, high, 2.0f * t - 1.0f);
}

namespace {

using waterfall::scale;

// 97 points make 96 equal steps, hence the divisions by 96; 96 is also a multiple of 6, so the
// struts between rows reach both ends.
constexpr int kCurvePoints = 97;
constexpr std::size_t kMaxRows = 32;
constexpr float kMaxValue = 1.17f;

struct Frame {
  float l, t, w, h;
  float x(float c, float d) const {
    return l + w * ((1.0f - 0.135f * d) * 0.88f * c + 0.015f + 0.183f * d);
  }
  float y(float c, float d, float v) const {
    return t + h * (0.635f - 0.31f * d - 0.094f * (c - 0.5f) - (0.288f - 0.088f * d) * v);
  }
};

// The largest finite magnitude of the samples, never below 1e-8.
float peak_of(std::span<const float> s) {
  float peak = 1e-8f;
  for (float v : s)
    if (std::isfinite(v)) peak = std::max(peak, std::fabs(v));
  return peak;
}

using Curve = std::array<ui::Vec2, kCurvePoints>;

// One and a half periods of `s` (at least 2 samples) at depth d, divided by `peak`.
Curve cycle_points(const Frame& f, std::span<const float> s, float d, float peak) {
  Curve out;
  const std::size_t n = s.size();
  for (int k = 0; k < kCurvePoints; ++k) {
    const float c = static_cast<float>(k) / 96.0f;
    // The modulo on both sample indices closes the cycle, so the last sample blends into the
    // first. With n = 4 and k = 72, c is 0.75 and the position 4.5, which gives the midpoint of
    // s[0] and s[1].
    const float position = static_cast<float>(n) * 1.5f * c;
    const std::size_t i = static_cast<std::size_t>(std::floor(position)) % n;
    const float frac = position - std::trunc(position);
    const float sample = frac * s[(i + 1) % n] + (1.0f - frac) * s[i];
    float v = std::clamp(sample / peak, -kMaxValue, kMaxValue);
    if (!std::isfinite(v)) v = 0.0f;  // clamp passes NaN through
    out[k] = {f.x(c, d), f.y(c, d, v)};
  }
  return out;
}

}  // namespace

void paint_cycle_waterfall(const WaterfallPalette& palette, const ui::Painter& painter,
                           ui::Rect rect, std::span<const HarmonicSnapshot> snapshots) {
  if (snapshots.empty() || !(rect.min.x < rect.max.x) || !(rect.min.y < rect.max.y)) return;
  if (!rect.is_finite()) return;
  const ui::Painter p = painter.with_clip_rect(rect.expand(2.0f));
  const Frame f{rect.min.x, rect.min.y, rect.width(), rect.height()};

  for (int i = 0; i <= 6; ++i) {
    const float b = static_cast<float>(i) / 6.0f;
    p.line_segment({f.x(b, 0), f.y(b, 0, 0)}, {f.x(b, 1), f.y(b, 1, 0)},
                   ui::Stroke{1.0f, scale(palette.grid, i % 2 == 0 ? 0.8f : 0.46f)});
  }
  for (int j = 0; j <= 4; ++j) {
    const float u = static_cast<float>(j) / 4.0f;
    p.line_segment({f.x(0, u), f.y(0, u, 0)}, {f.x(1, u), f.y(1, u, 0)},
                   ui::Stroke{1.0f, scale(palette.grid, 0.66f)});
  }

  const std::size_t n = std::min(snapshots.size(), kMaxRows);
  // A single row would otherwise divide 0 by 0; with 1 it lands at depth 0.
  const float depth_div = n == 1 ? 1.0f : static_cast<float>(n - 1);
  ui::Mesh ribbons;
  ui::Mesh front;
  std::vector<ui::Shape> shapes;
  std::optional<Curve> previous;
  // Runs from the back row to the front one, so that nearer rows cover farther ones. Three rows
  // get depths 1, 0.5 and 0. Ribbons and lines are only collected on the way and are handed to the
  // painter at row 0.
  for (std::size_t e = n; e-- > 0;) {
    const HarmonicSnapshot& snap = snapshots[e];
    if (snap.reference_cycle.size() != snap.shaped_cycle.size() || snap.shaped_cycle.size() < 2) {
      // Forgetting the row behind keeps a ribbon from bridging the gap left by a skipped snapshot.
      previous.reset();
      continue;
    }
    const float h = static_cast<float>(e) / depth_div;
    // Both curves are divided by the reference's peak, so a difference in level between them stays
    // visible, up to the clamp at kMaxValue.
    const float peak = peak_of(snap.reference_cycle);
    const Curve P = cycle_points(f, snap.shaped_cycle, h, peak);
    // 1 at the front and 0 at the back; it drives the fading of lines and ribbons.
    const float q = std::pow(1.0f - h, 1.35f);
    const ui::Color32 w = palette.gradient(0.95f - 0.9f * q);
    if (previous) {
      const Curve& Q = *previous;
      for (int k = 0; k < kCurvePoints; ++k) {
        // The ribbon thins out where neighbouring rows lie far apart: a vertical gap of 0.1 H
        // halves its strength.
        const float m = (0.1f + 0.31f * q) / (std::fabs(P[k].y - Q[k].y) / f.h * 10.0f + 1.0f);
        const ui::Color32 g = palette.gradient(
            std::clamp(0.39f * static_cast<float>(k) / 96.0f + 0.61f * h, 0.0f, 1.0f));
        mesh_strip_push(ribbons, k > 0, Q[k], P[k], scale(g, 0.64f * m), scale(g, m));
      }
      for (int k = 0; k < kCurvePoints; k += 6)
        shapes.emplace_back(ui::LineSegmentShape{Q[k], P[k], ui::Stroke{0.8f, scale(w, 0.18f)}});
    }
    if (e > 0) {
      shapes.push_back(waterfall::open_line({P.begin(), P.end()}, 1.12f, scale(w, 0.22f + 0.48f * q)));
    } else {
      const Curve R = cycle_points(f, snap.reference_cycle, 0.0f, peak);
      for (int k = 0; k < kCurvePoints; ++k) {
        // A smaller y is higher on screen, so low marks where the reference lies above the shaped
        // curve and high marks the rest.
        const ui::Color32 edge = R[k].y < P[k].y ? palette.low : palette.high;
        mesh_strip_push(front, k > 0, R[k], P[k], scale(edge, 0.075f), scale(edge, 0.47f));
      }
      // The order of these calls is the stacking order: ribbons, row lines, front fill, dashed
      // reference, then the front curve. Moving the containers out is fine because row 0 is the
      // last pass.
      if (!ribbons.vertices.empty() || !ribbons.indices.empty())
        waterfall::add_mesh(p, std::move(ribbons));
      waterfall::add_all(p, std::move(shapes));
      waterfall::add_mesh(p, std::move(front));
      p.dashed_line(R, ui::Stroke{1.25f, palette.reference}, 4.0f, 4.0f);
      const std::vector<ui::Vec2> pts(P.begin(), P.end());
      // Three strokes from wide and faint to narrow and full make a glow; the solid one must come
      // last.
      p.add(waterfall::open_line(pts, 12.0f, scale(w, 0.06f)));
      p.add(waterfall::open_line(pts, 6.0f, scale(w, 0.16f)));
      p.add(waterfall::open_line(pts, 2.35f, w));
    }
    previous = P;
  }
}

}  // namespace ostrel::studio
