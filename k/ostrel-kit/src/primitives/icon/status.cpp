/*
 * Draws the status icons: checks, alerts, locks, shields, circled signs and the like, on an
 * IconCanvas. Small local helpers hold the shapes that two icons share, and larger motifs such as
 * the eye, shield and padlock body come from icon_parts. paint_status_icon is the way in and
 * passes its table to paint_from, returning that call's answer. Painters hold no state; compound
 * icons lay down the base shape first and the mark after it.
 */
#include <cmath>

#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

namespace {

// Sized for the inside of a ring: it spans 6.8 to 13.4 across and 7.8 to 12.4 down, so it fits
// within both the circle of radius 7.2 and the badge's notches at 6.0.
void check_mark(const IconCanvas& c) {
  c.polyline({{6.8f, 10.2f}, {9.0f, 12.4f}, {13.4f, 7.8f}}, 0.38f);
}

void shackle(const IconCanvas& c, bool open) {
  std::vector<ui::Vec2> p{{6.8f, 9.0f}, {6.8f, 6.4f}};
  // Half circle over the top from (6.8, 6.4) to (13.2, 6.4), with its peak at y = 3.2.
  append_arc(p, {10.0f, 6.4f}, 3.2f, kPi, 2.0f * kPi, 12);
  // Closed, the right leg comes down to y = 9.0 like the left one. Open, the line stops at the
  // arc's end, 2.6 higher, and that gap is the whole difference between the two icons.
  if (!open) p.push_back({13.2f, 9.0f});
  c.polyline(p, 0.0f);
}

void paint_check(Icon, const IconCanvas& c) {
  c.polyline({{4.0f, 10.2f}, {8.0f, 14.2f}, {16.0f, 6.0f}}, 0.38f);
}

void paint_info(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 7.2f);
  c.line(10.0f, 9.2f, 10.0f, 13.8f, 1.42f);
  c.dot(10.0f, 6.4f, 0.95f);
}

void paint_warning(Icon, const IconCanvas& c) {
  c.polygon({{10.0f, 2.8f}, {17.4f, 16.0f}, {2.6f, 16.0f}}, 1.2f);
  // The bar begins at y = 7.6, where the triangle is already about 5.4 wide; moved much higher it
  // would run into the sloping sides.
  c.line(10.0f, 7.6f, 10.0f, 11.2f, 1.42f);
  c.dot(10.0f, 13.6f, 0.9f);
}

void paint_alert_circle(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 7.2f);
  c.line(10.0f, 6.0f, 10.0f, 10.8f, 1.42f);
  c.dot(10.0f, 13.6f, 0.95f);
}

void paint_eye(Icon, const IconCanvas& c) {
  eye(c);
}

void paint_eye_off(Icon, const IconCanvas& c) {
  eye(c);
  slash(c);
}

void paint_lock(Icon, const IconCanvas& c) {
  padlock_body(c);
  shackle(c, false);
}

void paint_unlock(Icon, const IconCanvas& c) {
  padlock_body(c);
  shackle(c, true);
}

void paint_check_circle(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 7.2f);
  check_mark(c);
}

void paint_x_circle(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 7.2f);
  c.line(7.4f, 7.4f, 12.6f, 12.6f, 1.42f);
  c.line(12.6f, 7.4f, 7.4f, 12.6f, 1.42f);
}

void paint_help_circle(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 7.2f);
  std::vector<ui::Vec2> p;
  // Hook of the question mark: about 220 degrees, from just above the left side, over the top, to
  // the lower right near (11.4, 9.7). The point added next brings the stroke back to the centre
  // line above the dot.
  append_arc(p, {10.0f, 7.9f}, 2.3f, kPi + 0.2f, 2.0f * kPi + 0.9f, 10);
  p.push_back({10.0f, 11.2f});
  c.polyline(p, 0.38f);
  c.dot(10.0f, 14.0f, 0.95f);
}

void paint_minus_circle(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 7.2f);
  minus(c, 10.0f, 10.0f, 3.6f);
}

void paint_plus_circle(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 7.2f);
  plus(c, 10.0f, 10.0f, 3.6f);
}

void paint_ban(Icon, const IconCanvas& c) {
  c.circle(10.0f, 10.0f, 7.2f);
  // Each end is 5.1 from the centre on both axes, about 7.21 along the diagonal, so the bar meets
  // the ring of radius 7.2. The two must change together.
  c.line(4.9f, 4.9f, 15.1f, 15.1f, 1.42f);
}

void paint_shield(Icon, const IconCanvas& c) {
  shield(c);
}

void paint_shield_check(Icon, const IconCanvas& c) {
  shield(c);
  c.polyline({{7.0f, 10.0f}, {9.2f, 12.2f}, {13.0f, 8.2f}}, 0.38f);
}

