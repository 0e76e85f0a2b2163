/*
 * Draws icons for editing, layout of text and panels, and colour tools on the 20-unit grid. Icons
 * that come in families share a helper: undo and redo are one arrow mirrored, both copy icons use
 * the same two squares, the panel icons the same divided frame, and the alignments the same four
 * lines. Curved outlines are collected as points first and then drawn as one path, so their pieces
 * must meet exactly. paint_edit_icon picks the painter from a table through paint_from.
 */
#include <cmath>

#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

namespace {

// The curved arrow of Undo (mirrored for Redo): out along the top, round the turn and
// back along the bottom.
void turn_arrow(const IconCanvas& c, bool mirrored) {
  // Mirrors about the grid's middle at x 10, so 4.2 becomes 15.8.
  auto x = [mirrored](float v) { return mirrored ? 20.0f - v : v; };
  std::vector<ui::Vec2> p{{x(4.2f), 7.8f}, {x(12.0f), 7.8f}};
  const float a0 = -kPi / 2.0f;
  const float a1 = kPi / 2.0f;
  std::vector<ui::Vec2> turn;
  // The half circle's top and bottom, 11.6 - 3.8 = 7.8 and 11.6 + 3.8 = 15.4, match the two
  // straight runs.
  append_arc(turn, {12.0f, 11.6f}, 3.8f, a0, a1, 12);
  // The arc is built unmirrored and flipped point by point, so redo keeps the same order of points
  // and needs no angles of its own.
  for (ui::Vec2 q : turn) p.push_back({x(q.x), q.y});
  p.push_back({x(8.4f), 15.4f});
  c.polyline(p, 0.38f);
  // The head sits on the path's first point and faces outwards, left for undo and right for redo.
  arrow_head(c, {x(4.2f), 7.8f}, mirrored ? 0.0f : kPi);
}

void squares(const IconCanvas& c) {
  c.rect_stroke_middle(7.0f, 7.0f, 16.6f, 16.6f, 1.8f);
  // The rear square starts and ends on the front one's edges, at 7.0, 13.0 and 13.0, 7.0. Its
  // covered corner must be left out, because the front square is an outline and would not hide it.
  c.polyline({{7.0f, 13.0f}, {3.4f, 13.0f}, {3.4f, 3.4f}, {13.0f, 3.4f}, {13.0f, 7.0f}}, 1.8f);
}

void panel_strip(const IconCanvas& c) {
  frame(c);
  c.line(7.6f, 4.0f, 7.6f, 16.0f, 1.42f);
}

// The first and third lines always span 3.6 to 16.4; the callers place the other two. All three
// alignments pass a length of 8, so only the position differs.
void text_lines(const IconCanvas& c, float short_from, float short_to) {
  c.line(3.6f, 5.0f, 16.4f, 5.0f, 1.42f);
  c.line(short_from, 8.4f, short_to, 8.4f, 1.42f);
  c.line(3.6f, 11.6f, 16.4f, 11.6f, 1.42f);
  c.line(short_from, 15.0f, short_to, 15.0f, 1.42f);
}

void paint_plus(Icon, const IconCanvas& c) {
  c.line(10.0f, 4.0f, 10.0f, 16.0f, 1.42f);
  c.line(4.0f, 10.0f, 16.0f, 10.0f, 1.42f);
}

void paint_minus(Icon, const IconCanvas& c) {
  c.line(4.0f, 10.0f, 16.0f, 10.0f, 1.42f);
}

void paint_close(Icon, const IconCanvas& c) {
  c.line(5.0f, 5.0f, 15.0f, 15.0f, 1.42f);
  c.line(15.0f, 5.0f, 5.0f, 15.0f, 1.42f);
}

void paint_undo(Icon, const IconCanvas& c) {
  turn_arrow(c, false);
}

void paint_redo(Icon, const IconCanvas& c) {
  turn_arrow(c, true);
}

void paint_copy(Icon, const IconCanvas& c) {
  squares(c);
}

void paint_copy_plus(Icon, const IconCanvas& c) {
  squares(c);
  // 11.8 is the middle of the front square, halfway between 7.0 and 16.6.
  plus(c, 11.8f, 11.8f, 2.1f);
}

void paint_trash(Icon, const IconCanvas& c) {
  c.line(3.4f, 5.4f, 16.6f, 5.4f, 1.42f);
  c.polyline({{7.6f, 5.4f}, {7.6f, 3.2f}, {12.4f, 3.2f}, {12.4f, 5.4f}}, 0.6f);
  // The sides begin on the lid's line at y 5.4 and lean inwards, by 0.9 each, towards the bottom.
  c.polyline({{4.9f, 5.4f}, {5.8f, 16.8f}, {14.2f, 16.8f}, {15.1f, 5.4f}}, 1.2f);
  c.line(8.4f, 8.8f, 8.4f, 13.6f, 1.42f);
  c.line(11.6f, 8.8f, 11.6f, 13.6f, 1.42f);
}

void paint_pencil(Icon, const IconCanvas& c) {
  c.polygon({{3.4f, 16.6f}, {4.3f, 12.9f}, {13.0f, 4.2f}, {15.8f, 7.0f}, {7.1f, 15.7f}}, 0.45f);
  // Both ends lie on the shaft's long edges, where x + y is 17.2 on one side and 22.8 on the
  // other, so the band crosses the full width.
  c.line(11.2f, 6.0f, 14.0f, 8.8f, 1.42f);
}

void paint_scissors(Icon, const IconCanvas& c) {
  c.circle(5.6f, 5.6f, 2.4f);
  c.circle(5.6f, 14.4f, 2.4f);
  // The blades start about on the rims of the rings, 2.4 from their centres, and cross at y 10.
  c.line(7.6f, 7.0f, 16.6f, 15.4f, 1.42f);
  c.line(7.6f, 13.0f, 16.6f, 4.6f, 1.42f);
}

void paint_eraser(Icon, const IconCanvas& c) {
  c.polygon({{3.6f, 12.6f}, {10.6f, 5.6f}, {15.6f, 10.6f}, {10.2f, 16.0f}, {7.0f, 16.0f}}, 0.6f);
  // Runs between the two long edges, at x + y of 16.2 and 26.2, so it divides the body without
  // sticking out.
  c.line(6.8f, 9.4f, 11.8f, 14.4f, 1.42f);
  c.line(11.2f, 16.8f, 16.6f, 16.8f, 1.42f);
}

void paint_wand(Icon, const IconCanvas& c) {
  c.line(3.6f, 16.4f, 12.4f, 7.6f, 1.42f);
  plus(c, 14.8f, 4.6f, 1.8f);
  plus(c, 6.6f, 5.0f, 1.2f);
  c.dot(15.6f, 11.2f, 0.85f);
}

void paint_dice(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(3.4f, 3.4f, 16.6f, 16.6f, 2.4f);
  c.dot(6.8f, 6.8f, 1.05f);
  c.dot(13.2f, 6.8f, 1.05f);
  c.dot(10.0f, 10.0f, 1.05f);
  c.dot(6.8f, 13.2f, 1.05f);
  c.dot(13.2f, 13.2f, 1.05f);
}

void paint_split(Icon, const IconCanvas& c) {
  c.polyline({{8.0f, 4.0f}, {3.0f, 4.0f}, {3.0f, 16.0f}, {8.0f, 16.0f}}, 2.0f);
  c.polyline({{12.0f, 4.0f}, {17.0f, 4.0f}, {17.0f, 16.0f}, {12.0f, 16.0f}}, 2.0f);
  // Three short dashes mark the cut between the two brackets, which open towards it.
  c.line(10.0f, 3.0f, 10.0f, 5.0f, 1.42f);
  c.line(10.0f, 9.0f, 10.0f, 11.0f, 1.42f);
  c.line(10.0f, 15.0f, 10.0f, 17.0f, 1.42f);
}

void paint_merge(Icon, const IconCanvas& c) {
  frame(c);
  c.line(10.0f, 4.0f, 10.0f, 16.0f, 1.42f);
  // The two chevrons mirror each other about the divider at x 10 and point at it.
  c.polyline({{5.4f, 7.6f}, {7.8f, 10.0f}, {5.4f, 12.4f}}, 0.38f);
  c.polyline({{14.6f, 7.6f}, {12.2f, 10.0f}, {14.6f, 12.4f}}, 0.38f);
}

void paint_panel_add(Icon, const IconCanvas& c) {
  panel_strip(c);
  plus(c, 12.3f, 10.0f, 2.2f);
}

void paint_panel_remove(Icon, const IconCanvas& c) {
  panel_strip(c);
  minus(c, 12.3f, 10.0f, 2.2f);
}

void paint_filter(Icon, const IconCanvas& c) {
  c.polygon(
      {{3.0f, 4.0f}, {17.0f, 4.0f}, {11.6f, 10.6f}, {11.6f, 16.0f}, {8.4f, 14.4f}, {8.4f, 10.6f}},
      0.6f);
}

void paint_arrows_up_down(Icon, const IconCanvas& c) {
  c.line(6.6f, 16.4f, 6.6f, 4.0f, 1.42f);
  // Each head is placed on its shaft's end, with -pi/2 facing up because y grows downwards.
  arrow_head(c, {6.6f, 4.0f}, -kPi / 2.0f, 3.2f);
  c.line(13.4f, 3.6f, 13.4f, 16.0f, 1.42f);
  arrow_head(c, {13.4f, 16.0f}, kPi / 2.0f, 3.2f);
}

void paint_refresh(Icon, const IconCanvas& c) {
  const float start = -kPi / 2.0f + 0.55f;
  // One radian short of a full turn, which leaves a gap of about 57 degrees for the arrow head.
  const float end = start + 2.0f * kPi - 1.0f;
  c.arc(10.0f, 10.0f, 6.4f, start, end, 20);
  // Repeats the arc's own formula for its last point, so centre and radius here must change with
  // the arc call above.
  const ui::Vec2 tip{10.0f + 6.4f * std::cos(end), 10.0f + 6.4f * std::sin(end)};
  // The direction of travel at the end of the arc is end + pi/2; the extra 0.25 turns the head
  // slightly inwards, along the curve.
  arrow_head(c, tip, end + kPi / 2.0f + 0.25f, 3.0f);
}

void paint_align_left(Icon, const IconCanvas& c) {
  text_lines(c, 3.6f, 11.6f);
}

void paint_align_center(Icon, const IconCanvas& c) {
  text_lines(c, 6.0f, 14.0f);
}

void paint_align_right(Icon, const IconCanvas& c) {
  text_lines(c, 8.4f, 16.4f);
}

void paint_text(Icon, const IconCanvas& c) {
  c.polyline({{4.4f, 6.2f}, {4.4f, 4.0f}, {15.6f, 4.0f}, {15.6f, 6.2f}}, 0.38f);
  c.line(10.0f, 4.0f, 10.0f, 16.0f, 1.42f);
  c.line(7.6f, 16.0f, 12.4f, 16.0f, 1.42f);
}

void paint_palette(Icon, const IconCanvas& c) {
  const ui::Vec2 centre{10.0f, 10.0f};
  const float start = 0.5f;
  // Leaves 1.25 radians open, about 72 degrees, for the thumb notch.
  const float end = start + 2.0f * kPi - 1.25f;
  std::vector<ui::Vec2> p;
  append_arc(p, centre, 7.2f, start, end, 18);
  // The arc's two ends are copied as values, since appending to p may move its storage.
  const ui::Vec2 a = p.back();
  const ui::Vec2 b = p.front();
  // Closes the gap from the arc's end back to its start. The control points lie at 0.35 of the
  // radius, about 2.5 from the centre, which pulls the curve inwards.
  append_bezier(p, a, centre + (a - centre) * 0.35f, centre + (b - centre) * 0.35f, b, 8, true);
  // The curve ends on the arc's first point, and the closed polygon must not hold that point
  // twice.
  p.pop_back();
  c.polygon(p, 0.6f);
  c.dot(6.4f, 8.6f, 1.05f);
  c.dot(8.8f, 5.6f, 1.05f);
  c.dot(12.6f, 5.8f, 1.05f);
  c.dot(7.4f, 12.8f, 1.05f);
}

void paint_droplet(Icon, const IconCanvas& c) {
  // Angle at the circle's centre between the tip and the points where lines from the tip touch the
  // circle: acos(radius / distance), with 12.2 - 3.0 = 9.2, is about 59 degrees. Starting and
  // ending the arc there lets the straight sides run smoothly into it.
  const float reach = std::acos(4.8f / 9.2f);
  std::vector<ui::Vec2> p{{10.0f, 3.0f}};
  append_arc(p, {10.0f, 12.2f}, 4.8f, -kPi / 2.0f + reach, 1.5f * kPi - reach, 16);
  c.polygon(p, 0.6f);
}

}  // namespace

