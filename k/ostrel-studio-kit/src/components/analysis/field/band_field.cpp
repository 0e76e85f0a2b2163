// The stereo band field. Geometry: the floor narrows by 0.39 towards the back, rises
// from 0.107 to 0.842 of the height, and its sides droop by 0.094 - 0.036 t; a ridge
// reaches 1.27 s + 0.016 to either side of its position and 0.11 s^0.65 v of the height
// above the floor.

#include "ostrel/studio/analysis/band_field.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/colour.h"
#include "ui/frame_output.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

// Shared by band_field_point and by the inverse mappings in band_at_point and pick; they must
// agree, or the pointer would hit beside the drawn bands. At the back the half width is 0.61 of
// the front's.
constexpr float kNarrowing = 0.39f;
constexpr float kReachFactor = 1.27f;
constexpr float kReachBase = 0.016f;

// The negated comparisons make a rect with NaN edges count as empty.
bool empty(ui::Rect r) {
  return !(r.min.x < r.max.x) || !(r.min.y < r.max.y);
}

// The base keeps the result above zero, so ridge_point can divide by it even for s = 0.
float reach(float s) {
  return kReachFactor * s + kReachBase;
}

ui::Shape stroke_path(std::vector<ui::Vec2> points, float width, ui::Color32 colour,
                      std::vector<ui::Color32> colours = {}) {
  ui::PathShape s;
  s.points = std::move(points);
  s.stroke = ui::Stroke{width, colour};
  s.colors = std::move(colours);
  return s;
}

ui::Shape disc(ui::Vec2 centre, float radius, ui::Color32 colour) {
  return ui::CircleShape{centre, radius, colour, ui::Stroke{}};
}

void add_mesh(const ui::Painter& p, ui::Mesh&& mesh) {
  if (mesh.vertices.empty() && mesh.indices.empty()) return;
  p.add(ui::MeshShape{std::make_shared<const ui::Mesh>(std::move(mesh))});
}

// Appends when first or farther than sqrt(0.004) points from the last point kept.
void append_spaced(std::vector<ui::Vec2>& line, ui::Vec2 pt) {
  // Clamping at the field's sides puts many samples on one spot; dropping them avoids zero-length
  // segments. A line can therefore end up with a single point, which callers check for.
  if (!line.empty()) {
    const float dx = pt.x - line.back().x, dy = pt.y - line.back().y;
    if (!(dx * dx + dy * dy > 0.004f)) return;
  }
  line.push_back(pt);
}

}  // namespace

// Maps depth t (0 front, 1 back) and side u (-1 left, 1 right) to points. In a 200 x 100 rect at
// the origin, t = 0 gives (100, 89.3) for u = 0 and (200, 98.7) for u = 1; t = 1 with u = 1 gives
// (161, 21.6).
ui::Vec2 band_field_point(ui::Rect rect, float t, float u) {
  t = std::clamp(t, 0.0f, 1.0f);
  u = std::clamp(u, -1.0f, 1.0f);
  const float cx = (rect.min.x + rect.max.x) * 0.5f;
  const float hw = (rect.max.x - rect.min.x) * 0.5f;
  const float h = rect.max.y - rect.min.y;
  return {cx + u * (1.0f - kNarrowing * t) * hw,
          rect.max.y - h * (0.107f + 0.735f * t - (0.094f - 0.036f * t) * u * u)};
}

// Returns 0..1. At balance 0 the spread equals the width; at a balance of -1 or 1 it is 0. For
// balance 0.5 and width 0.5, a is 0.25 and the result is sqrt(0.75 * 0.0625), about 0.22.
float band_spread(const BandSample& sample) {
  if (!std::isfinite(sample.balance) || !std::isfinite(sample.width)) return 0.0f;
  const float b = std::clamp(sample.balance, -1.0f, 1.0f);
  const float a = b * b;
  const float w = std::clamp(sample.width, 0.0f, 1.0f);
  // Without the max, a narrow width far off centre would take the root of a negative number:
  // balance 0.5 with width 0.2 gives 0.05 - 0.25.
  return std::sqrt((1.0f - a) * std::max((a + 1.0f) * w * w - a, 0.0f));
}