void paint_shield_alert(Icon, const IconCanvas& c) {
  shield(c);
  c.line(10.0f, 6.6f, 10.0f, 10.4f, 1.42f);
  c.dot(10.0f, 13.0f, 0.9f);
}

void paint_key(Icon, const IconCanvas& c) {
  c.circle(6.6f, 13.4f, 3.4f);
  // The shaft leaves the ring at its edge: (9.0, 11.0) is 2.4 off the centre on each axis, about
  // 3.39 against a radius of 3.4. Along the shaft x + y is 20, and both teeth start on that line,
  // at right angles to it.
  c.line(9.0f, 11.0f, 16.4f, 3.6f, 1.42f);
  c.line(13.6f, 6.4f, 15.6f, 8.4f, 1.42f);
  c.line(11.6f, 8.4f, 13.2f, 10.0f, 1.42f);
}

void paint_fingerprint(Icon, const IconCanvas& c) {
  // Three arcs round one centre. The outer one stops 0.35 radians short of the horizontal on both
  // sides, while the middle one carries on below it.
  c.arc(10.0f, 10.6f, 6.6f, kPi + 0.35f, 2.0f * kPi - 0.35f, 14);
  c.arc(10.0f, 10.6f, 4.4f, kPi - 0.35f, 2.0f * kPi + 0.45f, 14);
  c.arc(10.0f, 10.6f, 2.2f, kPi, 2.0f * kPi, 8);
  // These two lines continue the innermost arc, whose ends lie at x = 7.8 and 12.2 on y = 10.6.
  c.line(7.8f, 10.6f, 7.8f, 14.2f, 1.42f);
  c.line(12.2f, 10.6f, 12.2f, 16.4f, 1.42f);
  c.line(10.0f, 13.2f, 10.0f, 17.0f, 1.42f);
}

void paint_badge_check(Icon, const IconCanvas& c) {
  std::vector<ui::Vec2> p;
  for (int k = 0; k < 16; ++k) {
    const float a = static_cast<float>(k) * kPi / 8.0f;
    // Sixteen points 22.5 degrees apart, alternating between two radii, give eight bumps: k = 0 is
    // a peak at (17.4, 10.0) and k = 1 a notch about 6.0 out.
    const float r = k % 2 == 0 ? 7.4f : 6.0f;
    p.push_back({10.0f + r * std::cos(a), 10.0f + r * std::sin(a)});
  }
  c.polygon(p, 0.9f);
  check_mark(c);
}

void paint_loader(Icon, const IconCanvas& c) {
  rays(c, 3.2f, 6.8f);
}

void paint_hourglass(Icon, const IconCanvas& c) {
  c.line(4.6f, 2.8f, 15.4f, 2.8f, 1.42f);
  c.line(4.6f, 17.2f, 15.4f, 17.2f, 1.42f);
  // Left and right walls are mirror images about x = 10 and touch at (10, 10), the neck; a change
  // to one needs the mirrored change in the other.
  c.polyline({{6.0f, 2.8f}, {6.0f, 5.8f}, {10.0f, 10.0f}, {6.0f, 14.2f}, {6.0f, 17.2f}}, 1.2f);
  c.polyline({{14.0f, 2.8f}, {14.0f, 5.8f}, {10.0f, 10.0f}, {14.0f, 14.2f}, {14.0f, 17.2f}}, 1.2f);
}

}  // namespace

bool paint_status_icon(Icon icon, const IconCanvas& c) {
  // Painters are found by their Icon value in this table, so adding an icon takes both a function
  // above and an entry here.
  static constexpr IconPainter kPainters[] = {
      {Icon::Check, paint_check},
      {Icon::Info, paint_info},
      {Icon::Warning, paint_warning},
      {Icon::AlertCircle, paint_alert_circle},
      {Icon::Eye, paint_eye},
      {Icon::EyeOff, paint_eye_off},
      {Icon::Lock, paint_lock},
      {Icon::Unlock, paint_unlock},
      {Icon::CheckCircle, paint_check_circle},
      {Icon::XCircle, paint_x_circle},
      {Icon::HelpCircle, paint_help_circle},
      {Icon::MinusCircle, paint_minus_circle},
      {Icon::PlusCircle, paint_plus_circle},
      {Icon::Ban, paint_ban},
      {Icon::Shield, paint_shield},
      {Icon::ShieldCheck, paint_shield_check},
      {Icon::ShieldAlert, paint_shield_alert},
      {Icon::Key, paint_key},
      {Icon::Fingerprint, paint_fingerprint},
      {Icon::BadgeCheck, paint_badge_check},
      {Icon::Loader, paint_loader},
      {Icon::Hourglass, paint_hourglass},
  };
  return paint_from(kPainters, icon, c);
}

}  // namespace ostrel