// A new icon of this group needs both a painter above and a row here; without the row it falls
// through to the later groups.
bool paint_edit_icon(Icon icon, const IconCanvas& c) {
  static constexpr IconPainter kPainters[] = {
      {Icon::Plus, paint_plus},
      {Icon::Minus, paint_minus},
      {Icon::Close, paint_close},
      {Icon::Undo, paint_undo},
      {Icon::Redo, paint_redo},
      {Icon::Copy, paint_copy},
      {Icon::CopyPlus, paint_copy_plus},
      {Icon::Trash, paint_trash},
      {Icon::Pencil, paint_pencil},
      {Icon::Scissors, paint_scissors},
      {Icon::Eraser, paint_eraser},
      {Icon::Wand, paint_wand},
      {Icon::Dice, paint_dice},
      {Icon::Split, paint_split},
      {Icon::Merge, paint_merge},
      {Icon::PanelAdd, paint_panel_add},
      {Icon::PanelRemove, paint_panel_remove},
      {Icon::Filter, paint_filter},
      {Icon::ArrowsUpDown, paint_arrows_up_down},
      {Icon::Refresh, paint_refresh},
      {Icon::AlignLeft, paint_align_left},
      {Icon::AlignCenter, paint_align_center},
      {Icon::AlignRight, paint_align_right},
      {Icon::Text, paint_text},
      {Icon::Palette, paint_palette},
      {Icon::Droplet, paint_droplet},
  };
  return paint_from(kPainters, icon, c);
}

}  // namespace ostrel