std::optional<BandMarker> band_marker(const BandField& field, const BandSample& sample,
                                      std::size_t i, std::size_t n) {
  if (!std::isfinite(sample.balance) || !std::isfinite(sample.width) ||
      !std::isfinite(sample.level) || n == 0)
    return std::nullopt;
  BandMarker m;
  // Bands sit at the middle of equal depth slots, the first at the front: four bands give 0.125,
  // 0.375, 0.625 and 0.875.
  m.t = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
  if (sample.flagged) m.colour = field.flagged;
  else if (m.t < 0.5f) m.colour = mix_colors(field.low, field.mid, 2.0f * m.t);
  else m.colour = mix_colors(field.mid, field.high, 2.0f * m.t - 1.0f);
  m.p = std::clamp(sample.balance, -1.0f, 1.0f);
  m.s = band_spread(sample);
  // Levels of -80 and below give 0, which paint and pick treat as not drawn; -19 and above give 1.
  // The exponent lifts the middle: -49.5 gives about 0.57 instead of 0.5.
  m.v = std::pow(std::clamp((sample.level + 80.0f) / 61.0f, 0.0f, 1.0f), 0.8f);
  return m;
}

// The height falls off as (1 - d^2)^3 from the band's position to its reach: full at the centre,
// 0.42 halfway, and flat where it meets the floor. With s = 0 the ridge has no height at all.
ui::Vec2 ridge_point(const BandMarker& marker, ui::Rect rect, float u) {
  const ui::Vec2 base = band_field_point(rect, marker.t, u);
  const float d = std::min(std::fabs(u - marker.p) / reach(marker.s), 1.0f);
  const float one = 1.0f - d * d;
  const float e = one * one * one;
  const float h = rect.max.y - rect.min.y;
  return {base.x, base.y - h * 0.11f * std::pow(marker.s, 0.65f) * marker.v * e};
}

std::optional<std::size_t> band_at_point(ui::Rect rect, float x, float y, std::size_t n) {
  if (empty(rect) || n == 0 || !(x >= rect.min.x && x <= rect.max.x) ||
      !(y >= rect.min.y && y <= rect.max.y))
    return std::nullopt;
  const float cx = (rect.min.x + rect.max.x) * 0.5f;
  const float hw = (rect.max.x - rect.min.x) * 0.5f;
  // The side position for a given x depends on the depth, so the depth is found by bisection. At a
  // fixed x the floor only rises towards the back, which makes halving valid; 14 rounds narrow t
  // to 1/16384.
  float lo = 0.0f, hi = 1.0f;
  for (int round = 0; round < 14; ++round) {
    const float mid = (lo + hi) * 0.5f;
    const float u = (x - cx) / std::max(hw * (1.0f - kNarrowing * mid), 1e-6f);
    // Screen y grows downwards, so a smaller y than the floor's means the point lies farther back.
    if (y < band_field_point(rect, mid, u).y) lo = mid;
    else hi = mid;
  }
  const float t = (lo + hi) * 0.5f;
  const float index = std::floor(t * static_cast<float>(n));
  // Points above the floor's back edge go to the last band and points below its front edge to the
  // first.
  return static_cast<std::size_t>(std::clamp(index, 0.0f, static_cast<float>(n - 1)));
}

