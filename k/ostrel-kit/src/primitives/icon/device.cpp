/*
 * Draws icons for devices, time, weather and power on the 20-unit grid. Most painters issue fixed
 * lines, frames and dots, while the gear and the moon compute their outlines from angles and
 * circle crossings. The cloud outline comes from one shared point list, used closed for the plain
 * cloud and open for the two with arrows. paint_device_icon looks the icon up in a table through
 * paint_from, and nothing is kept between calls.
 */
#include <cmath>

#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

namespace {

// A crescent: the arc of the outer disc outside the inner one, then the inner disc's arc
// back between the two crossing points.
void crescent(const IconCanvas& c) {
  const ui::Vec2 outer{9.6f, 10.4f};
  const ui::Vec2 inner{13.6f, 6.8f};
  const float r_outer = 6.8f;
  const float r_inner = 5.6f;
  const ui::Vec2 d = inner - outer;
  const float dist = d.length();
  // Distance from the outer centre, along the line between centres, to the chord through both
  // crossings; about 4.07 of 5.38 here. The circles must cross, or the acos calls below get
  // arguments beyond 1 and return NaN.
  const float along = (dist * dist + r_outer * r_outer - r_inner * r_inner) / (2.0f * dist);
  const float base = std::atan2(d.y, d.x);
  // Half the angle each disc's centre spans between the crossings, about 53 degrees for the outer
  // and 76 for the inner.
  const float half_outer = std::acos(along / r_outer);
  const float half_inner = std::acos((dist - along) / r_inner);
  std::vector<ui::Vec2> p;
  // Takes the long way round, starting at one crossing and ending at the other.
  append_arc(p, outer, r_outer, base + half_outer, base + 2.0f * kPi - half_outer, 20);
  // Seen from the inner centre, the crossings lie either side of base + pi. The angle falls, so
  // the arc returns to the crossing where the outline began.
  append_arc(p, inner, r_inner, base + kPi + half_inner, base + kPi - half_inner, 12);
  // The last point repeats the first. Keeping it would leave an edge of no length, and the corner
  // there would not be rounded.
  p.pop_back();
  c.polygon(p, 0.6f);
}

void cloud_with_arrow(const IconCanvas& c, bool up) {
  const float b = 11.0f;
  // Both ends drop to y 14.2, at x 6.6 and 13.4, and the path stays open so that the arrow's shaft
  // passes through the gap.
  std::vector<ui::Vec2> p{{6.6f, b + 3.2f}};
  const auto lobes = cloud_points(b);
  p.insert(p.end(), lobes.begin(), lobes.end());
  p.push_back({13.4f, b + 3.2f});
  c.polyline(p, 0.35f);
  if (up) {
    // The shaft stops at 10.2, just short of the head's tip at 10.0, so the tip keeps its shape.
    c.line(10.0f, 17.2f, 10.0f, 10.2f, 1.42f);
    c.polyline({{7.5f, 12.6f}, {10.0f, 10.0f}, {12.5f, 12.6f}}, 0.38f);
  } else {
    c.line(10.0f, 10.0f, 10.0f, 17.0f, 1.42f);
    c.polyline({{7.5f, 14.6f}, {10.0f, 17.2f}, {12.5f, 14.6f}}, 0.38f);
  }
}

void paint_settings(Icon, const IconCanvas& c) {
  std::vector<ui::Vec2> p;
  p.reserve(32);
  // Eight teeth 45 degrees apart with four points each, which makes the 32 reserved. A tooth is
  // wider at its root, 0.215 radians either side at radius 5.45, than at its tip, 0.145 at 7.35;
  // the edge to the next tooth forms the valley.
  for (int k = 0; k < 8; ++k) {
    const float theta = static_cast<float>(k) * kPi / 4.0f;
    for (const auto& [da, r] : {std::pair{-0.215f, 5.45f}, std::pair{-0.145f, 7.35f},
                                std::pair{0.145f, 7.35f}, std::pair{0.215f, 5.45f}})
      p.push_back({10.0f + r * std::cos(theta + da), 10.0f + r * std::sin(theta + da)});
  }
  c.polygon(p, 0.42f);
  c.circle(10.0f, 10.0f, 2.4f);
}

void paint_globe(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 7.2f);
  // The same vertical radius as the circle makes the meridian touch it at top and bottom.
  c.ellipse(10.0f, 10.0f, 3.2f, 7.2f, 18);
  c.line(2.8f, 10.0f, 17.2f, 10.0f, 1.42f);
}

void paint_clock(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 7.2f);
  // Both hands are one path through the centre, so they join without a seam.
  c.polyline({{10.0f, 5.8f}, {10.0f, 10.0f}, {12.8f, 11.6f}}, 0.38f);
}

void paint_timer(Icon, const IconCanvas& c) {
  c.circle(10.0f, 11.2f, 6.0f);
  c.line(8.0f, 2.8f, 12.0f, 2.8f, 1.42f);
  // Ends at 5.2, the top of the circle: 11.2 - 6.0.
  c.line(10.0f, 2.8f, 10.0f, 5.2f, 1.42f);
  c.line(10.0f, 11.2f, 12.4f, 8.4f, 1.42f);
  c.line(15.0f, 5.8f, 16.2f, 4.6f, 1.42f);
}

