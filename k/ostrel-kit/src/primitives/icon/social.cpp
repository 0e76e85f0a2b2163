/*
 * Draws the bell, tag, star, heart, user, mail and similar icons as strokes and small fills on an
 * IconCanvas. Coordinates are literal points around a centre near (10, 10), with y growing
 * downwards, so an angle of -kPi / 2 points up. Control enters at paint_social_icon, which hands a
 * table of icon and painter pairs to paint_from. The painters keep no state between calls; the
 * outlines that need computing are built as point lists first and then passed to the canvas in one
 * call.
 */
#include <cmath>

#include "primitives/icon/motifs.h"

namespace ostrel {

using namespace icon_parts;

namespace {

void four_point_star(std::vector<ui::Vec2>& p, ui::Vec2 c, float outer, float inner) {
  p = {{c.x, c.y - outer},         {c.x + inner, c.y - inner}, {c.x + outer, c.y},
       {c.x + inner, c.y + inner}, {c.x, c.y + outer},         {c.x - inner, c.y + inner},
       {c.x - outer, c.y},         {c.x - inner, c.y - inner}};
}

// Two lobes and a point: each lobe's arc from its tangent with the line to the tip over
// the top to where the two circles cross.
void heart(const IconCanvas& c) {
  const ui::Vec2 left{6.8f, 7.8f};
  const ui::Vec2 right{13.2f, 7.8f};
  const float r = 3.8f;
  const ui::Vec2 tip{10.0f, 16.8f};
  const ui::Vec2 to_tip = tip - left;
  // Angle on the left circle where the line from the tip touches it: the direction to the tip plus
  // the angle whose cosine is r over the distance. Here that is about 1.23 + 1.16 = 2.39 radians,
  // the lower left of the lobe. The tip must lie outside the circle, or acos has no answer.
  const float touch = std::atan2(to_tip.y, to_tip.x) + std::acos(r / to_tip.length());
  // The 3.2 is half the distance between the two centres (6.8 and 13.2), so the circles cross at x
  // = 10. Moving a centre means changing it too, and r must stay above it for the root to exist.
  const float meet = std::atan2(-std::sqrt(r * r - 3.2f * 3.2f), 3.2f);
  std::vector<ui::Vec2> p{tip};
  append_arc(p, left, r, touch, meet + 2.0f * kPi, 14);
  std::vector<ui::Vec2> mirrored;
  // The right lobe uses the left one's angles reflected as kPi minus the angle, and runs from the
  // crossing down to its own tangent point, so the outline keeps going the same way round.
  append_arc(mirrored, right, r, kPi - meet, kPi - touch + 2.0f * kPi, 14);
  // The first mirrored point is the crossing that already ends the left lobe, so it is skipped.
  p.insert(p.end(), mirrored.begin() + 1, mirrored.end());
  c.polygon(p, 0.6f);
}

// The body is the upper half of a circle centred at y = 17.2. The gap below the head is 17.2 -
// body_r - (6.6 + head_r): for 3.4 and 6.2 that is 11.0 - 10.0 = 1.0, so raising either radius
// closes it.
void person(const IconCanvas& c, float x, float head_r, float body_r) {
  c.circle(x, 6.6f, head_r);
  c.arc(x, 17.2f, body_r, kPi, 2.0f * kPi, 14);
}

void paint_bell(Icon, const IconCanvas& c) {
  bell(c);
}

void paint_bell_off(Icon, const IconCanvas& c) {
  bell(c);
  slash(c);
}

void paint_tag(Icon, const IconCanvas& c) {
  c.polygon({{3.2f, 3.2f}, {10.2f, 3.2f}, {16.8f, 9.8f}, {9.8f, 16.8f}, {3.2f, 10.2f}}, 1.2f);
  c.dot(7.0f, 7.0f, 1.2f);
}

void paint_hash(Icon, const IconCanvas& c) {
  c.line(8.2f, 3.4f, 6.6f, 16.6f, 1.42f);
  c.line(13.4f, 3.4f, 11.8f, 16.6f, 1.42f);
  c.line(3.8f, 7.6f, 16.4f, 7.6f, 1.42f);
  c.line(3.4f, 12.4f, 16.0f, 12.4f, 1.42f);
}

void paint_sparkles(Icon, const IconCanvas& c) {
  std::vector<ui::Vec2> p;
  four_point_star(p, {8.4f, 11.2f}, 5.8f, 1.4f);
  c.polygon(p, 0.45f);
  four_point_star(p, {14.4f, 5.4f}, 3.0f, 0.8f);
  c.polygon_filled(p, 0.3f);
}

void paint_star(Icon, const IconCanvas& c) {
  std::vector<ui::Vec2> p;
  for (int k = 0; k < 10; ++k) {
    // Ten points 36 degrees apart, starting straight up; even ones are tips and odd ones notches.
    // The centre sits at y = 10.6 because the star reaches higher than it drops: the top tip is at
    // 3.2 and the two lowest at about 16.6.
    const float a = -kPi / 2.0f + static_cast<float>(k) * kPi / 5.0f;
    const float r = k % 2 == 0 ? 7.4f : 3.1f;
    p.push_back({10.0f + r * std::cos(a), 10.6f + r * std::sin(a)});
  }
  c.polygon(p, 0.6f);
}

void paint_heart(Icon, const IconCanvas& c) {
  heart(c);
}

void paint_user(Icon, const IconCanvas& c) {
  person(c, 10.0f, 3.4f, 6.2f);
}

void paint_users(Icon, const IconCanvas& c) {
  person(c, 7.6f, 3.0f, 5.0f);
  // The second figure is left open on its left side, where the first one stands: its head starts
  // at about x = 12.1, clear of the first head's edge at 10.6, and its shoulder is just the
  // right-hand part of an arc.
  c.arc(13.4f, 6.2f, 2.6f, -2.1f, 1.6f, 10);
  c.arc(13.4f, 17.0f, 4.0f, -1.25f, 0.0f, 8);
}

void paint_user_plus(Icon, const IconCanvas& c) {
  person(c, 8.0f, 3.2f, 5.4f);
  plus(c, 15.0f, 9.0f, 2.2f);
}

void paint_mail(Icon, const IconCanvas& c) {
  c.rect_stroke_middle(2.8f, 4.4f, 17.2f, 15.6f, 1.8f);
  c.polyline({{3.4f, 5.8f}, {10.0f, 11.0f}, {16.6f, 5.8f}}, 0.6f);
}

void paint_send(Icon, const IconCanvas& c) {
  c.polygon({{16.8f, 3.2f}, {11.4f, 16.8f}, {8.8f, 11.2f}, {3.2f, 8.6f}}, 0.45f);
  c.polyline({{8.8f, 11.2f}, {13.0f, 7.0f}}, 0.38f);
}

void paint_message(Icon, const IconCanvas& c) {
  c.polygon({{3.0f, 4.0f},
             {17.0f, 4.0f},
             {17.0f, 13.4f},
             {8.2f, 13.4f},
             {4.6f, 16.6f},
             {4.6f, 13.4f},
             {3.0f, 13.4f}},
            1.4f);
}

void paint_flag(Icon, const IconCanvas& c) {
  c.line(4.4f, 2.8f, 4.4f, 17.2f, 1.42f);
  c.polygon({{4.4f, 3.6f}, {15.8f, 3.6f}, {13.0f, 7.6f}, {15.8f, 11.6f}, {4.4f, 11.6f}}, 0.6f);
}

void paint_award(Icon, const IconCanvas& c) {
  c.circle(10.0f, 7.8f, 5.0f);
  c.circle(10.0f, 7.8f, 2.0f);
  // The ribbon ends start about 5.05 from the medal's centre, just on its outer ring of radius
  // 5.0.
  c.polyline({{7.2f, 12.0f}, {6.2f, 17.2f}, {10.0f, 15.4f}, {13.8f, 17.2f}, {12.8f, 12.0f}}, 0.38f);
}

void paint_flame(Icon, const IconCanvas& c) {
  std::vector<ui::Vec2> p;
  // Four curves laid end to end, each starting at the point where the one before stopped. The last
  // argument is false only for the first curve, which has no predecessor.
  append_bezier(p, {10.0f, 17.2f}, {14.4f, 17.2f}, {15.6f, 12.4f}, {12.8f, 8.8f}, 10, false);
  append_bezier(p, {12.8f, 8.8f}, {11.2f, 6.8f}, {11.0f, 4.6f}, {11.6f, 2.8f}, 8, true);
  append_bezier(p, {11.6f, 2.8f}, {7.2f, 5.6f}, {4.4f, 9.4f}, {4.4f, 12.4f}, 10, true);
  append_bezier(p, {4.4f, 12.4f}, {4.4f, 15.4f}, {6.8f, 17.2f}, {10.0f, 17.2f}, 8, true);
  // The last curve ends at (10, 17.2), where the first began, so the repeated point goes before
  // the outline is closed.
  p.pop_back();
  c.polygon(p, 0.38f);
  c.bezier(10.0f, 14.8f, 8.2f, 14.6f, 7.8f, 12.4f, 9.6f, 10.6f, 8);
}

void paint_lightbulb(Icon, const IconCanvas& c) {
  std::vector<ui::Vec2> p;
  append_arc(p, {10.0f, 8.2f}, 5.2f, 0.75f * kPi, 2.25f * kPi, 16);
  // The arc ends at the lower right, about (13.7, 11.9), so the right corner of the neck must come
  // first; swapped, the outline would cross itself.
  p.push_back({12.2f, 14.0f});
  p.push_back({7.8f, 14.0f});
  c.polygon(p, 0.6f);
  c.line(8.0f, 16.6f, 12.0f, 16.6f, 1.42f);
  c.polyline({{8.6f, 10.0f}, {10.0f, 11.4f}, {11.4f, 10.0f}}, 0.38f);
}

}  // namespace

bool paint_social_icon(Icon icon, const IconCanvas& c) {
  // The painters have internal linkage, so an entry here is what makes one reachable. They share
  // one signature for the table's sake, which is why each takes an Icon it leaves unnamed.
  static constexpr IconPainter kPainters[] = {
      {Icon::Bell, paint_bell},
      {Icon::BellOff, paint_bell_off},
      {Icon::Tag, paint_tag},
      {Icon::Hash, paint_hash},
      {Icon::Sparkles, paint_sparkles},
      {Icon::Star, paint_star},
      {Icon::Heart, paint_heart},
      {Icon::User, paint_user},
      {Icon::Users, paint_users},
      {Icon::UserPlus, paint_user_plus},
      {Icon::Mail, paint_mail},
      {Icon::Send, paint_send},
      {Icon::Message, paint_message},
      {Icon::Flag, paint_flag},
      {Icon::Award, paint_award},
      {Icon::Flame, paint_flame},
      {Icon::Lightbulb, paint_lightbulb},
  };
  return paint_from(kPainters, icon, c);
}

}  // namespace ostrel