void BandField::paint_grid(const ui::Painter& painter) const {
  if (empty(rect) || !rect.is_finite()) return;
  for (int i = -6; i <= 6; ++i) {
    const float u = static_cast<float>(i) / 6.0f;
    const float f = i % 6 == 0 ? 0.96f : (i % 3 == 0 ? 0.57f : 0.28f);
    const ui::Color32 c = scale_color(grid, f);
    if (c.is_transparent()) continue;
    // For a fixed u both coordinates are linear in t, so one straight segment follows the floor
    // exactly.
    painter.line_segment(band_field_point(rect, 0.0f, u), band_field_point(rect, 1.0f, u),
                         ui::Stroke{1.0f, c});
  }
  for (int i = 0; i <= 12; ++i) {
    const float t = static_cast<float>(i) / 12.0f;
    const ui::Color32 c = scale_color(grid, i % 4 == 0 ? 0.88f : 0.34f);
    if (c.is_transparent()) continue;
    // Across the floor the droop is quadratic in u, so these lines need sampling, here at 41
    // points.
    std::vector<ui::Vec2> curve;
    curve.reserve(41);
    for (int j = 0; j <= 40; ++j)
      curve.push_back(band_field_point(rect, t, static_cast<float>(j) / 20.0f - 1.0f));
    painter.polyline(std::move(curve), ui::Stroke{1.0f, c});
  }
}

