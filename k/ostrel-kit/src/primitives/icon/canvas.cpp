/*
 * Draws icons described on a grid 20 units wide and high into a target rectangle. paint_icon
 * builds a canvas for the rectangle, then offers the icon to one group painter after another until
 * one reports that it took it. The canvas fixes origin, scale, stroke and fill once, and its const
 * drawing methods turn design coordinates into painter shapes. Open curves are sampled into
 * points, mapped and handed to stroke_path, while corner rounding runs before mapping, so radii
 * are in design units.
 */
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ostrel/primitives/icon.h"

namespace ostrel {
namespace {

// Multiplied by the canvas scale: a 40-unit square target gives scale 2 and a stroke 2.84 wide.
constexpr float kOutline = 1.42f;  // design units
constexpr float kPi = std::numbers::pi_v<float>;

}  // namespace

// Replaces each corner with a short arc that touches both of its edges. Corners that can't be
// rounded keep their vertex, so the outline never loses a point.
std::vector<ui::Vec2> round_polygon_corners(std::span<const ui::Vec2> p, float radius,
                                            bool closed) {
  const std::size_t n = p.size();
  // The negated test also sends a NaN radius down the path that returns the points as they are.
  if (n < 3 || !(radius > 0.02f)) return {p.begin(), p.end()};
  std::vector<ui::Vec2> out;
  out.reserve(5 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const ui::Vec2 v = p[i];
    // The ends of an open path have one neighbour and must stay put; only closed paths use the
    // index wrap below.
    if (!closed && (i == 0 || i + 1 == n)) {
      out.push_back(v);
      continue;
    }
    const ui::Vec2 a = p[(i + n - 1) % n] - v;
    const ui::Vec2 b = p[(i + 1) % n] - v;
    const float la = a.length();
    const float lb = b.length();
    // A repeated point gives an edge of no length, which can't be normalised.
    if (la < 0.0001f || lb < 0.0001f) {
      out.push_back(v);
      continue;
    }
    const ui::Vec2 ua = a * (1.0f / la);
    const ui::Vec2 ub = b * (1.0f / lb);
    // Float error can push the dot product just past 1, where acos would give NaN.
    const float c = std::clamp(ua.x * ub.x + ua.y * ub.y, -1.0f, 1.0f);
    // Within about 5 degrees of straight on or folded back, there is no useful arc to fit.
    if (std::fabs(c) > 0.996f) {
      out.push_back(v);
      continue;
    }
    const float h = std::acos(c) / 2.0f;
    const float t = std::tan(h);
    const float s = std::sin(h);
    if (std::fabs(t) < 0.0001f || std::fabs(s) < 0.0001f) {
      out.push_back(v);
      continue;
    }
    // The arc touches each edge at radius / tan(half angle) from the vertex; at a right angle this
    // equals the radius.
    float wanted = radius / t;
    if (!std::isfinite(wanted)) wanted = 0.45f * la;
    // Taking at most 0.45 of either edge stops the arcs at both ends of a shared edge from
    // overlapping. With radius 2 and edges of 2 and 10 at a right angle, d drops from 2 to 0.9.
    const float d = std::min({wanted, 0.45f * la, 0.45f * lb});
    // Recomputed from the capped distance, so that the smaller arc still meets both edges as a
    // tangent.
    const float r = t * d;
    const ui::Vec2 w = ua + ub;
    const float lw = w.length();
    if (r < 0.03f || lw < 0.0001f) {
      out.push_back(v);
      continue;
    }
    // The centre lies on the bisector at r / sin(half angle), for example 1.41 for a right angle
    // and r of 1.
    const ui::Vec2 centre = v + w * (r / s / lw);
    const ui::Vec2 tp = v + ua * d - centre;
    const ui::Vec2 tn = v + ub * d - centre;
    const float alpha = std::atan2(tp.y, tp.x);
    // Brought into the range from -pi to pi so that the arc goes the short way: from 170 to -100
    // degrees the difference of -270 becomes 90.
    float sweep = std::atan2(tn.y, tn.x) - alpha;
    while (sweep > kPi) sweep -= 2.0f * kPi;
    while (sweep < -kPi) sweep += 2.0f * kPi;
    // Six points, the first and last being the tangent points on the two edges.
    for (int k = 0; k <= 5; ++k) {
      const float theta = alpha + (static_cast<float>(k) / 5.0f) * sweep;
      out.push_back(centre + ui::Vec2{std::cos(theta), std::sin(theta)} * r);
    }
  }
  return out;
}

std::optional<IconCanvas> IconCanvas::make(const ui::Painter& painter, ui::Rect rect,
                                           ui::Color32 colour) {
  const float width = rect.max.x - rect.min.x;
  const float height = rect.max.y - rect.min.y;
  float side = std::min(width, height);
  if (std::isnan(width)) side = height;
  if (std::isnan(height)) side = width;
  // An empty, inverted or non-finite square yields no canvas, so the scale comes from a positive,
  // finite side.
  if (!std::isfinite(side) || !(side > 0.0f)) return std::nullopt;
  // Centres the square in the rectangle: 40 by 24 gives side 24, scale 1.2 and an origin 8 in from
  // the left.
  const ui::Vec2 origin{(rect.min.x + rect.max.x) * 0.5f - 0.5f * side,
                        (rect.min.y + rect.max.y) * 0.5f - 0.5f * side};
  return IconCanvas(painter, origin, side / 20.0f, colour);
}

IconCanvas::IconCanvas(const ui::Painter& painter, ui::Vec2 origin, float scale, ui::Color32 colour)
    : painter_(painter),
      origin_(origin),
      scale_(scale),
      stroke_{scale * kOutline, colour},
      fill_(colour) {}

std::vector<ui::Vec2> IconCanvas::mapped(std::span<const ui::Vec2> points) const {
  std::vector<ui::Vec2> out(points.begin(), points.end());
  for (ui::Vec2& p : out) p = map(p);
  return out;
}

// Expects points that are already mapped; the stroke width is in target units too.
void IconCanvas::stroke_path(std::vector<ui::Vec2> q) const {
  if (q.size() < 2) return;
  // The ends are copied before the points are moved into the path, as the caps need them
  // afterwards.
  const ui::Vec2 first = q.front();
  const ui::Vec2 last = q.back();
  ui::PathShape path;
  path.points = std::move(q);
  path.closed = false;
  if (!stroke_.is_empty()) path.stroke = stroke_;
  painter_.add(std::move(path));
  // Round caps as discs, so that opaque icons end softly; a translucent disc would
  // show as a darker blot over the stroke, so translucent icons keep flat ends.
  if (fill_.a == 255) {
    const float r = stroke_.width / 2.0f;
    painter_.circle(first, r, fill_, {});
    painter_.circle(last, r, fill_, {});
  }
}

void IconCanvas::polyline(std::span<const ui::Vec2> points, float radius) const {
  const auto rounded = round_polygon_corners(points, radius, false);
  stroke_path(mapped(rounded));
}

void IconCanvas::closed_path(std::span<const ui::Vec2> points, float radius, bool filled) const {
  auto q = mapped(round_polygon_corners(points, radius, true));
  // Fewer than three points enclose no area, so nothing is drawn.
  if (q.size() < 3) return;
  ui::PathShape path;
  path.points = std::move(q);
  path.closed = true;
  if (filled) {
    path.fill = fill_;
  } else if (!stroke_.is_empty()) {
    path.stroke = stroke_;
  }
  painter_.add(std::move(path));
}

void IconCanvas::polygon(std::span<const ui::Vec2> points, float radius) const {
  closed_path(points, radius, false);
}

void IconCanvas::polygon_filled(std::span<const ui::Vec2> points, float radius) const {
  closed_path(points, radius, true);
}

// Builds a filled capsule instead of a stroke, so width is independent of the canvas outline and
// the round ends are part of one shape that also suits translucent colours.
void IconCanvas::line(float x0, float y0, float x1, float y1, float width) const {
  const ui::Vec2 a = map({x0, y0});
  const ui::Vec2 b = map({x1, y1});
  // The floor keeps thin lines visible: width 1.42 at scale 0.5 gives 0.355, raised to 0.45.
  const float r = std::max(width * 0.5f * scale_, 0.45f);
  const ui::Vec2 d = b - a;
  // Without a length there is no direction to build the sides from, so a disc stands in.
  if (d.length() < 0.001f) {
    painter_.circle(a, r, fill_, {});
    return;
  }
  const float angle = std::atan2(d.y, d.x);
  std::vector<ui::Vec2> points;
  points.reserve(14);
  // Half a turn round b in steps of 30 degrees; the next loop goes on round a from where this one
  // stops, and the jumps between them form the long sides.
  for (int k = 0; k <= 6; ++k) {
    const float theta = angle - kPi / 2.0f + static_cast<float>(k) * kPi / 6.0f;
    points.push_back(b + ui::Vec2{std::cos(theta), std::sin(theta)} * r);
  }
  for (int k = 0; k <= 6; ++k) {
    const float theta = angle + kPi / 2.0f + static_cast<float>(k) * kPi / 6.0f;
    points.push_back(a + ui::Vec2{std::cos(theta), std::sin(theta)} * r);
  }
  painter_.polygon(std::move(points), fill_, {});
}

// Angles are in radians, and an end below start runs the arc the other way. Few segments are
// raised to 4.
void IconCanvas::arc(float cx, float cy, float r, float start, float end, int segments) const {
  const int n = std::max(segments, 4);
  std::vector<ui::Vec2> q;
  q.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const float theta = t * end + (1.0f - t) * start;
    q.push_back(map({cx + r * std::cos(theta), cy + r * std::sin(theta)}));
  }
  stroke_path(std::move(q));
}

