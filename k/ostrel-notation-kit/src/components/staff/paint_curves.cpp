/*
 * Draws ties and slurs as shallow quadratic curves between pairs of placed notes. paint_ties and
 * paint_slurs fetch both notes through linked_note, choose the colour, side and end points, and
 * pass them to paint_link, which splits a link between two systems into two curves. paint_curve
 * then samples and strokes each curve, unless it lies outside the clip.
 */
#include "ostrel/notation/staff/paint_curves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/invariant.h"

namespace ostrel::notation {

const engrave::PlacedNote& linked_note(const engrave::NotationPlacement& placement,
                                       std::uint64_t index) {
  // An index equal to the note count is already out of range: with 5 notes the last valid one is
  // 4.
  if (index >= placement.notes.size()) {
    char what[96];
    std::snprintf(what, sizeof what, "staff layout: a tie or slur names note %llu of %zu",
                  static_cast<unsigned long long>(index), placement.notes.size());
    base::fail_invariant(what);
  }
  return placement.notes[index];
}

void paint_curve(const ui::Painter& painter, ui::Vec2 p0, ui::Vec2 p1, float depth,
                 ui::Color32 color, float direction) {
  // Negating the comparison rejects a NaN distance along with curves narrower than 1.
  if (!(std::abs(p1.x - p0.x) >= 1)) return;
  // The curve bends half as far as its control point. A depth of 10 moves the control point by 11
  // and the middle of the curve by 5.5, downwards when direction is 1.
  const ui::Vec2 c{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2 + 1.1f * depth * direction};
  const ui::Rect clip = painter.clip_rect();
  const float left = std::min({p0.x, c.x, p1.x}), right = std::max({p0.x, c.x, p1.x});
  const float top = std::min({p0.y, c.y, p1.y}), bottom = std::max({p0.y, c.y, p1.y});
  // The curve stays within the triangle of its three points, so testing the box around them is
  // enough.
  if (right < clip.min.x || left > clip.max.x || bottom < clip.min.y || top > clip.max.y) return;
  std::vector<ui::Vec2> points;
  points.reserve(13);
  for (int i = 0; i <= 12; ++i) {
    const float t = static_cast<float>(i) / 12;
    const float a = (1 - t) * (1 - t), b = 2 * (1 - t) * t, d = t * t;
    points.push_back({a * p0.x + b * c.x + d * p1.x, a * p0.y + b * c.y + d * p1.y});
  }
  painter.polyline(std::move(points), ui::Stroke{1.2f, color});
}

namespace {

// One curve, or two when the ends lie in different systems.
void paint_link(const ui::Painter& painter, const engrave::PlacedNote& a,
                const engrave::PlacedNote& b, ui::Vec2 start, ui::Vec2 end, float depth,
                ui::Color32 color, float da, float db) {
  if (a.system_index != b.system_index) {
    // Each part keeps the height of its own note's end and stops 6 inside the staff's edge.
    paint_curve(painter, start, {a.system_right_x - 6, start.y}, depth, color, da);
    paint_curve(painter, {b.staff_lines_left_x + 6, end.y}, end, depth, color, db);
  } else {
    paint_curve(painter, start, end, depth, color, da);
  }
}

}  // namespace

void paint_ties(const ui::Painter& painter, const engrave::NotationPlacement& placement,
                bool cursor_shown, std::uint64_t cursor_span, float s, ui::Color32 ink,
                ui::Color32 faded) {
  for (const auto& [first, second] : placement.ties) {
    const engrave::PlacedNote& a = linked_note(placement, first);
    const engrave::PlacedNote& b = linked_note(placement, second);
    const ui::Color32 color = cursor_shown && a.span_index == cursor_span ? ink : faded;
    const float da = a.stem_up ? 1.0f : -1.0f;
    // On one staff both ends follow the first note's stem, below the heads when it points up.
    // Across staves the second end follows its own stem.
    const float db = a.staff == b.staff ? da : (b.stem_up ? 1.0f : -1.0f);
    paint_link(painter, a, b, {a.head_x + 0.9f * s, a.head_y + 0.55f * s * da},
               {b.head_x - 0.9f * s, b.head_y + 0.55f * s * db}, s, color, da, db);
  }
}

void paint_slurs(const ui::Painter& painter, const engrave::NotationPlacement& placement,
                 bool cursor_shown, std::uint64_t cursor_span, float s, ui::Color32 ink,
                 ui::Color32 faded) {
  for (const auto& [first, second] : placement.slurs) {
    const engrave::PlacedNote& a = linked_note(placement, first);
    const engrave::PlacedNote& b = linked_note(placement, second);
    const ui::Color32 color = cursor_shown && a.span_index == cursor_span ? ink : faded;
    // Unlike a tie, a slur takes the side of both ends from the first note, even across staves.
    const float v = a.stem_up ? 1.0f : -1.0f;
    const float w = 0.7f * s;
    paint_link(painter, a, b, {a.head_x + w, a.head_y + w * v}, {b.head_x - w, b.head_y + w * v},
               0.55f * s, color, v, v);
  }
}

}  // namespace ostrel::notation