namespace {

// What the field's painting gathers: the glow and surface meshes, the strokes over
// them and the hovered band's overlay, and the last band drawn.
struct BandPaint {
  // Both meshes receive the same number of vertices per band in the same order, so one base index
  // serves both.
  ui::Mesh glow, surface;
  std::vector<ui::Shape> strokes, overlay;
  std::vector<ui::Vec2> ridge, floor_line;  // the current band's
  bool prev_drawn = false;
  float prev_p = 0.0f, prev_w = 0.0f;
  std::uint32_t prev_base = 0;
};

// One band's glow and surface vertices across its width, joined to the previous
// band's when they are linked, and its ridge and floor lines.
void band_meshes(BandPaint& b, ui::Rect rect, const BandMarker& m, float w, ui::Color32 c,
                 bool linked, std::size_t segments) {
  const ui::Color32 white = ui::Color32::white();
  // Must be read before this band's vertices are appended.
  const auto base = static_cast<std::uint32_t>(b.surface.vertices.size());
  b.ridge.clear();
  b.floor_line.clear();
  for (std::size_t k = 0; k <= segments; ++k) {
    const float D = 2.0f * static_cast<float>(k) / static_cast<float>(segments) - 1.0f;
    const float u = std::clamp(m.p + w * D, -1.0f, 1.0f);
    const ui::Vec2 floor_pt = band_field_point(rect, m.t, u);
    const ui::Vec2 ridge_pt = ridge_point(m, rect, u);
    // The glow lies flat on the floor and 1.34 times as wide, while the surface follows the raised
    // ridge.
    const ui::Vec2 wide_pt =
        band_field_point(rect, m.t, std::clamp(m.p + 1.34f * w * D, -1.0f, 1.0f));
    // Zero at both ends of the band, so glow and surface fade out at their edges.
    const float G = std::clamp(1.0f - D * D, 0.0f, 1.0f);
    const float G3 = G * G * G;
    b.glow.vertices.push_back({wide_pt, {}, scale_color(c, m.v * G * G * 0.41f)});
    b.surface.vertices.push_back(
        {ridge_pt,
         {},
         scale_color(mix(c, white, G3 * 0.26f * m.v), (0.5f * G + 0.46f * G3) * m.v)});
    // Two triangles join each step to the band behind. An unlinked band adds vertices but no
    // triangles, and the next band may still link to them.
    if (linked && k > 0) {
      const auto kk = static_cast<std::uint32_t>(k);
      for (ui::Mesh* mesh : {&b.glow, &b.surface})
        for (std::uint32_t idx : {b.prev_base + kk - 1, b.prev_base + kk, base + kk - 1,
                                  b.prev_base + kk, base + kk, base + kk - 1})
          mesh->indices.push_back(idx);
    }
    append_spaced(b.ridge, ridge_pt);
    append_spaced(b.floor_line, floor_pt);
  }
}

// A band's strokes: a short bar for a nearly pure tone, else the ridge glowing at its
// crest (every third band, linked-off, hovered or flagged ones drawn stronger), every
// fourth floor line and the two shoulder dots.
void band_strokes(BandPaint& b, ui::Rect rect, const BandMarker& m, float w, ui::Color32 c,
                  bool strong, std::size_t i, std::size_t n) {
  const ui::Color32 white = ui::Color32::white();
  // Such a band has almost no ridge, so a line across its own depth slot stands in: a wide faint
  // stroke under a thin bright one.
  if (m.s < 0.015f) {
    const ui::Vec2 a = band_field_point(rect, m.t - 0.5f / static_cast<float>(n), m.p);
    const ui::Vec2 e = band_field_point(rect, m.t + 0.5f / static_cast<float>(n), m.p);
    b.strokes.emplace_back(
        ui::LineSegmentShape{a, e, ui::Stroke{7.0f, scale_color(c, 0.1f * m.v)}});
    b.strokes.emplace_back(
        ui::LineSegmentShape{a, e, ui::Stroke{2.0f, scale_color(c, 0.94f * m.v)}});
    return;
  }
  if (b.ridge.size() < 2) return;
  const float hw = (rect.max.x - rect.min.x) * 0.5f;
  const float peak_x = ridge_point(m, rect, m.p).x;
  // The band's half width in points at its depth: hw 100, t 0.5 and w 0.2 give 16.1. The floor of
  // 0.5 keeps the division below finite.
  const float hwp = std::max((1.0f - kNarrowing * m.t) * hw * w, 0.5f);
  const float sv = std::sqrt(m.v);
  // The ridge glows brightest at its crest and fades to nothing at its feet.
  const auto coloured = [&](const std::vector<ui::Vec2>& line, float width, float strength) {
    std::vector<ui::Color32> colours;
    colours.reserve(line.size());
    for (const ui::Vec2 pt : line) {
      // Position is taken from x, not from the point's index, because append_spaced may have
      // dropped points.
      const float r = (pt.x - peak_x) / hwp;
      const float q = std::clamp(1.0f - r * r, 0.0f, 1.0f);
      colours.push_back(scale_color(mix(c, white, 0.26f * q), sv * q * strength));
    }
    // Copied out before the vector is moved in the next call, as the order in which arguments are
    // evaluated is not fixed.
    const ui::Color32 first = colours.front();
    b.strokes.push_back(stroke_path(line, width, first, std::move(colours)));
  };
  if (strong) {
    coloured(b.ridge, 4.2f, 0.17f);
    coloured(b.ridge, 1.23f, 0.94f);
  } else {
    coloured(b.ridge, 1.05f, 0.28f);
  }
  if (i % 4 == 0) coloured(b.floor_line, 1.08f, 0.36f);
  for (float side : {-0.73f, 0.73f})
    b.strokes.push_back(
        disc(ridge_point(m, rect, m.p + side * w), 1.25f, scale_color(c, 0.61f * m.v)));
}

// The hovered band: its depth line, its ridge and its crest.
void hover_overlay(BandPaint& b, ui::Rect rect, const BandMarker& m, ui::Color32 c) {
  // Spans the whole width of the field, not only the band's reach, to show its depth.
  std::vector<ui::Vec2> depth;
  depth.reserve(45);
  for (int j = 0; j <= 44; ++j)
    depth.push_back(band_field_point(rect, m.t, static_cast<float>(j) / 22.0f - 1.0f));
  b.overlay.push_back(stroke_path(std::move(depth), 1.0f, scale_color(c, 0.79f)));
  if (b.ridge.size() >= 2) b.overlay.push_back(stroke_path(b.ridge, 2.0f, c));
  const ui::Vec2 crest = ridge_point(m, rect, m.p);
  b.overlay.push_back(disc(crest, 7.0f, scale_color(c, 0.25f)));
  b.overlay.push_back(disc(crest, 3.4f, c));
}

}  // namespace