// With unequal radii, theta is the ellipse's parameter, not the direction seen from the centre.
void IconCanvas::ellipse_arc(float cx, float cy, float rx, float ry, float start, float end,
                             int segments) const {
  const int n = std::max(segments, 6);
  std::vector<ui::Vec2> q;
  q.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const float theta = t * end + (1.0f - t) * start;
    q.push_back(map({cx + rx * std::cos(theta), cy + ry * std::sin(theta)}));
  }
  stroke_path(std::move(q));
}

void IconCanvas::ellipse(float cx, float cy, float rx, float ry, int segments) const {
  const int n = std::max(segments, 12);
  std::vector<ui::Vec2> q;
  q.reserve(static_cast<std::size_t>(n));
  // Stops before a full turn, since the closed path joins the last point to the first and a repeat
  // would add an empty edge.
  for (int i = 0; i < n; ++i) {
    const float theta = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(n);
    q.push_back(map({cx + rx * std::cos(theta), cy + ry * std::sin(theta)}));
  }
  ui::PathShape path;
  path.points = std::move(q);
  path.closed = true;
  if (!stroke_.is_empty()) path.stroke = stroke_;
  painter_.add(std::move(path));
}

void IconCanvas::bezier(float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                        float y3, int segments) const {
  const int n = std::max(segments, 8);
  std::vector<ui::Vec2> q;
  q.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const float u = 1.0f - t;
    // Cubic Bernstein weights, which sum to 1; halfway they are 0.125, 0.375, 0.375 and 0.125.
    const float w0 = u * u * u;
    const float w1 = 3.0f * u * u * t;
    const float w2 = 3.0f * u * t * t;
    const float w3 = t * t * t;
    q.push_back(
        map({w0 * x0 + w1 * x1 + w2 * x2 + w3 * x3, w0 * y0 + w1 * y1 + w2 * y2 + w3 * y3}));
  }
  stroke_path(std::move(q));
}

