/*
 * Draws icons for moving around an interface: chevrons, arrows, grips, window sizing and signing
 * in or out. A request goes from paint_navigation_icon through paint_from to one painter, which
 * draws fixed strokes and keeps nothing. Opposite directions are separate painters with mirrored
 * literals, x becoming 20 - x or y becoming 20 - y, so a change to one of a pair has to be carried
 * over to its partner by hand. Some arrows use the shared arrow_head, while others spell out their
 * own heads to get different sizes.
 */
#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

namespace {

void paint_home(Icon, const IconCanvas& c) {
  c.polyline({{3.0f, 9.2f}, {10.0f, 3.0f}, {17.0f, 9.2f}}, 0.38f);
  // Walls and doorway are one open line, from the left eave round the door to the right eave. It
  // stops at y 8.0, just under the roof, which is a separate stroke reaching 2 units further out
  // on both sides.
  c.polyline({{5.0f, 8.0f},
              {5.0f, 16.8f},
              {8.6f, 16.8f},
              {8.6f, 12.0f},
              {11.4f, 12.0f},
              {11.4f, 16.8f},
              {15.0f, 16.8f},
              {15.0f, 8.0f}},
             0.38f);
}

void paint_search(Icon, const IconCanvas& c) {
  magnifier(c);
}

void paint_chevron_left(Icon, const IconCanvas& c) {
  // The arms run at 45 degrees, 5 units along each axis.
  c.polyline({{12.5f, 5.0f}, {7.5f, 10.0f}, {12.5f, 15.0f}}, 0.38f);
}

void paint_chevron_right(Icon, const IconCanvas& c) {
  c.polyline({{7.5f, 5.0f}, {12.5f, 10.0f}, {7.5f, 15.0f}}, 0.38f);
}

void paint_chevron_up(Icon, const IconCanvas& c) {
  // Up spans y 7.2 to 12.2 and down spans 7.8 to 12.8, so the two mirror each other about y 10
  // without being centred on it.
  c.polyline({{5.0f, 12.2f}, {10.0f, 7.2f}, {15.0f, 12.2f}}, 0.38f);
}

void paint_chevron_down(Icon, const IconCanvas& c) {
  c.polyline({{5.0f, 7.8f}, {10.0f, 12.8f}, {15.0f, 7.8f}}, 0.38f);
}

void paint_chevrons_left(Icon, const IconCanvas& c) {
  // Smaller arms than the single chevron, 4.5 along each axis; the second is the first shifted by
  // 5.0.
  c.polyline({{10.0f, 5.5f}, {5.5f, 10.0f}, {10.0f, 14.5f}}, 0.38f);
  c.polyline({{15.0f, 5.5f}, {10.5f, 10.0f}, {15.0f, 14.5f}}, 0.38f);
}

void paint_chevrons_right(Icon, const IconCanvas& c) {
  c.polyline({{5.0f, 5.5f}, {9.5f, 10.0f}, {5.0f, 14.5f}}, 0.38f);
  c.polyline({{10.0f, 5.5f}, {14.5f, 10.0f}, {10.0f, 14.5f}}, 0.38f);
}

void paint_chevrons_up_down(Icon, const IconCanvas& c) {
  c.polyline({{6.0f, 7.6f}, {10.0f, 3.6f}, {14.0f, 7.6f}}, 0.38f);
  c.polyline({{6.0f, 12.4f}, {10.0f, 16.4f}, {14.0f, 12.4f}}, 0.38f);
}

void paint_arrow_left(Icon, const IconCanvas& c) {
  c.line(16.0f, 10.0f, 4.4f, 10.0f, 1.42f);
  // The head is written out because its arms reach 5.2 along each axis, against about 2.4 for
  // arrow_head at its default arm. Its middle point is the shaft's end.
  c.polyline({{9.6f, 4.8f}, {4.4f, 10.0f}, {9.6f, 15.2f}}, 0.38f);
}

void paint_arrow_right(Icon, const IconCanvas& c) {
  c.line(4.0f, 10.0f, 15.6f, 10.0f, 1.42f);
  c.polyline({{10.4f, 4.8f}, {15.6f, 10.0f}, {10.4f, 15.2f}}, 0.38f);
}

void paint_arrow_up(Icon, const IconCanvas& c) {
  c.line(10.0f, 16.0f, 10.0f, 4.4f, 1.42f);
  // The same head as the sideways arrows, turned to point up.
  c.polyline({{4.8f, 9.6f}, {10.0f, 4.4f}, {15.2f, 9.6f}}, 0.38f);
}

void paint_arrow_down(Icon, const IconCanvas& c) {
  c.line(10.0f, 4.0f, 10.0f, 15.6f, 1.42f);
  c.polyline({{4.8f, 10.4f}, {10.0f, 15.6f}, {15.2f, 10.4f}}, 0.38f);
}

void paint_arrow_up_right(Icon, const IconCanvas& c) {
  // The shaft stops at (14.6, 5.4), 0.4 short of the head's corner on both axes.
  c.line(5.0f, 15.0f, 14.6f, 5.4f, 1.42f);
  c.polyline({{6.8f, 5.0f}, {15.0f, 5.0f}, {15.0f, 13.2f}}, 0.38f);
}

void paint_arrow_down_left(Icon, const IconCanvas& c) {
  c.line(15.0f, 5.0f, 5.4f, 14.6f, 1.42f);
  // The up-right head turned half round: (6.8, 5.0) becomes (13.2, 15.0), and the corner moves to
  // (5.0, 15.0).
  c.polyline({{5.0f, 6.8f}, {5.0f, 15.0f}, {13.2f, 15.0f}}, 0.38f);
}

void paint_corner_down_right(Icon, const IconCanvas& c) {
  c.polyline({{5.0f, 3.6f}, {5.0f, 12.6f}, {15.6f, 12.6f}}, 3.0f);
  // The path's last run goes right, so the head points along angle 0 from the same end point.
  arrow_head(c, {15.6f, 12.6f}, 0.0f);
}

// The down-right corner turned half round the centre: (5.0, 3.6) becomes (15.0, 16.4), and the
// head turns from 0 to pi.
void paint_corner_up_left(Icon, const IconCanvas& c) {
  c.polyline({{15.0f, 16.4f}, {15.0f, 7.4f}, {4.4f, 7.4f}}, 3.0f);
  arrow_head(c, {4.4f, 7.4f}, kPi);
}

void paint_external_link(Icon, const IconCanvas& c) {
  // The box is open at the upper right, and the arrow leaves through that gap. Its tip at (16.4,
  // 3.6) lies beyond where the box's corner would be, (15.8, 4.2).
  c.polyline({{9.0f, 4.2f}, {4.2f, 4.2f}, {4.2f, 15.8f}, {15.8f, 15.8f}, {15.8f, 11.0f}}, 1.8f);
  c.line(9.4f, 10.6f, 16.4f, 3.6f, 1.42f);
  c.polyline({{11.6f, 3.6f}, {16.4f, 3.6f}, {16.4f, 8.4f}}, 0.38f);
}

void paint_more_horizontal(Icon, const IconCanvas& c) {
  c.dot(5.0f, 10.0f, 1.25f);
  c.dot(10.0f, 10.0f, 1.25f);
  c.dot(15.0f, 10.0f, 1.25f);
}

void paint_more_vertical(Icon, const IconCanvas& c) {
  c.dot(10.0f, 5.0f, 1.25f);
  c.dot(10.0f, 10.0f, 1.25f);
  c.dot(10.0f, 15.0f, 1.25f);
}

void paint_move(Icon, const IconCanvas& c) {
  c.line(10.0f, 3.2f, 10.0f, 16.8f, 1.42f);
  c.line(3.2f, 10.0f, 16.8f, 10.0f, 1.42f);
  // Each tip repeats an end of the cross, and each angle points away from the centre. The arm of
  // 2.8 is shorter than the default 3.4.
  arrow_head(c, {10.0f, 3.2f}, -kPi / 2.0f, 2.8f);
  arrow_head(c, {10.0f, 16.8f}, kPi / 2.0f, 2.8f);
  arrow_head(c, {3.2f, 10.0f}, kPi, 2.8f);
  arrow_head(c, {16.8f, 10.0f}, 0.0f, 2.8f);
}

void paint_grip_vertical(Icon, const IconCanvas& c) {
  // Two columns of three dots; paint_grip_horizontal swaps the axes to get two rows of three.
  for (const float y : {5.0f, 10.0f, 15.0f}) {
    c.dot(7.6f, y, 1.05f);
    c.dot(12.4f, y, 1.05f);
  }
}

void paint_grip_horizontal(Icon, const IconCanvas& c) {
  for (const float x : {5.0f, 10.0f, 15.0f}) {
    c.dot(x, 7.6f, 1.05f);
    c.dot(x, 12.4f, 1.05f);
  }
}

void paint_expand(Icon, const IconCanvas& c) {
  // The heads sit at the outer ends, near the grid's corners. The shaft stops 0.2 short of the
  // head's corner on both axes.
  c.line(11.4f, 8.6f, 16.2f, 3.8f, 1.42f);
  c.polyline({{12.0f, 3.6f}, {16.4f, 3.6f}, {16.4f, 8.0f}}, 0.38f);
  c.line(8.6f, 11.4f, 3.8f, 16.2f, 1.42f);
  c.polyline({{3.6f, 12.0f}, {3.6f, 16.4f}, {8.0f, 16.4f}}, 0.38f);
}

void paint_collapse(Icon, const IconCanvas& c) {
  c.line(16.4f, 3.6f, 11.8f, 8.2f, 1.42f);
  // Here the heads sit at the inner ends, at (11.6, 8.4) and (8.4, 11.6), so the arrows point to
  // the centre. That is what sets this icon apart from paint_expand.
  c.polyline({{11.6f, 4.2f}, {11.6f, 8.4f}, {15.8f, 8.4f}}, 0.38f);
  c.line(3.6f, 16.4f, 8.2f, 11.8f, 1.42f);
  c.polyline({{4.2f, 11.6f}, {8.4f, 11.6f}, {8.4f, 15.8f}}, 0.38f);
}

void paint_fullscreen(Icon, const IconCanvas& c) {
  // Four corner brackets with arms of 4.0, leaving 4.8 open in the middle of each side.
  c.polyline({{3.6f, 7.6f}, {3.6f, 3.6f}, {7.6f, 3.6f}}, 0.9f);
  c.polyline({{12.4f, 3.6f}, {16.4f, 3.6f}, {16.4f, 7.6f}}, 0.9f);
  c.polyline({{16.4f, 12.4f}, {16.4f, 16.4f}, {12.4f, 16.4f}}, 0.9f);
  c.polyline({{7.6f, 16.4f}, {3.6f, 16.4f}, {3.6f, 12.4f}}, 0.9f);
}

void paint_restore(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(3.6f, 7.0f, 13.0f, 16.4f, 1.6f);
  // The rear window has the front one's size, 9.4 square, shifted by 3.4 right and up. Its line
  // starts on the front window's top edge and ends on its right edge, so the covered part is left
  // out.
  c.polyline({{7.0f, 7.0f}, {7.0f, 3.6f}, {16.4f, 3.6f}, {16.4f, 13.0f}, {13.0f, 13.0f}}, 1.6f);
}

void paint_log_in(Icon, const IconCanvas& c) {
  c.polyline({{11.6f, 3.6f}, {16.0f, 3.6f}, {16.0f, 16.4f}, {11.6f, 16.4f}}, 1.6f);
  // The arrow enters through the bracket's open left side and stops at x 12.0, before the wall at
  // 16.0.
  c.line(3.6f, 10.0f, 12.0f, 10.0f, 1.42f);
  arrow_head(c, {12.0f, 10.0f}, 0.0f);
}

void paint_log_out(Icon, const IconCanvas& c) {
  // The bracket is mirrored to the left, yet the arrow still points right, so it now leaves
  // through the open side.
  c.polyline({{8.4f, 3.6f}, {4.0f, 3.6f}, {4.0f, 16.4f}, {8.4f, 16.4f}}, 1.6f);
  c.line(8.0f, 10.0f, 16.4f, 10.0f, 1.42f);
  arrow_head(c, {16.4f, 10.0f}, 0.0f);
}

void paint_compass(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 7.2f);
  // The needle's tips lie at the upper right and lower left; opposite corners are mirrored through
  // the centre, as with (11.3, 11.3) and (8.7, 8.7).
  c.polygon({{13.4f, 6.6f}, {11.3f, 11.3f}, {6.6f, 13.4f}, {8.7f, 8.7f}}, 0.45f);
}

}  // namespace