void paint_calendar(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(3.0f, 4.4f, 17.0f, 16.8f, 2.0f);
  c.line(3.0f, 8.4f, 17.0f, 8.4f, 1.42f);
  c.line(7.0f, 2.8f, 7.0f, 6.0f, 1.42f);
  c.line(13.0f, 2.8f, 13.0f, 6.0f, 1.42f);
  // The outer columns line up with the binding strokes at x 7 and 13.
  for (const float x : {7.0f, 10.0f, 13.0f}) c.dot(x, 11.6f, 0.85f);
  for (const float x : {7.0f, 10.0f}) c.dot(x, 14.2f, 0.85f);
}

void paint_sun(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 3.3f);
  rays(c, 5.6f, 7.4f);
}

void paint_moon(Icon, const IconCanvas& c) {
  crescent(c);
}

void paint_monitor(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(2.8f, 3.4f, 17.2f, 13.4f, 1.8f);
  c.line(10.0f, 13.4f, 10.0f, 16.6f, 1.42f);
  c.line(6.6f, 16.6f, 13.4f, 16.6f, 1.42f);
}

void paint_laptop(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(4.4f, 4.0f, 15.6f, 12.4f, 1.4f);
  // Starts and ends at the lower corners of the screen, whose bottom edge closes the base.
  c.polyline({{4.4f, 12.4f}, {2.8f, 15.6f}, {17.2f, 15.6f}, {15.6f, 12.4f}}, 0.6f);
}

void paint_smartphone(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(5.6f, 2.8f, 14.4f, 17.2f, 2.0f);
  c.dot(10.0f, 14.4f, 0.9f);
}

void paint_keyboard(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(2.8f, 5.0f, 17.2f, 15.0f, 1.8f);
  for (const float y : {8.2f, 10.6f})
    for (const float x : {6.0f, 8.67f, 11.33f, 14.0f}) c.dot(x, y, 0.75f);
  c.line(7.4f, 12.8f, 12.6f, 12.8f, 1.42f);
}

void paint_printer(Icon, const IconCanvas& c) {
  c.polyline({{5.6f, 7.6f}, {5.6f, 2.8f}, {14.4f, 2.8f}, {14.4f, 7.6f}}, 0.6f);
  // The body is left open below between x 5.6 and 14.4, where the sheet drawn next has its sides;
  // outlines are not filled, so a full body would show through the sheet.
  c.polyline(
      {{5.6f, 14.2f}, {2.8f, 14.2f}, {2.8f, 7.6f}, {17.2f, 7.6f}, {17.2f, 14.2f}, {14.4f, 14.2f}},
      1.6f);
  c.rect_stroke_middle(5.6f, 11.2f, 14.4f, 17.2f, 0.6f);
}

void paint_cloud(Icon, const IconCanvas& c) {
  c.polygon(cloud_points(12.0f), 0.35f);
}

void paint_cloud_upload(Icon, const IconCanvas& c) {
  cloud_with_arrow(c, true);
}

void paint_cloud_download(Icon, const IconCanvas& c) {
  cloud_with_arrow(c, false);
}

void paint_zap(Icon, const IconCanvas& c) {
  // The outline maps onto itself when turned half round 10, 10: the tip at 11.0, 2.8 answers the
  // one at 9.0, 17.2. Move points in such pairs to keep the balance.
  c.polygon(
      {{11.0f, 2.8f}, {4.0f, 11.4f}, {10.0f, 11.4f}, {9.0f, 17.2f}, {16.0f, 8.6f}, {10.0f, 8.6f}},
      0.45f);
}

void paint_power(Icon, const IconCanvas& c) {
  c.line(10.0f, 2.8f, 10.0f, 9.6f, 1.42f);
  // Leaves out 0.75 radians either side of the top, a gap of about 86 degrees for the vertical
  // stroke.
  c.arc(10.0f, 10.8f, 6.2f, -kPi / 2.0f + 0.75f, 1.5f * kPi - 0.75f, 18);
}

void paint_battery(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(2.8f, 6.0f, 15.4f, 14.0f, 1.8f);
  c.line(17.2f, 8.8f, 17.2f, 11.2f, 1.42f);
  // The charge level is a fixed part of the drawing and reflects no state.
  c.rect_filled(5.2f, 8.4f, 9.8f, 11.6f, 0.6f);
}

}  // namespace

// Returns what paint_from reports, and paint_icon stops searching on true.
bool paint_device_icon(Icon icon, const IconCanvas& c) {
  static constexpr IconPainter kPainters[] = {
      {Icon::Settings, paint_settings},
      {Icon::Globe, paint_globe},
      {Icon::Clock, paint_clock},
      {Icon::Timer, paint_timer},
      {Icon::Calendar, paint_calendar},
      {Icon::Sun, paint_sun},
      {Icon::Moon, paint_moon},
      {Icon::Monitor, paint_monitor},
      {Icon::Laptop, paint_laptop},
      {Icon::Smartphone, paint_smartphone},
      {Icon::Keyboard, paint_keyboard},
      {Icon::Printer, paint_printer},
      {Icon::Cloud, paint_cloud},
      {Icon::CloudUpload, paint_cloud_upload},
      {Icon::CloudDownload, paint_cloud_download},
      {Icon::Zap, paint_zap},
      {Icon::Power, paint_power},
      {Icon::Battery, paint_battery},
  };
  return paint_from(kPainters, icon, c);
}

}  // namespace ostrel