void BandField::paint(const ui::Painter& painter, std::span<const BandSample> bands,
                      std::optional<std::size_t> hovered) const {
  if (bands.empty() || !rect.is_finite() || empty(rect)) return;
  // The margin keeps strokes and dots at the field's border from being cut at the rect.
  const ui::Painter p = painter.with_clip_rect(rect.expand(3.0f));
  const std::size_t segments = rect.width() > 240.0f ? 48 : 32;
  const std::size_t n = bands.size();
  BandPaint b;
  for (ui::Mesh* m : {&b.glow, &b.surface}) {
    m->vertices.reserve(n * (segments + 1));
    m->indices.reserve(n * segments * 6);
  }
  // Back to front: later indices lie deeper, so nearer bands are painted over those behind them.
  for (std::size_t i = n; i-- > 0;) {
    const std::optional<BandMarker> marker = band_marker(*this, bands[i], i, n);
    if (!marker || !(marker->v > 0.0f)) {
      // A silent or unusable band breaks the surface; the next drawn one must not connect across
      // the gap.
      b.prev_drawn = false;
      continue;
    }
    const BandMarker& m = *marker;
    const float w = reach(m.s);
    // Bands join only where they overlap clearly. With a reach of 0.27 each the limit is 0.54 *
    // 0.86, about 0.46, so positions 0.4 apart join and 0.5 apart do not.
    const bool linked = b.prev_drawn && std::fabs(b.prev_p - m.p) <= (b.prev_w + w) * 0.86f;
    const bool is_hovered = hovered && *hovered == i;
    const ui::Color32 c = is_hovered ? mix(m.colour, ui::Color32::white(), 0.42f) : m.colour;
    const auto base = static_cast<std::uint32_t>(b.surface.vertices.size());
    band_meshes(b, rect, m, w, c, linked, segments);
    band_strokes(b, rect, m, w, c, !linked || is_hovered || i % 3 == 0 || bands[i].flagged, i, n);
    // Needs band_meshes to have run for this band, as it reads the ridge gathered there.
    if (is_hovered) hover_overlay(b, rect, m, c);
    b.prev_drawn = true;
    b.prev_p = m.p;
    b.prev_w = w;
    b.prev_base = base;
  }
  // Strokes go over both meshes, and the overlay comes last so nearer bands cannot hide the
  // hovered one.
  add_mesh(p, std::move(b.glow));
  add_mesh(p, std::move(b.surface));
  for (auto& s : b.strokes) p.add(std::move(s));
  for (auto& s : b.overlay) p.add(std::move(s));
}

std::optional<std::size_t> BandField::pick(float x, float y, std::span<const BandSample> bands) const {
  const std::size_t n = bands.size();
  // The band whose floor lies under the pointer; it ends the search outside the rect and is the
  // fallback when no ridge is close enough.
  const std::optional<std::size_t> hit = band_at_point(rect, x, y, n);
  if (!hit) return std::nullopt;
  const float cx = (rect.min.x + rect.max.x) * 0.5f;
  const float hw = (rect.max.x - rect.min.x) * 0.5f;
  std::optional<std::size_t> best;
  float best_distance = 0.0f;
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<BandMarker> m = band_marker(*this, bands[i], i, n);
    if (!m || !(m->v > 0.0f)) continue;
    // Inverts band_field_point at this band's depth, since the same x is a different side position
    // on each band.
    const float un = (x - cx) / std::max(hw * (1.0f - kNarrowing * m->t), 1e-6f);
    if (std::fabs(un) > 1.0f || std::fabs(un - m->p) > reach(m->s)) continue;
    const float distance = std::fabs(y - ridge_point(*m, rect, un).y);
    // The strict comparison keeps the lower index on a tie, which is the band nearer the front.
    if (!best || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  // One and a half band slots, but at least 4 points: a height of 200 gives 10 points with 30
  // bands and 4 with 100.
  const float tolerance = std::max(1.5f * (rect.max.y - rect.min.y) / static_cast<float>(n), 4.0f);
  if (best && best_distance <= tolerance) return best;
  // The fallback goes by position alone, so it can name a band that paint skips.
  return hit;
}

}  // namespace ostrel::studio
