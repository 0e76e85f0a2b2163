#include "ostrel/studio/piano_roll/bend.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "ui/context.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

constexpr float kFlat = 0.01f;      // semitones treated as no bend
constexpr float kStroke = 1.25f;    // points
constexpr float kInset = 2.0f;      // points the curve keeps inside the grid
constexpr float kMinGrid = 4.0f;    // points of grid height the clamp needs

// The bend at note-relative time t with `index` points at or before it (straight segments).
float interpolated(std::span<const BendPoint> p, std::size_t index, double t) {
  if (index == 0) return p.front().value;
  if (index >= p.size()) return p.back().value;
  const BendPoint& a = p[index - 1];
  const BendPoint& b = p[index];
  if (!(b.time > a.time)) return b.value;  // equal or out of order: the later point
  const double f = std::clamp((t - a.time) / (b.time - a.time), 0.0, 1.0);
  return static_cast<float>(a.value + (static_cast<double>(b.value) - a.value) * f);
}

}  // namespace

bool paint_bend_curve(const ui::Painter& painter, const RollGeometry& geometry, ui::Rect note,
                      std::span<const BendPoint> points, double note_start, bool steps,
                      ui::Color32 colour) {
  if (points.empty()) return false;
  const ui::Rect& grid = geometry.grid_rect;
  if (!(grid.height() >= kMinGrid)) return false;
  const ui::Rect clip = painter.clip_rect();
  const float xa = std::max(note.min.x, clip.min.x);
  const float xb = std::min(note.max.x, clip.max.x);
  if (!(xa <= xb)) return false;

  const float grid_width = grid.width();
  auto note_time = [&](float x) {
    double f = static_cast<double>(x - grid.min.x) / grid_width;
    f = std::isnan(f) ? 0.0 : std::clamp(f, 0.0, 1.0);
    return geometry.view_start + f * geometry.view_span - note_start;
  };
  const double ta = note_time(xa);
  const double tb = note_time(xb);
  const auto at_or_before = [](double t) { return [t](const BendPoint& p) { return p.time <= t; }; };
  const auto before = [](double t) { return [t](const BendPoint& p) { return p.time < t; }; };
  const std::size_t a = static_cast<std::size_t>(
      std::partition_point(points.begin(), points.end(), at_or_before(ta)) - points.begin());
  const std::size_t b = static_cast<std::size_t>(
      std::partition_point(points.begin(), points.end(), before(tb)) - points.begin());
  const std::size_t e = std::max(a, b);

  float bend_a = 0.0f, bend_b = 0.0f;
  if (steps) {
    bend_a = a == 0 ? 0.0f : points[a - 1].value;
    bend_b = e == 0 ? 0.0f : points[e - 1].value;
  } else {
    bend_a = interpolated(points, a, ta);
    bend_b = interpolated(points, e, tb);
  }
  bool flat = std::abs(bend_a) <= kFlat && std::abs(bend_b) <= kFlat;
  for (std::size_t i = a; flat && i < e; ++i) flat = std::abs(points[i].value) <= kFlat;
  if (flat) return false;

  const float centre = note.center().y;
  auto y_of = [&](float bend) {
    return std::clamp(centre - bend * geometry.row_height, grid.min.y + kInset, grid.max.y - kInset);
  };
  auto x_of = [&](std::size_t i) {
    return grid.min.x + grid_width * static_cast<float>((note_start + points[i].time -
                                                         geometry.view_start) /
                                                        geometry.view_span);
  };
  const float ppp = painter.ctx().pixels_per_point();
  const double columns = std::ceil(static_cast<double>(xb - xa) * ppp);
  std::vector<ui::Vec2> path;
  path.reserve(static_cast<std::size_t>(std::min(4.0 * columns, static_cast<double>(points.size()))) + 2);
  path.push_back({xa, y_of(bend_a)});

  std::size_t last_emitted = static_cast<std::size_t>(-1);
  auto emit = [&](std::size_t i) {
    if (i == last_emitted) return;
    last_emitted = i;
    const ui::Vec2 p{x_of(i), y_of(points[i].value)};
    if (steps && p.y != path.back().y) path.push_back({p.x, path.back().y});
    path.push_back(p);
  };
  std::size_t i = a;
  while (i < e) {
    const float column = std::floor(x_of(i) * ppp);
    std::size_t j = i + 1;
    std::size_t lo = i, hi = i;
    while (j < e && std::floor(x_of(j) * ppp) == column) {
      if (points[j].value < points[lo].value) lo = j;
      if (points[j].value > points[hi].value) hi = j;
      ++j;
    }
    emit(i);
    emit(std::min(lo, hi));
    emit(std::max(lo, hi));
    emit(j - 1);
    i = j;
  }
  path.push_back({xb, y_of(bend_b)});

  ui::PathShape shape;
  shape.points = std::move(path);
  shape.closed = false;
  shape.fill = ui::Color32::transparent();
  if (!colour.is_transparent()) shape.stroke = {kStroke, colour};
  painter.add(std::move(shape));
  return true;
}

}  // namespace ostrel::studio
