#include <cmath>

#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

namespace {

// The curved arrow of Undo (mirrored for Redo): out along the top, round the turn and
// back along the bottom.
void turn_arrow(const IconCanvas& c, bool mirrored) {
  auto x = [mirrored](float v) { return mirrored ? 20.0f - v : v; };
  std::vector<ui::Vec2> p{{x(4.2f), 7.8f}, {x(12.0f), 7.8f}};
  const float a0 = -kPi / 2.0f;
  const float a1 = kPi / 2.0f;
  std::vector<ui::Vec2> turn;
  append_arc(turn, {12.0f, 11.6f}, 3.8f, a0, a1, 12);
  for (ui::Vec2 q : turn) p.push_back({x(q.x), q.y});
  p.push_back({x(8.4f), 15.4f});
  c.polyline(p, 0.38f);
  arrow_head(c, {x(4.2f), 7.8f}, mirrored ? 0.0f : kPi);
}

void squares(const IconCanvas& c) {
  c.rect_stroke_middle(7.0f, 7.0f, 16.6f, 16.6f, 1.8f);
  c.polyline({{7.0f, 13.0f}, {3.4f, 13.0f}, {3.4f, 3.4f}, {13.0f, 3.4f}, {13.0f, 7.0f}}, 1.8f);
}

void panel_strip(const IconCanvas& c) {
  frame(c);
  c.line(7.6f, 4.0f, 7.6f, 16.0f, 1.42f);
}

void text_lines(const IconCanvas& c, float short_from, float short_to) {
  c.line(3.6f, 5.0f, 16.4f, 5.0f, 1.42f);
  c.line(short_from, 8.4f, short_to, 8.4f, 1.42f);
  c.line(3.6f, 11.6f, 16.4f, 11.6f, 1.42f);
  c.line(short_from, 15.0f, short_to, 15.0f, 1.42f);
}

}  // namespace

