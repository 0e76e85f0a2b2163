/*
 * Draws icons for charts, money and trade as fixed strokes on the 20-unit grid, where y grows
 * downwards. Each icon has a stateless function that issues its shapes through the canvas, and a
 * table pairs it with its enum value. paint_chart_icon hands that table to paint_from and passes
 * the result back to the caller. The painters share one signature so that they fit the table,
 * which is why they take an Icon they leave unnamed.
 */
#include <cmath>

#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

namespace {

void axes(const IconCanvas& c) {
  c.polyline({{3.2f, 3.2f}, {3.2f, 16.8f}, {16.8f, 16.8f}}, 0.9f);
}

void paint_activity(Icon, const IconCanvas& c) {
  c.polyline(
      {{2.8f, 10.0f}, {6.0f, 10.0f}, {8.2f, 4.0f}, {11.8f, 16.0f}, {14.0f, 10.0f}, {17.2f, 10.0f}},
      0.38f);
}

void paint_trending_up(Icon, const IconCanvas& c) {
  c.polyline({{2.8f, 15.0f}, {8.0f, 9.8f}, {11.0f, 12.8f}, {17.0f, 6.8f}}, 0.38f);
  // The head is a right angle whose corner sits just past the end of the line, at 17.2, 6.6
  // against 17.0, 6.8.
  c.polyline({{12.6f, 6.6f}, {17.2f, 6.6f}, {17.2f, 11.2f}}, 0.38f);
}

// The rising version with each y replaced by 20 - y, so 15.0 becomes 5.0; change both together to
// keep them a pair.
void paint_trending_down(Icon, const IconCanvas& c) {
  c.polyline({{2.8f, 5.0f}, {8.0f, 10.2f}, {11.0f, 7.2f}, {17.0f, 13.2f}}, 0.38f);
  c.polyline({{12.6f, 13.4f}, {17.2f, 13.4f}, {17.2f, 8.8f}}, 0.38f);
}

void paint_bar_chart(Icon, const IconCanvas& c) {
  axes(c);
  // The round end adds half the width, so a bar of 1.8 reaches down to 14.5 and stays clear of the
  // axis.
  c.line(7.2f, 13.6f, 7.2f, 10.0f, 1.8f);
  c.line(10.8f, 13.6f, 10.8f, 5.6f, 1.8f);
  c.line(14.4f, 13.6f, 14.4f, 8.4f, 1.8f);
}

void paint_line_chart(Icon, const IconCanvas& c) {
  axes(c);
  c.polyline({{6.4f, 12.8f}, {9.4f, 8.6f}, {12.0f, 11.0f}, {16.2f, 5.4f}}, 0.38f);
}

void paint_pie_chart(Icon, const IconCanvas& c) {
  const ui::Vec2 centre{9.2f, 10.8f};
  // Starting from the centre makes the closed outline include both straight radii. The arc covers
  // three quarters, from the right through the bottom and left to the top.
  std::vector<ui::Vec2> body{centre};
  append_arc(body, centre, 6.4f, 0.0f, 1.5f * kPi, 18);
  c.polygon(body, 0.45f);
  // The missing quarter has its centre 1.6 further right and 1.6 higher, which pulls the slice out
  // of the pie.
  const ui::Vec2 slice_centre{10.8f, 9.2f};
  std::vector<ui::Vec2> slice{slice_centre};
  append_arc(slice, slice_centre, 6.4f, -kPi / 2.0f, 0.0f, 8);
  c.polygon(slice, 0.45f);
}

void paint_gauge(Icon, const IconCanvas& c) {
  // Runs from 150 to 390 degrees over the top, leaving a gap of 120 degrees at the bottom.
  c.arc(10.0f, 11.6f, 6.8f, 5.0f * kPi / 6.0f, 13.0f * kPi / 6.0f, 20);
  c.line(10.0f, 11.6f, 13.4f, 7.8f, 1.42f);
  c.dot(10.0f, 11.6f, 1.3f);
}

void paint_percent(Icon, const IconCanvas& c) {
  c.line(15.0f, 5.0f, 5.0f, 15.0f, 1.42f);
  c.circle(6.2f, 6.2f, 1.9f);
  c.circle(13.8f, 13.8f, 1.9f);
}

void paint_dollar(Icon, const IconCanvas& c) {
  std::vector<ui::Vec2> s;
  // Both arcs form one stroke and must meet: the upper one ends at 7.5 + 2.8 = 10.3, and the lower
  // one starts at 13.1 - 2.8 = 10.3.
  append_arc(s, {10.0f, 7.5f}, 2.8f, -0.45f, -1.5f * kPi, 12);
  append_arc(s, {10.0f, 13.1f}, 2.8f, -kPi / 2.0f, kPi - 0.45f, 12);
  // Radius 0 skips corner rounding, as the sampled points already form a curve.
  c.polyline(s, 0.0f);
  c.line(10.0f, 2.8f, 10.0f, 17.2f, 1.42f);
}

void paint_coins(Icon, const IconCanvas& c) {
  c.circle(8.0f, 8.0f, 4.8f);
  // The full circle crosses this one near -81 and 171 degrees. Drawing from about -60 to 150 hides
  // the covered part and leaves a gap of some 21 degrees at each side.
  c.arc(12.0f, 12.0f, 4.8f, -1.05f, 2.62f, 16);
}

void paint_credit_card(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(2.8f, 4.4f, 17.2f, 15.6f, 1.8f);
  c.line(2.8f, 8.2f, 17.2f, 8.2f, 1.8f);
  c.line(5.6f, 12.4f, 8.4f, 12.4f, 1.42f);
}

void paint_receipt(Icon, const IconCanvas& c) {
  // The lower edge alternates between y 17.2 and 16.0 every 1.8 units to give a torn edge.
  c.polygon({{4.6f, 2.8f},
             {15.4f, 2.8f},
             {15.4f, 17.2f},
             {13.6f, 16.0f},
             {11.8f, 17.2f},
             {10.0f, 16.0f},
             {8.2f, 17.2f},
             {6.4f, 16.0f},
             {4.6f, 17.2f}},
            0.38f);
  c.line(7.4f, 6.6f, 12.6f, 6.6f, 1.42f);
  c.line(7.4f, 9.6f, 12.6f, 9.6f, 1.42f);
  c.line(7.4f, 12.6f, 10.4f, 12.6f, 1.42f);
}

void paint_wallet(Icon, const IconCanvas& c) {
  c.polyline({{14.4f, 5.4f}, {14.4f, 3.4f}, {4.8f, 3.4f}, {2.8f, 5.4f}}, 0.9f);
  c.rect_stroke_middle(2.8f, 5.4f, 17.2f, 16.4f, 2.0f);
  // Open on the right, with both ends on the frame's edge at x 17.2, so that edge closes the
  // clasp.
  c.polyline({{17.2f, 8.6f}, {12.6f, 8.6f}, {12.6f, 13.2f}, {17.2f, 13.2f}}, 1.2f);
  c.dot(14.6f, 10.9f, 0.9f);
}

void paint_calculator(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(4.2f, 2.8f, 15.8f, 17.2f, 2.0f);
  c.rect_stroke_middle(6.8f, 5.4f, 13.2f, 8.2f, 0.5f);
  for (const float y : {11.2f, 14.2f})
    for (const float x : {7.4f, 10.0f, 12.6f}) c.dot(x, y, 0.85f);
}

void paint_scale(Icon, const IconCanvas& c) {
  c.line(10.0f, 3.6f, 10.0f, 16.6f, 1.42f);
  c.line(6.4f, 16.6f, 13.6f, 16.6f, 1.42f);
  c.line(4.2f, 5.4f, 15.8f, 5.4f, 1.42f);
  // The arc's radius equals the half width of the strings, 2.2, so each pan's ends meet the
  // strings at y 11.6.
  for (const float x : {5.0f, 15.0f}) {
    c.polyline({{x - 2.2f, 11.6f}, {x, 5.6f}, {x + 2.2f, 11.6f}}, 0.38f);
    c.arc(x, 11.6f, 2.2f, 0.0f, kPi, 8);
  }
}

void paint_briefcase(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(2.8f, 6.0f, 17.2f, 16.4f, 1.8f);
  c.polyline({{7.4f, 6.0f}, {7.4f, 3.8f}, {12.6f, 3.8f}, {12.6f, 6.0f}}, 0.7f);
  c.line(2.8f, 10.6f, 17.2f, 10.6f, 1.42f);
}

void paint_package(Icon, const IconCanvas& c) {
  c.polygon(
      {{10.0f, 2.8f}, {16.6f, 6.2f}, {16.6f, 13.8f}, {10.0f, 17.2f}, {3.4f, 13.8f}, {3.4f, 6.2f}},
      0.45f);
  c.polyline({{3.4f, 6.2f}, {10.0f, 9.6f}, {16.6f, 6.2f}}, 0.38f);
  c.line(10.0f, 9.6f, 10.0f, 17.2f, 1.42f);
  // Joins the midpoints of two parallel top edges: 10.0, 2.8 to 3.4, 6.2 has its middle at 6.7,
  // 4.5.
  c.line(6.7f, 4.5f, 13.3f, 7.9f, 1.42f);
}

void paint_shopping_bag(Icon, const IconCanvas& c) {
  c.polygon({{4.2f, 6.4f}, {15.8f, 6.4f}, {16.6f, 17.0f}, {3.4f, 17.0f}}, 1.0f);
  // Half a turn over the top, with both ends on the bag's upper edge at y 6.4.
  c.arc(10.0f, 6.4f, 3.0f, kPi, 2.0f * kPi, 10);
}

}  // namespace

// An icon needs a row in this table to be drawn by this group; the result tells paint_icon whether
// to go on to the next group.
bool paint_chart_icon(Icon icon, const IconCanvas& c) {
  static constexpr IconPainter kPainters[] = {
      {Icon::Activity, paint_activity},
      {Icon::TrendingUp, paint_trending_up},
      {Icon::TrendingDown, paint_trending_down},
      {Icon::BarChart, paint_bar_chart},
      {Icon::LineChart, paint_line_chart},
      {Icon::PieChart, paint_pie_chart},
      {Icon::Gauge, paint_gauge},
      {Icon::Percent, paint_percent},
      {Icon::Dollar, paint_dollar},
      {Icon::Coins, paint_coins},
      {Icon::CreditCard, paint_credit_card},
      {Icon::Receipt, paint_receipt},
      {Icon::Wallet, paint_wallet},
      {Icon::Calculator, paint_calculator},
      {Icon::Scale, paint_scale},
      {Icon::Briefcase, paint_briefcase},
      {Icon::Package, paint_package},
      {Icon::ShoppingBag, paint_shopping_bag},
  };
  return paint_from(kPainters, icon, c);
}

}  // namespace ostrel
