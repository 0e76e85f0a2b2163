/*
 * Looks up and runs the painter of an icon, and supplies the shared shapes and curve points that
 * the painters build on. The point generators append to a caller's vector, so curves and straight
 * runs can be chained into one outline before it is drawn. The composite shapes draw straight to
 * the canvas at fixed positions, and painters lay their marks over them using matching literals.
 * Nothing is kept between calls; the order of points and of drawing calls carries all the
 * structure.
 */
#include "primitives/icon/motifs.h"

#include <cmath>

namespace ostrel::icon_parts {

// Linear search in table order; the first match wins, so a second row for the same icon would
// never be reached. The canvas is not touched when nothing matches.
bool paint_from(std::span<const IconPainter> table, Icon icon, const IconCanvas& c) {
  for (const IconPainter& p : table) {
    if (p.icon == icon) {
      p.paint(icon, c);
      return true;
    }
  }
  return false;
}

// Appends n + 1 points, so n must be at least 1: with 0 the single pass would divide zero by zero.
// The arc runs the other way when a1 is below a0. With y downward, increasing angles turn
// clockwise.
void append_arc(std::vector<ui::Vec2>& out, ui::Vec2 centre, float r, float a0, float a1, int n) {
  for (int i = 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    // Blending the two ends gives exactly a0 at t = 0 and a1 at t = 1, so arcs meet the
    // neighbouring points without drift in the angle.
    const float theta = t * a1 + (1.0f - t) * a0;
    out.push_back({centre.x + r * std::cos(theta), centre.y + r * std::sin(theta)});
  }
}

// Weights the four control points by the cubic Bernstein terms, which add up to 1; at t = 0.5 they
// are 1/8, 3/8, 3/8 and 1/8. Appends n + 1 points, or n with `skip_first`, and needs n of at least
// 1.
void append_bezier(std::vector<ui::Vec2>& out, ui::Vec2 p0, ui::Vec2 p1, ui::Vec2 p2, ui::Vec2 p3,
                   int n, bool skip_first) {
  for (int i = skip_first ? 1 : 0; i <= n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const float u = 1.0f - t;
    out.push_back(p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) +
                  p3 * (t * t * t));
  }
}

// Both arms run from the tip at 45 degrees to the reverse of `angle`. For tip (12, 10), angle 0
// and arm 3.4 they end near (9.6, 12.4) and (9.6, 7.6). The shaft is left to the caller.
void arrow_head(const IconCanvas& c, ui::Vec2 tip, float angle, float arm) {
  const float back = angle + kPi;
  const float spread = kPi / 4.0f;
  c.polyline({tip + ui::Vec2{std::cos(back - spread), std::sin(back - spread)} * arm, tip,
              tip + ui::Vec2{std::cos(back + spread), std::sin(back + spread)} * arm},
             0.38f);
}

void plus(const IconCanvas& c, float cx, float cy, float half) {
  c.line(cx, cy - half, cx, cy + half, 1.42f);
  c.line(cx - half, cy, cx + half, cy, 1.42f);
}

void minus(const IconCanvas& c, float cx, float cy, float half) {
  c.line(cx - half, cy, cx + half, cy, 1.42f);
}

void slash(const IconCanvas& c) {
  c.line(3.2f, 3.2f, 16.8f, 16.8f, 1.42f);
}

void rays(const IconCanvas& c, float r0, float r1) {
  for (int k = 0; k < 8; ++k) {
    // Steps of 45 degrees starting at the right; (x, y) is the unit direction, scaled by both
    // radii to get the ends of the bar.
    const float a = static_cast<float>(k) * kPi / 4.0f;
    const float x = std::cos(a);
    const float y = std::sin(a);
    c.line(10.0f + r0 * x, 10.0f + r0 * y, 10.0f + r1 * x, 10.0f + r1 * y, 1.42f);
  }
}

void magnifier(const IconCanvas& c) {
  c.circle(8.6f, 8.6f, 5.1f);
  // The handle starts 3.7 from the circle's centre on both axes, a distance of about 5.23, just
  // outside the radius of 5.1.
  c.line(12.3f, 12.3f, 17.0f, 17.0f, 1.42f);
}

void frame(const IconCanvas& c) {
  c.rect_stroke_middle(3.0f, 4.0f, 17.0f, 16.0f, 2.0f);
}

void page(const IconCanvas& c) {
  c.polygon({{5.0f, 2.8f}, {11.6f, 2.8f}, {15.0f, 6.2f}, {15.0f, 17.2f}, {5.0f, 17.2f}}, 1.0f);
  // The crease joins the two ends of the cut corner, (11.6, 2.8) and (15.0, 6.2).
  c.polyline({{11.6f, 2.8f}, {11.6f, 6.2f}, {15.0f, 6.2f}}, 0.38f);
}

void folder(const IconCanvas& c) {
  c.polygon(
      {{3.0f, 4.4f}, {7.6f, 4.4f}, {9.2f, 6.4f}, {17.0f, 6.4f}, {17.0f, 15.6f}, {3.0f, 15.6f}},
      0.9f);
}

