#pragma once
// Drawing pieces that several icons share (a page, a folder, a frame, a speaker, the
// badges and slashes laid over them), and the point generators of computed outlines.
// Everything is in design units on the 20-unit grid.

#include <numbers>
#include <span>
#include <vector>

#include "ostrel/primitives/icon.h"

namespace ostrel::icon_parts {

inline constexpr float kPi = std::numbers::pi_v<float>;

// One icon's painter in a group's table; the icon is passed for painters that draw
// two related icons.
struct IconPainter {
  Icon icon;
  void (*paint)(Icon icon, const IconCanvas& c);
};
// Paints `icon` with its painter from `table`; false when the table has none.
bool paint_from(std::span<const IconPainter> table, Icon icon, const IconCanvas& c);

// Points of a circular arc from angle a0 to a1 (n segments, both ends included).
void append_arc(std::vector<ui::Vec2>& out, ui::Vec2 centre, float r, float a0, float a1, int n);
// Points of a cubic Bezier curve (n segments); the start point is left out when
// `skip_first`, so that joined curves do not repeat their shared point.
void append_bezier(std::vector<ui::Vec2>& out, ui::Vec2 p0, ui::Vec2 p1, ui::Vec2 p2, ui::Vec2 p3,
                   int n, bool skip_first);

// An open arrow head whose tip is `tip`, pointing along `angle` (radians).
void arrow_head(const IconCanvas& c, ui::Vec2 tip, float angle, float arm = 3.4f);

void plus(const IconCanvas& c, float cx, float cy, float half);
void minus(const IconCanvas& c, float cx, float cy, float half);
void slash(const IconCanvas& c);  // the diagonal of every "... off" icon
// Eight bars around the centre, from radius r0 out to r1.
void rays(const IconCanvas& c, float r0, float r1);

void magnifier(const IconCanvas& c);  // the search glass
void frame(const IconCanvas& c);      // a rounded window frame, 14 x 12
void page(const IconCanvas& c);       // a page with a folded corner
void folder(const IconCanvas& c);
void clipboard(const IconCanvas& c);
void speaker(const IconCanvas& c);  // the loudspeaker cone of the volume icons
void microphone(const IconCanvas& c);
void eye(const IconCanvas& c);
void shield(const IconCanvas& c);
void bell(const IconCanvas& c);
void padlock_body(const IconCanvas& c);
void repeat_arrows(const IconCanvas& c);
// The three-lobed cloud outline over the baseline b.
std::vector<ui::Vec2> cloud_points(float b);

}  // namespace ostrel::icon_parts
