// The harmonic waterfall: rows of bumps, one per harmonic, standing back to front. A row
// at depth w narrows (its left end moves right by 0.07 W, its right end left by
// 0.026 W), its baseline rises by 0.34 w H and its full height shrinks from 0.94 H.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/harmonic.h"
#include "ostrel/studio/analysis/panel.h"
#include "waterfall.h"

namespace ostrel::studio {
namespace {

using waterfall::scale;

constexpr std::size_t kMaxHarmonics = 128;
constexpr std::size_t kMaxRows = 32;

struct Frame {
  float l, bottom, w, h;
  float x(float o, float d) const { return l + w * (o + d * (0.07f - 0.096f * o)); }
  float baseline(float d) const { return bottom - 0.34f * d * h; }
};

// The level's share of the -90..+6 dB range; 0 when not finite.
float level_fraction(float db) {
  // The clamp below would pass NaN on. A level of -42 dB gives 48 / 96 = 0.5.
  if (!std::isfinite(db)) return 0.0f;
  return std::clamp((db + 90.0f) / 96.0f, 0.0f, 1.0f);
}

}  // namespace

void paint_harmonic_waterfall(const WaterfallPalette& palette, const ui::Painter& painter,
                              ui::Rect rect, std::span<const HarmonicSnapshot> snapshots,
                              bool highlight_on, std::size_t highlighted) {
  if (snapshots.empty() || !(rect.min.x < rect.max.x) || !(rect.min.y < rect.max.y)) return;
  if (!rect.is_finite()) return;
  // Row 0 sets the harmonic count for the whole picture: longer rows are cut to it and shorter
  // ones skipped.
  const std::size_t harmonics = std::min(snapshots[0].harmonic_levels_db.size(), kMaxHarmonics);
  if (harmonics == 0) return;
  const ui::Painter p = painter.with_clip_rect(rect.expand(3.0f));
  const Frame f{rect.min.x, rect.max.y, rect.width(), rect.height()};
  const float nf = static_cast<float>(harmonics);

  for (std::size_t i = 0; i < harmonics; ++i) {
    const float o = (static_cast<float>(i) + 0.5f) / nf;
    p.line_segment({f.x(o, 0), f.bottom}, {f.x(o, 1), f.bottom - 0.34f * f.h},
                   ui::Stroke{1.0f, scale(palette.grid, 0.78f)});
  }
  for (int k = 0; k <= 5; ++k) {
    const float v = static_cast<float>(k) / 5.0f;
    const float y = f.baseline(v);
    p.line_segment({f.x(0, v), y}, {f.x(1, v), y}, ui::Stroke{1.0f, scale(palette.grid, 0.52f)});
  }

  // Ten steps per harmonic plus one closing point; neighbouring bumps share the point between
  // them. Three harmonics give 31 points.
  const std::size_t points = 10 * harmonics + 1;
  const float last = static_cast<float>(10 * harmonics);
  const std::size_t n = std::min(snapshots.size(), kMaxRows);
  const float depth_div = n == 1 ? 1.0f : static_cast<float>(n - 1);
  const ui::Color32 white = ui::Color32::white();
  ui::Mesh ribbons;
  ui::Mesh front;
  // Room for one ribbon between each pair of rows: two vertices per point and six indices per
  // step. n is at least 1 here, so n - 1 cannot wrap.
  ribbons.vertices.reserve(2 * points * (n - 1));
  ribbons.indices.reserve(6 * (points - 1) * (n - 1));
  front.vertices.reserve(2 * points);
  front.indices.reserve(6 * (points - 1));
  std::vector<ui::Shape> shapes;
  shapes.reserve(n);
  std::vector<ui::Vec2> row(points);
  // The colour of each point, the same in every row: computed once per frame.
  std::vector<ui::Color32> colours(points);
  for (std::size_t j = 0; j < points; ++j) {
    // A shared point belongs to the bump on its right; the min gives the closing point, which has
    // none, to the last harmonic.
    const std::size_t i = std::min(harmonics - 1, j / 10);
    colours[j] = palette.gradient(static_cast<float>(j) / last);
    if (highlight_on && i == highlighted) colours[j] = mix_colors(colours[j], white, 0.33f);
  }
  std::optional<std::vector<ui::Vec2>> previous;
  for (std::size_t e = n; e-- > 0;) {
    const std::span<const float> levels = snapshots[e].harmonic_levels_db;
    // Here previous is kept, so the next ribbon spans from the last row that was used. Row 0 is
    // never skipped, since the count comes from it, and so the painting at the end is always
    // reached.
    if (levels.size() < harmonics) continue;
    const float w = static_cast<float>(e) / depth_div;
    const float s = std::pow(1.0f - w, 1.2f);
    const float r = 0.06f + 0.42f * s;
    const float yb = f.baseline(w);
    for (std::size_t j = 0; j < points; ++j) {
      const std::size_t i = std::min(harmonics - 1, j / 10);
      // t runs from -0.5 to 0.5 across a bump and d is a parabola, 1 at the centre and 0 at the
      // feet. The fourth power below narrows it: t = 0.25 gives d = 0.75 and a height of about
      // 0.32.
      const float t = static_cast<float>(j) / 10.0f - static_cast<float>(i) - 0.5f;
      const float d = std::max(0.0f, 1.0f - (2.0f * t) * (2.0f * t));
      const float frac = level_fraction(levels[i]);
      // The peak for this level. A full-scale row takes 0.94 H at the front; at the back it is
      // 0.64 H on a baseline raised by 0.34 H, so its top at 0.98 H still lies inside the
      // rectangle.
      const float y = f.bottom - (frac * (0.94f - 0.3f * w) + 0.34f * w) * f.h;
      const float a = static_cast<float>(j) / last;
      const float d4 = d * d * d * d;
      const ui::Vec2 pt{f.x(a, w), yb - d4 * (yb - y)};
      const bool lit = highlight_on && i == highlighted;
      const ui::Color32 c = colours[j];
      if (previous) {
        // Higher levels give a stronger ribbon, but the 0.27 keeps silent harmonics faintly
        // visible.
        const float strength = (frac * (0.94f - 0.3f * w) * 0.73f + 0.27f) * r;
        mesh_strip_push(ribbons, j > 0, (*previous)[j], pt, scale(c, 0.58f * strength),
                        scale(c, strength));
      }
      // Only the front row is filled down to its baseline, fading almost to nothing there.
      if (e == 0)
        mesh_strip_push(front, j > 0, pt, {pt.x, yb}, scale(c, lit ? 0.93f : 0.63f),
                        scale(c, 0.035f));
      row[j] = pt;
    }
    if (e > 0) {
      shapes.push_back(waterfall::open_line(
          row, 1.0f, scale(palette.gradient(0.18f + 0.82f * w), 0.105f + 0.36f * s)));
      // A copy, because row is overwritten point by point in the next pass while previous is still
      // being read.
      previous = row;
      continue;
    }
    if (!ribbons.vertices.empty() || !ribbons.indices.empty())
      waterfall::add_mesh(p, std::move(ribbons));
    waterfall::add_all(p, std::move(shapes));
    waterfall::add_mesh(p, std::move(front));
    for (std::size_t i = 0; i < harmonics; ++i) {
      const bool lit = highlight_on && i == highlighted;
      const ui::Color32 k = palette.gradient(
          static_cast<float>(i) / (harmonics == 1 ? 1.0f : static_cast<float>(harmonics - 1)));
      // Eleven points, so that each bump includes both feet: harmonic 2 takes 20 to 30. The last
      // one ends at 10 * harmonics, the final element of row.
      std::vector<ui::Vec2> bump(row.begin() + static_cast<std::ptrdiff_t>(10 * i),
                                 row.begin() + static_cast<std::ptrdiff_t>(10 * i + 11));
      p.add(waterfall::open_line(bump, 8.0f, scale(k, 0.15f)));
      p.add(waterfall::open_line(std::move(bump), lit ? 2.65f : 1.55f, k));
      // Point 5 of a bump is its centre and point 0 a foot on the baseline, so the difference is
      // the bump's height. Bumps of 2 units or less get no dot.
      const ui::Vec2 peak = row[10 * i + 5];
      if (row[10 * i].y - peak.y > 2.0f) {
        p.circle(peak, lit ? 6.0f : 4.0f, scale(k, 0.22f), ui::Stroke{});
        p.circle(peak, lit ? 3.3f : 2.0f, k, ui::Stroke{});
      }
    }
  }
}

}  // namespace ostrel::studio