void clipboard(const IconCanvas& c) {
  // The board is open at the top from x 7.4 to 12.6, exactly the width of the clip that fills it.
  c.polyline(
      {{7.4f, 4.2f}, {4.4f, 4.2f}, {4.4f, 17.2f}, {15.6f, 17.2f}, {15.6f, 4.2f}, {12.6f, 4.2f}},
      1.6f);
  c.rect_stroke_middle(7.4f, 2.8f, 12.6f, 5.6f, 1.0f);
}

void speaker(const IconCanvas& c) {
  c.polygon(
      {{3.0f, 7.6f}, {6.0f, 7.6f}, {10.0f, 4.2f}, {10.0f, 15.8f}, {6.0f, 12.4f}, {3.0f, 12.4f}},
      0.45f);
}

void microphone(const IconCanvas& c) {
  c.rect_stroke_middle(7.2f, 2.8f, 12.8f, 11.4f, 2.8f);
  // The lower half circle; its bottom, 9.0 + 5.0 = 14.0, is where the stand begins.
  c.arc(10.0f, 9.0f, 5.0f, 0.0f, kPi, 12);
  c.line(10.0f, 14.0f, 10.0f, 17.0f, 1.42f);
  c.line(7.2f, 17.0f, 12.8f, 17.0f, 1.42f);
}

void eye(const IconCanvas& c) {
  std::vector<ui::Vec2> p;
  append_bezier(p, {2.8f, 10.0f}, {5.4f, 4.8f}, {14.6f, 4.8f}, {17.2f, 10.0f}, 10, false);
  // The lower lid skips its start, the right corner already added. The two lids give 11 + 10
  // points, and 20 remain after the repeated left corner is removed.
  append_bezier(p, {17.2f, 10.0f}, {14.6f, 15.2f}, {5.4f, 15.2f}, {2.8f, 10.0f}, 10, true);
  p.pop_back();  // the start again
  c.polygon(p, 0.45f);
  c.circle(10.0f, 10.0f, 2.6f);
}

void shield(const IconCanvas& c) {
  // The list already holds (16.0, 5.0), so both curves skip their first point. The polygon's
  // closing edge, from (4.0, 5.0) to the top, forms the left shoulder.
  std::vector<ui::Vec2> p{{10.0f, 2.8f}, {16.0f, 5.0f}};
  append_bezier(p, {16.0f, 5.0f}, {16.0f, 12.2f}, {13.6f, 15.4f}, {10.0f, 17.2f}, 10, true);
  append_bezier(p, {10.0f, 17.2f}, {6.4f, 15.4f}, {4.0f, 12.2f}, {4.0f, 5.0f}, 10, true);
  c.polygon(p, 0.8f);
}

void bell(const IconCanvas& c) {
  std::vector<ui::Vec2> p{{3.6f, 14.2f}, {5.4f, 11.8f}, {5.4f, 8.4f}};
  // The dome runs over the top from (5.4, 8.4) to (14.6, 8.4), between the flared sides.
  append_arc(p, {10.0f, 8.4f}, 4.6f, kPi, 2.0f * kPi, 12);
  p.push_back({14.6f, 11.8f});
  p.push_back({16.4f, 14.2f});
  c.polygon(p, 0.9f);
  c.arc(10.0f, 15.1f, 1.8f, 0.25f, kPi - 0.25f, 8);
}

void padlock_body(const IconCanvas& c) {
  c.rect_stroke_middle(4.4f, 9.0f, 15.6f, 17.0f, 2.0f);
  c.dot(10.0f, 13.0f, 1.05f);
}

void repeat_arrows(const IconCanvas& c) {
  c.polyline({{3.6f, 10.4f}, {3.6f, 6.2f}, {16.2f, 6.2f}}, 2.0f);
  arrow_head(c, {16.2f, 6.2f}, 0.0f, 3.2f);
  c.polyline({{16.4f, 9.6f}, {16.4f, 13.8f}, {3.8f, 13.8f}}, 2.0f);
  // The lower path is drawn from right to left, so its head points along pi.
  arrow_head(c, {3.8f, 13.8f}, kPi, 3.2f);
}

std::vector<ui::Vec2> cloud_points(float b) {
  std::vector<ui::Vec2> p;
  // 12 + 14 + 11 points from the three loops.
  p.reserve(37);
  for (int i = 0; i <= 11; ++i) {
    // The angle limits are fitted so that each lobe ends where the next begins; the first two meet
    // near (6.04, b - 3.19). Changing a radius or centre means working these angles out again.
    // Later loops start at 1 to avoid repeating the shared point.
    const float a = kPi / 2.0f + (static_cast<float>(i) / 11.0f) * 3.2170033f;
    p.push_back({5.8f + 3.2f * std::cos(a), b + 3.2f * std::sin(a)});
  }
  for (int k = 1; k <= 14; ++k) {
    const float a = 3.2795f + (static_cast<float>(k) / 14.0f) * 3.0036855f;
    p.push_back({10.3f + 4.3f * std::cos(a), b - 2.6f + 4.3f * std::sin(a)});
  }
  for (int l = 1; l <= 11; ++l) {
    const float a = -1.5363f + (static_cast<float>(l) / 11.0f) * 3.1070962f;
    p.push_back({14.5f + 2.9f * std::cos(a), b + 0.3f + 2.9f * std::sin(a)});
  }
  // The first and last points both lie at y = b + 3.2, so closing the outline gives a flat bottom.
  return p;
}

}  // namespace ostrel::icon_parts