ui::CornerRadius IconCanvas::corner(float radius) const {
  // Whole units from 0 to 127: radius 1.8 at scale 1.2 is 2.16, so 2. A NaN passes through the
  // clamp and becomes 0 below.
  const float r = std::clamp(std::round(radius * scale_), 0.0f, 127.0f);
  return ui::CornerRadius::same(std::isnan(r) ? 0.0f : r);
}

void IconCanvas::rect_filled(float x0, float y0, float x1, float y1, float radius) const {
  painter_.rect_filled({map({x0, y0}), map({x1, y1})}, corner(radius), fill_);
}

void IconCanvas::rect_stroke(float x0, float y0, float x1, float y1, float radius) const {
  painter_.rect_stroke({map({x0, y0}), map({x1, y1})}, corner(radius), stroke_,
                       ui::StrokeKind::inside);
}

// Centres the stroke on the edge, so lines ending at the same coordinates meet the middle of the
// frame's stroke.
void IconCanvas::rect_stroke_middle(float x0, float y0, float x1, float y1, float radius) const {
  painter_.rect_stroke({map({x0, y0}), map({x1, y1})}, corner(radius), stroke_,
                       ui::StrokeKind::middle);
}

void IconCanvas::dot(float cx, float cy, float r) const {
  // The minimum radius keeps small dots visible at small sizes; circle has no such floor.
  painter_.circle(map({cx, cy}), std::max(r * scale_, 0.75f), fill_, {});
}

void IconCanvas::circle(float cx, float cy, float r) const {
  painter_.circle(map({cx, cy}), r * scale_, ui::Color32::transparent(), stroke_);
}

void paint_icon(Icon icon, const ui::Painter& painter, ui::Rect rect, ui::Color32 colour) {
  const auto canvas = IconCanvas::make(painter, rect, colour);
  if (!canvas) return;
  using Group = bool (*)(Icon, const IconCanvas&);
  constexpr Group groups[] = {paint_navigation_icon, paint_layout_icon, paint_file_icon,
                              paint_edit_icon,       paint_media_icon,  paint_status_icon,
                              paint_tech_icon,       paint_chart_icon,  paint_device_icon,
                              paint_social_icon};
  // The first group to return true ends the search; an icon that none of them takes draws nothing.
  for (Group group : groups)
    if (group(icon, *canvas)) return;
}

}  // namespace ostrel