// False means that the icon is not in this group and nothing was drawn. The table is a
// compile-time constant, so a call costs one search and one painter.
bool paint_navigation_icon(Icon icon, const IconCanvas& c) {
  static constexpr IconPainter kPainters[] = {
      {Icon::Home, paint_home},
      {Icon::Search, paint_search},
      {Icon::ChevronLeft, paint_chevron_left},
      {Icon::ChevronRight, paint_chevron_right},
      {Icon::ChevronUp, paint_chevron_up},
      {Icon::ChevronDown, paint_chevron_down},
      {Icon::ChevronsLeft, paint_chevrons_left},
      {Icon::ChevronsRight, paint_chevrons_right},
      {Icon::ChevronsUpDown, paint_chevrons_up_down},
      {Icon::ArrowLeft, paint_arrow_left},
      {Icon::ArrowRight, paint_arrow_right},
      {Icon::ArrowUp, paint_arrow_up},
      {Icon::ArrowDown, paint_arrow_down},
      {Icon::ArrowUpRight, paint_arrow_up_right},
      {Icon::ArrowDownLeft, paint_arrow_down_left},
      {Icon::CornerDownRight, paint_corner_down_right},
      {Icon::CornerUpLeft, paint_corner_up_left},
      {Icon::ExternalLink, paint_external_link},
      {Icon::MoreHorizontal, paint_more_horizontal},
      {Icon::MoreVertical, paint_more_vertical},
      {Icon::Move, paint_move},
      {Icon::GripVertical, paint_grip_vertical},
      {Icon::GripHorizontal, paint_grip_horizontal},
      {Icon::Expand, paint_expand},
      {Icon::Collapse, paint_collapse},
      {Icon::Fullscreen, paint_fullscreen},
      {Icon::Restore, paint_restore},
      {Icon::LogIn, paint_log_in},
      {Icon::LogOut, paint_log_out},
      {Icon::Compass, paint_compass},
  };
  return paint_from(kPainters, icon, c);
}

}  // namespace ostrel