bool paint_edit_icon(Icon icon, const IconCanvas& c) {
  switch (icon) {
    case Icon::Plus:
      c.line(10.0f, 4.0f, 10.0f, 16.0f, 1.42f);
      c.line(4.0f, 10.0f, 16.0f, 10.0f, 1.42f);
      return true;
    case Icon::Minus:
      c.line(4.0f, 10.0f, 16.0f, 10.0f, 1.42f);
      return true;
    case Icon::Close:
      c.line(5.0f, 5.0f, 15.0f, 15.0f, 1.42f);
      c.line(15.0f, 5.0f, 5.0f, 15.0f, 1.42f);
      return true;
    case Icon::Undo:
      turn_arrow(c, false);
      return true;
    case Icon::Redo:
      turn_arrow(c, true);
      return true;
    case Icon::Copy:
      squares(c);
      return true;
    case Icon::CopyPlus:
      squares(c);
      plus(c, 11.8f, 11.8f, 2.1f);
      return true;
    case Icon::Trash:
      c.line(3.4f, 5.4f, 16.6f, 5.4f, 1.42f);
      c.polyline({{7.6f, 5.4f}, {7.6f, 3.2f}, {12.4f, 3.2f}, {12.4f, 5.4f}}, 0.6f);
      c.polyline({{4.9f, 5.4f}, {5.8f, 16.8f}, {14.2f, 16.8f}, {15.1f, 5.4f}}, 1.2f);
      c.line(8.4f, 8.8f, 8.4f, 13.6f, 1.42f);
      c.line(11.6f, 8.8f, 11.6f, 13.6f, 1.42f);
      return true;
    case Icon::Pencil:
      c.polygon({{3.4f, 16.6f}, {4.3f, 12.9f}, {13.0f, 4.2f}, {15.8f, 7.0f}, {7.1f, 15.7f}}, 0.45f);
      c.line(11.2f, 6.0f, 14.0f, 8.8f, 1.42f);
      return true;
    case Icon::Scissors:
      c.circle(5.6f, 5.6f, 2.4f);
      c.circle(5.6f, 14.4f, 2.4f);
      c.line(7.6f, 7.0f, 16.6f, 15.4f, 1.42f);
      c.line(7.6f, 13.0f, 16.6f, 4.6f, 1.42f);
      return true;
    case Icon::Eraser:
      c.polygon({{3.6f, 12.6f}, {10.6f, 5.6f}, {15.6f, 10.6f}, {10.2f, 16.0f}, {7.0f, 16.0f}},
                0.6f);
      c.line(6.8f, 9.4f, 11.8f, 14.4f, 1.42f);
      c.line(11.2f, 16.8f, 16.6f, 16.8f, 1.42f);
      return true;
    case Icon::Wand:
      c.line(3.6f, 16.4f, 12.4f, 7.6f, 1.42f);
      plus(c, 14.8f, 4.6f, 1.8f);
      plus(c, 6.6f, 5.0f, 1.2f);
      c.dot(15.6f, 11.2f, 0.85f);
      return true;
    case Icon::Dice:
      c.rect_stroke_middle(3.4f, 3.4f, 16.6f, 16.6f, 2.4f);
      c.dot(6.8f, 6.8f, 1.05f);
      c.dot(13.2f, 6.8f, 1.05f);
      c.dot(10.0f, 10.0f, 1.05f);
      c.dot(6.8f, 13.2f, 1.05f);
      c.dot(13.2f, 13.2f, 1.05f);
      return true;
    case Icon::Split:
      c.polyline({{8.0f, 4.0f}, {3.0f, 4.0f}, {3.0f, 16.0f}, {8.0f, 16.0f}}, 2.0f);
      c.polyline({{12.0f, 4.0f}, {17.0f, 4.0f}, {17.0f, 16.0f}, {12.0f, 16.0f}}, 2.0f);
      c.line(10.0f, 3.0f, 10.0f, 5.0f, 1.42f);
      c.line(10.0f, 9.0f, 10.0f, 11.0f, 1.42f);
      c.line(10.0f, 15.0f, 10.0f, 17.0f, 1.42f);
      return true;
    case Icon::Merge:
      frame(c);
      c.line(10.0f, 4.0f, 10.0f, 16.0f, 1.42f);
      c.polyline({{5.4f, 7.6f}, {7.8f, 10.0f}, {5.4f, 12.4f}}, 0.38f);
      c.polyline({{14.6f, 7.6f}, {12.2f, 10.0f}, {14.6f, 12.4f}}, 0.38f);
      return true;
    case Icon::PanelAdd:
      panel_strip(c);
      plus(c, 12.3f, 10.0f, 2.2f);
      return true;
    case Icon::PanelRemove:
      panel_strip(c);
      minus(c, 12.3f, 10.0f, 2.2f);
      return true;
    case Icon::Filter:
      c.polygon({{3.0f, 4.0f},
                 {17.0f, 4.0f},
                 {11.6f, 10.6f},
                 {11.6f, 16.0f},
                 {8.4f, 14.4f},
                 {8.4f, 10.6f}},
                0.6f);
      return true;
    case Icon::ArrowsUpDown:
      c.line(6.6f, 16.4f, 6.6f, 4.0f, 1.42f);
      arrow_head(c, {6.6f, 4.0f}, -kPi / 2.0f, 3.2f);
      c.line(13.4f, 3.6f, 13.4f, 16.0f, 1.42f);
      arrow_head(c, {13.4f, 16.0f}, kPi / 2.0f, 3.2f);
      return true;
    case Icon::Refresh: {
      const float start = -kPi / 2.0f + 0.55f;
      const float end = start + 2.0f * kPi - 1.0f;
      c.arc(10.0f, 10.0f, 6.4f, start, end, 20);
      const ui::Vec2 tip{10.0f + 6.4f * std::cos(end), 10.0f + 6.4f * std::sin(end)};
      arrow_head(c, tip, end + kPi / 2.0f + 0.25f, 3.0f);
      return true;
    }
    case Icon::AlignLeft:
      text_lines(c, 3.6f, 11.6f);
      return true;
    case Icon::AlignCenter:
      text_lines(c, 6.0f, 14.0f);
      return true;
    case Icon::AlignRight:
      text_lines(c, 8.4f, 16.4f);
      return true;
    case Icon::Text:
      c.polyline({{4.4f, 6.2f}, {4.4f, 4.0f}, {15.6f, 4.0f}, {15.6f, 6.2f}}, 0.38f);
      c.line(10.0f, 4.0f, 10.0f, 16.0f, 1.42f);
      c.line(7.6f, 16.0f, 12.4f, 16.0f, 1.42f);
      return true;
    case Icon::Palette: {
      const ui::Vec2 centre{10.0f, 10.0f};
      const float start = 0.5f;
      const float end = start + 2.0f * kPi - 1.25f;
      std::vector<ui::Vec2> p;
      append_arc(p, centre, 7.2f, start, end, 18);
      const ui::Vec2 a = p.back();
      const ui::Vec2 b = p.front();
      append_bezier(p, a, centre + (a - centre) * 0.35f, centre + (b - centre) * 0.35f, b, 8, true);
      p.pop_back();
      c.polygon(p, 0.6f);
      c.dot(6.4f, 8.6f, 1.05f);
      c.dot(8.8f, 5.6f, 1.05f);
      c.dot(12.6f, 5.8f, 1.05f);
      c.dot(7.4f, 12.8f, 1.05f);
      return true;
    }
    case Icon::Droplet: {
      const float reach = std::acos(4.8f / 9.2f);
      std::vector<ui::Vec2> p{{10.0f, 3.0f}};
      append_arc(p, {10.0f, 12.2f}, 4.8f, -kPi / 2.0f + reach, 1.5f * kPi - reach, 16);
      c.polygon(p, 0.6f);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace ostrel
