/*
 * Paints the kit's picture sheets from fixed pixel coordinates in which y grows downwards, so an
 * angle of -pi/2 points up and growing angles run clockwise. Small helpers build point lists for
 * arcs and ellipses or wrap single painter calls, and the three public painters combine them.
 * Later shapes cover earlier ones, so the order of calls is part of each drawing. The reel is laid
 * out around one centre, the logotype is collected first and then shifted into the middle, and
 * each channel print works from its cell's origin.
 */
#include "artwork.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace ostrel::pictures {
namespace {

using ui::Color32;
using ui::Vec2;

constexpr float kPi = std::numbers::pi_v<float>;

// The casts keep the low eight bits after each shift, so 0x205253 gives 0x20, 0x52 and 0x53.
constexpr Color32 hex(std::uint32_t rgb) {
  return Color32::from_rgb(static_cast<std::uint8_t>(rgb >> 16),
                           static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb));
}

Color32 hex_alpha(std::uint32_t rgb, std::uint8_t alpha) {
  return Color32::from_rgba_unmultiplied(static_cast<std::uint8_t>(rgb >> 16),
                                         static_cast<std::uint8_t>(rgb >> 8),
                                         static_cast<std::uint8_t>(rgb), alpha);
}

// The reel's colours, shared with the tape deck that shows it.
constexpr Color32 kInk = hex(0x0C1B24);
constexpr Color32 kRim = hex(0x79CBB4);
constexpr Color32 kFlange = hex(0x205253);
constexpr Color32 kFlangeDeep = hex(0x173E3F);
constexpr Color32 kHubPlate = hex(0x2B6A6A);
constexpr Color32 kPack = hex(0x783F2F);
constexpr Color32 kPackRingDark = hex(0x442B2A);
constexpr Color32 kPackRingLight = hex(0xAA5A39);
constexpr Color32 kPackEdge = hex(0xEE7747);
// paint_reel repeats this value as a literal for its two translucent glints, so a change of tint
// has to be made there too.
constexpr Color32 kHighlight = hex(0xFFEDC9);

// The prints' colours.
constexpr Color32 kCabinet = hex(0x2F3A44);
constexpr Color32 kCabinetDeep = hex(0x1B232B);
constexpr Color32 kSteel = hex(0x9AA7B1);
constexpr Color32 kSilver = hex(0xC9D3DA);
constexpr Color32 kGrille = hex(0x8F9BA5);
constexpr Color32 kBody = hex(0x3A4650);
constexpr Color32 kGold = hex(0xE2B65B);
constexpr Color32 kBrassDeep = hex(0xB8892F);
constexpr Color32 kBrassLight = hex(0xF4D27A);
constexpr Color32 kShell = hex(0xB8322E);
constexpr Color32 kShellDeep = hex(0x8E2422);
constexpr Color32 kHead = hex(0xF1EEE6);
constexpr Color32 kHeadRing = hex(0xC9C2B2);
constexpr Color32 kWood = hex(0xD9A45B);
constexpr Color32 kRosewood = hex(0x6B3E26);
constexpr Color32 kLacquer = hex(0xC8412D);
constexpr Color32 kString = hex(0xE6E6E6);
constexpr Color32 kScreen = hex(0x79CBB4);
constexpr Color32 kIvory = hex(0xF4F1EA);
constexpr Color32 kKeyGap = hex(0xB9B2A3);
constexpr Color32 kEbony = hex(0x141A20);

// Returns n + 1 points, both ends included. n is the divisor and must be at least 1. With a1 below
// a0 the points run the other way round, which annular_sector and the hook of the t rely on.
std::vector<Vec2> arc_points(Vec2 c, float r, float a0, float a1, int n) {
  std::vector<Vec2> out;
  out.reserve(static_cast<std::size_t>(n) + 1);
  for (int i = 0; i <= n; ++i) {
    const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

// From 0 to pi the points trace the lower half, which snare_drum uses for the front of the bottom
// rim.
std::vector<Vec2> ellipse_points(Vec2 c, float rx, float ry, float a0, float a1, int n) {
  std::vector<Vec2> out;
  for (int i = 0; i <= n; ++i) {
    const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(n);
    out.push_back({c.x + rx * std::cos(a), c.y + ry * std::sin(a)});
  }
  return out;
}

// The band between two radii and two angles, as one closed outline.
std::vector<Vec2> annular_sector(Vec2 c, float inner, float outer, float a0, float a1) {
  std::vector<Vec2> out = arc_points(c, outer, a0, a1, 40);
  // The inner arc is walked from a1 back to a0 so that the outline goes round the band once;
  // walked the same way as the outer arc, the two joining edges would cross. The result has 41 +
  // 25 = 66 points.
  const auto back = arc_points(c, inner, a1, a0, 24);
  out.insert(out.end(), back.begin(), back.end());
  return out;
}

void disc(const ui::Painter& p, Vec2 c, float r, Color32 fill) {
  p.circle(c, r, fill, {});
}

void ring(const ui::Painter& p, Vec2 c, float r, float width, Color32 colour) {
  p.circle(c, r, Color32::transparent(), {width, colour});
}

void stroke(const ui::Painter& p, std::vector<Vec2> points, float width, Color32 colour) {
  p.polyline(std::move(points), {width, colour}, ui::LineCap::round, ui::LineJoin::round);
}

void box(const ui::Painter& p, Vec2 a, Vec2 b, float radius, Color32 fill) {
  p.rect_filled({a, b}, ui::CornerRadius::same(radius), fill);
}

// Takes the list by value, so a caller can pass a braced list or move in one it no longer needs.
std::vector<Vec2> offset(std::vector<Vec2> points, Vec2 by) {
  for (Vec2& q : points) q += by;
  return points;
}

// ---- the reel ----

}  // namespace

// All radii are measured from the middle of the 640 x 640 picture; the flange's 304 leaves 16
// pixels clear on each side. The hub's discs are nested, so each has to follow the larger one
// beneath it.
void paint_reel(const ui::Painter& p) {
  const Vec2 c{320, 320};
  disc(p, c, 304, kFlange);
  ring(p, c, 299, 9, kRim);
  ring(p, c, 282, 3, kFlangeDeep);
  // Three windows in the flange, each showing the wound tape and the dark space beyond it.
  for (int k = 0; k < 3; ++k) {
    // The window centres lie at -90, 30 and 150 degrees, the first straight up. Each window spans
    // 1.6 of the 2.09 radians between centres, which leaves spokes of about 0.49.
    const float mid = -kPi / 2.0f + static_cast<float>(k) * 2.0f * kPi / 3.0f;
    const float a0 = mid - 0.80f;
    const float a1 = mid + 0.80f;
    p.polygon(annular_sector(c, 124, 262, a0, a1), kInk, {6, kFlangeDeep});
    // The pack stops at radius 232, so ink stays visible from there to 262. Its angles are pulled
    // in by 0.02 to cover less of the outline drawn just before.
    p.polygon(annular_sector(c, 128, 232, a0 + 0.02f, a1 - 0.02f), kPack, {});
    for (const auto& [r, colour] :
         {std::pair{152.0f, kPackRingDark}, std::pair{176.0f, kPackRingLight},
          std::pair{198.0f, kPackRingDark}, std::pair{216.0f, kPackRingLight}})
      stroke(p, arc_points(c, r, a0 + 0.03f, a1 - 0.03f, 32), 3, colour);
    stroke(p, arc_points(c, 231, a0 + 0.03f, a1 - 0.03f, 36), 5, kPackEdge);
  }
  // The hub with its screws and the spindle's three drive tabs.
  disc(p, c, 104, kHubPlate);
  ring(p, c, 104, 5, kRim);
  for (int k = 0; k < 3; ++k) {
    // The screws sit at -30, 90 and 210 degrees, midway between the windows and so in line with
    // the spokes.
    const float a = -kPi / 6.0f + static_cast<float>(k) * 2.0f * kPi / 3.0f;
    const Vec2 s = c + Vec2{std::cos(a), std::sin(a)} * 80.0f;
    disc(p, s, 8, kHighlight);
    stroke(p,
           {s - Vec2{std::cos(a + 1.0f), std::sin(a + 1.0f)} * 5.0f,
            s + Vec2{std::cos(a + 1.0f), std::sin(a + 1.0f)} * 5.0f},
           2.5f, kFlangeDeep);
  }
  disc(p, c, 60, kInk);
  disc(p, c, 30, hex(0xD9CDB0));
  for (int k = 0; k < 3; ++k) {
    const float a = -kPi / 2.0f + static_cast<float>(k) * 2.0f * kPi / 3.0f;
    // u points outwards along the tab and n lies at right angles to it. The tab widens from 12 at
    // radius 16 to 14 at radius 33; it runs past the 30 pixel disc into ink of its own colour, so
    // it reads as a notch cut in from the edge.
    const Vec2 u{std::cos(a), std::sin(a)};
    const Vec2 n{-u.y, u.x};
    p.polygon({c + u * 16.0f - n * 6.0f, c + u * 33.0f - n * 7.0f, c + u * 33.0f + n * 7.0f,
               c + u * 16.0f + n * 6.0f},
              kInk, {});
  }
  // Light catching the rim at the upper left.
  stroke(p, arc_points(c, 291, 3.55f, 4.35f, 40), 6, hex_alpha(0xFFEDC9, 150));
  stroke(p, arc_points(c, 98, 3.7f, 4.2f, 16), 3, hex_alpha(0xFFEDC9, 120));
}

// ---- the logotype: "tamblin" in round-ended geometric strokes ----

void paint_logotype(const ui::Painter& p) {
  constexpr float kStroke = 19.0f;
  constexpr float kBase = 111.0f;   // baseline of the stroke centres
  constexpr float kXTop = 66.0f;    // x-height of the stroke centres
  constexpr float kAscent = 22.0f;  // top of the ascenders
  constexpr float kBowl = 22.5f;    // (kBase - kXTop) / 2
  constexpr float kGap = 36.0f;     // between the stroke centres of neighbouring letters
  // 66 + 22.5 = 88.5, so the centre line of a bowl touches both the x-height and the baseline.
  const float bowl_y = kXTop + kBowl;
  // The letters are collected first and then centred on the picture.
  std::vector<std::vector<Vec2>> lines;
  struct Ring {
    Vec2 centre;
    float radius, width;
  };
  std::vector<Ring> rings;
  // Left leg, half circle and right leg form one line. The angles from pi to 2 pi pass over the
  // top: for width 40 the legs end at 66 + 20 = 86 and the curve peaks at 66.
  auto arch = [&](float x0, float width) {
    std::vector<Vec2> points{{x0, kBase}, {x0, kXTop + width / 2.0f}};
    const auto top =
        arc_points({x0 + width / 2.0f, kXTop + width / 2.0f}, width / 2.0f, kPi, 2.0f * kPi, 20);
    points.insert(points.end(), top.begin(), top.end());
    points.push_back({x0 + width, kBase});
    lines.push_back(std::move(points));
  };

  // x is where the next letter's stem or bowl begins; each letter before the last advances it by
  // its extent from there plus kGap.
  float x = 0.0f;
  // t
  {
    std::vector<Vec2> stem{{x, kAscent + 12.0f}, {x, kBase - 16.0f}};
    // This quarter circle leaves the stem at (x, 95) and meets the baseline at (x + 16, 111), from
    // where the foot runs level to x + 28.
    const auto hook = arc_points({x + 16.0f, kBase - 16.0f}, 16.0f, kPi, kPi / 2.0f, 10);
    stem.insert(stem.end(), hook.begin(), hook.end());
    stem.push_back({x + 28.0f, kBase});
    lines.push_back(std::move(stem));
    lines.push_back({{x - 16.0f, kXTop}, {x + 26.0f, kXTop}});
  }
  x += 28.0f + kGap;
  // a
  rings.push_back({{x + kBowl, bowl_y}, kBowl, kStroke});
  lines.push_back({{x + 2.0f * kBowl, kXTop}, {x + 2.0f * kBowl, kBase}});
  x += 2.0f * kBowl + kGap;
  // m
  lines.push_back({{x, kXTop}, {x, kBase}});
  arch(x, 40.0f);
  // Starts where the first arch ended, so the two share the middle leg.
  arch(x + 40.0f, 40.0f);
  x += 80.0f + kGap;
  // b
  lines.push_back({{x, kAscent}, {x, kBase}});
  rings.push_back({{x + kBowl, bowl_y}, kBowl, kStroke});
  x += 2.0f * kBowl + kGap;
  // l
  lines.push_back({{x, kAscent}, {x, kBase}});
  x += kGap;
  // i, its dot a little tape reel
  lines.push_back({{x, kXTop}, {x, kBase}});
  rings.push_back({{x, kAscent + 7.0f}, 9.0f, 7.0f});
  x += kGap;
  // n
  lines.push_back({{x, kXTop}, {x, kBase}});
  arch(x, 44.0f);
  // The leftmost point is the t's crossbar, 16 left of its stem, plus half a stroke for the round
  // end. With the n at x = 414 the letters span -25.5 to 467.5, or 493 pixels; the shift is then
  // 153.5 + 25.5 = 179, and both margins are 153.5. A change to the first or last letter has to be
  // carried into these two values.
  const float first = -16.0f - kStroke / 2.0f;
  const float last = x + 44.0f + kStroke / 2.0f;
  const Vec2 shift{(800.0f - (last - first)) / 2.0f - first, 0.0f};
  // The points are moved out, so lines must not be read after this loop.
  for (auto& points : lines) stroke(p, offset(std::move(points), shift), kStroke, Color32::white());
  for (const Ring& r : rings) ring(p, r.centre + shift, r.radius, r.width, Color32::white());
}

// ---- the channel prints ----

namespace {

void loudspeakers(const ui::Painter& p, Vec2 o) {
  for (const float left : {18.0f, 90.0f}) {
    const float cx = left + 30.0f;
    box(p, o + Vec2{left, 14}, o + Vec2{left + 60, 124}, 8, kCabinet);
    box(p, o + Vec2{left + 3, 17}, o + Vec2{left + 57, 20}, 1.5f, hex(0x45525D));
    disc(p, o + Vec2{cx, 40}, 11, kCabinetDeep);
    ring(p, o + Vec2{cx, 40}, 11, 3, kSteel);
    disc(p, o + Vec2{cx, 40}, 4.5f, kSilver);
    disc(p, o + Vec2{cx, 86}, 24, kCabinetDeep);
    ring(p, o + Vec2{cx, 86}, 24, 4, kSteel);
    disc(p, o + Vec2{cx, 86}, 15, kBody);
    disc(p, o + Vec2{cx, 86}, 6.5f, kSilver);
    box(p, o + Vec2{left + 6, 124}, o + Vec2{left + 14, 128}, 1, kCabinetDeep);
    box(p, o + Vec2{left + 46, 124}, o + Vec2{left + 54, 128}, 1, kCabinetDeep);
  }
}

void microphone(const ui::Painter& p, Vec2 o) {
  box(p, o + Vec2{62, 8}, o + Vec2{106, 72}, 22, kSilver);
  // Seven ribs, from y = 20 to 62. The steps are whole numbers, which a float holds exactly, so
  // the last rib is not lost to rounding.
  for (float y = 20; y <= 62; y += 7) stroke(p, {o + Vec2{69, y}, o + Vec2{99, y}}, 2, kGrille);
  stroke(p, {o + Vec2{84, 12}, o + Vec2{84, 68}}, 2, kGrille);
  box(p, o + Vec2{60, 70}, o + Vec2{108, 79}, 3, kGrille);
  box(p, o + Vec2{70, 79}, o + Vec2{98, 104}, 4, kBody);
  disc(p, o + Vec2{84, 90}, 3.5f, kGold);
  // The mount's yoke and the stand.
  stroke(
      p,
      {o + Vec2{54, 56}, o + Vec2{54, 92}, o + Vec2{84, 104}, o + Vec2{114, 92}, o + Vec2{114, 56}},
      5, kCabinet);
  stroke(p, {o + Vec2{84, 104}, o + Vec2{84, 122}}, 7, kCabinet);
  box(p, o + Vec2{52, 120}, o + Vec2{116, 128}, 4, kCabinet);
}

// Builds a cylinder from the back forwards: the bottom ellipse, the flat wall over its upper half,
// the front rim, and then the head, which hides the wall's straight top edge. The wall runs from
// 28 to 140 because both ellipses reach 56 to either side of 84.
void snare_drum(const ui::Painter& p, Vec2 o) {
  const Vec2 top = o + Vec2{84, 66};
  const Vec2 bottom = o + Vec2{84, 106};
  p.polygon(ellipse_points(bottom, 56, 15, 0, 2 * kPi, 48), kShellDeep, {});
  box(p, o + Vec2{28, 66}, o + Vec2{140, 106}, 0, kShell);
  for (const float x : {40.0f, 62.0f, 84.0f, 106.0f, 128.0f}) {
    box(p, o + Vec2{x - 3, 74}, o + Vec2{x + 3, 98}, 2, kSilver);
  }
  stroke(p, ellipse_points(bottom, 56, 15, 0, kPi, 32), 4, kSilver);
  p.polygon(ellipse_points(top, 56, 15, 0, 2 * kPi, 48), kHead, {4, kSilver});
  p.polygon(ellipse_points(top, 44, 10, 0, 2 * kPi, 40), Color32::transparent(), {2, kHeadRing});
  // Two sticks resting across the head.
  stroke(p, {o + Vec2{30, 16}, o + Vec2{104, 58}}, 7, kWood);
  stroke(p, {o + Vec2{140, 12}, o + Vec2{68, 58}}, 7, kWood);
  disc(p, o + Vec2{30, 16}, 5, hex(0xEBC78E));
  disc(p, o + Vec2{140, 12}, 5, hex(0xEBC78E));
}

void bass_head(const ui::Painter& p, Vec2 o) {
  // Neck with frets, then the headstock with four tuners in a row.
  box(p, o + Vec2{72, 78}, o + Vec2{96, 136}, 0, kRosewood);
  for (float y = 92; y < 136; y += 14) stroke(p, {o + Vec2{73, y}, o + Vec2{95, y}}, 2.5f, kSilver);
  box(p, o + Vec2{70, 76}, o + Vec2{98, 81}, 1, kHead);
  p.polygon(offset({{70, 77}, {98, 77}, {106, 58}, {112, 16}, {100, 6}, {80, 8}, {66, 42}}, o),
            hex(0x1F2A33), {3, kSteel});
  for (int i = 0; i < 4; ++i) {
    const float y = 64.0f - 14.0f * static_cast<float>(i);
    const float post_x = 86.0f - 2.0f * static_cast<float>(i);
    stroke(p, {o + Vec2{post_x - 24, y}, o + Vec2{post_x, y}}, 4, kSteel);
    box(p, o + Vec2{post_x - 40, y - 5}, o + Vec2{post_x - 24, y + 5}, 4, kSilver);
    disc(p, o + Vec2{post_x, y}, 4, kSilver);
    // The strings cross the nut at 76, 81.3, 86.6 and 91.9, inside the neck's 72 to 96, and then
    // run straight down to the cell's lower edge.
    const float sx = 76.0f + 5.3f * static_cast<float>(i);
    stroke(p, {o + Vec2{post_x, y}, o + Vec2{sx, 79}, o + Vec2{sx, 136}}, 1.6f, kString);
  }
}

void electric_guitar(const ui::Painter& p, Vec2 o) {
  // Neck to the upper right, body at the lower left.
  stroke(p, {o + Vec2{84, 74}, o + Vec2{138, 22}}, 11, kWood);
  stroke(p, {o + Vec2{84, 74}, o + Vec2{138, 22}}, 6, kRosewood);
  p.polygon(offset({{134, 18}, {150, 4}, {160, 10}, {146, 28}}, o), kWood, {});
  for (const Vec2 t : {Vec2{146, 8}, Vec2{152, 14}, Vec2{140, 14}}) disc(p, o + t, 2.6f, kSilver);
  // Three overlapping discs of one colour merge into the body; they follow the neck so that they
  // cover its lower end.
  disc(p, o + Vec2{56, 96}, 34, kLacquer);
  disc(p, o + Vec2{82, 70}, 22, kLacquer);
  disc(p, o + Vec2{52, 62}, 14, kLacquer);
  p.polygon(offset({{40, 78}, {74, 58}, {92, 72}, {70, 104}, {44, 104}}, o), kHead, {});
  for (const float t : {0.0f, 1.0f}) {
    const Vec2 c = o + Vec2{66 - 12 * t, 80 + 12 * t};
    p.polygon({c + Vec2{-8, -6}, c + Vec2{-2, -12}, c + Vec2{8, 6}, c + Vec2{2, 12}}, kEbony, {});
  }
  p.polygon(offset({{36, 102}, {44, 94}, {52, 102}, {44, 110}}, o), kSilver, {});
  // Shifting x and y by the same amount moves a string almost at right angles to its direction of
  // (96, -82), so the three run parallel, about 2.8 pixels apart.
  for (const float s : {-2.0f, 0.0f, 2.0f})
    stroke(p, {o + Vec2{44 + s, 102 + s}, o + Vec2{140 + s, 20 + s}}, 0.9f, kString);
  disc(p, o + Vec2{36, 118}, 4, kSilver);
  disc(p, o + Vec2{26, 108}, 4, kSilver);
}

void synthesizer(const ui::Painter& p, Vec2 o) {
  box(p, o + Vec2{10, 38}, o + Vec2{158, 112}, 8, kCabinet);
  box(p, o + Vec2{14, 42}, o + Vec2{154, 66}, 5, hex(0x232C34));
  for (int i = 0; i < 4; ++i) {
    const Vec2 c = o + Vec2{30.0f + 20.0f * static_cast<float>(i), 54};
    disc(p, c, 7, kSilver);
    const float a = -2.4f + 0.9f * static_cast<float>(i);
    stroke(p, {c, c + Vec2{std::cos(a), std::sin(a)} * 5.5f}, 2, kCabinetDeep);
  }
  box(p, o + Vec2{104, 47}, o + Vec2{148, 61}, 2, kScreen);
  stroke(p,
         {o + Vec2{108, 57}, o + Vec2{116, 51}, o + Vec2{124, 56}, o + Vec2{132, 50},
          o + Vec2{144, 55}},
         1.6f, hex(0x173E3F));
  const float left = 18.0f;
  const float right = 150.0f;
  const int whites = 14;
  const float key = (right - left) / static_cast<float>(whites);
  box(p, o + Vec2{left, 70}, o + Vec2{right, 106}, 2, kIvory);
  for (int i = 1; i < whites; ++i) {
    const float x = left + key * static_cast<float>(i);
    stroke(p, {o + Vec2{x, 71}, o + Vec2{x, 105}}, 1.2f, kKeyGap);
  }
  for (int i = 1; i < whites; ++i) {
    // i is the gap to the left of white key i, with key 0 a C. Skipping 3, 7 and 10 of the 13 gaps
    // leaves ten black keys for the two octaves.
    const int in_octave = i % 7;
    if (in_octave == 3 || in_octave == 0) continue;  // no black key between E-F and B-C
    const float x = left + key * static_cast<float>(i);
    box(p, o + Vec2{x - 2.8f, 70}, o + Vec2{x + 2.8f, 92}, 1, kEbony);
  }
}

void trumpet(const ui::Painter& p, Vec2 o) {
  // The main loop below the valves, the leadpipe, the bell and the three valves.
  p.rect({o + Vec2{36, 64}, o + Vec2{104, 96}}, ui::CornerRadius::same(15), Color32::transparent(),
         {7, kGold}, ui::StrokeKind::middle);
  stroke(p, {o + Vec2{16, 64}, o + Vec2{104, 64}}, 8, kGold);
  stroke(p, {o + Vec2{20, 62}, o + Vec2{100, 62}}, 2, hex(0xFFF0C0));
  p.polygon(offset({{8, 58}, {18, 60}, {18, 68}, {8, 70}}, o), kBrassDeep, {});
  p.polygon(offset({{98, 58}, {146, 36}, {152, 64}, {146, 92}, {98, 70}}, o), kGold, {});
  // Spans y = 36 to 92, like the bell's corners at x = 146, so the oval closes the flare.
  p.polygon(ellipse_points(o + Vec2{150, 64}, 6, 28, 0, 2 * kPi, 28), kBrassLight, {});
  for (const float x : {52.0f, 66.0f, 80.0f}) {
    box(p, o + Vec2{x, 40}, o + Vec2{x + 10, 76}, 2, hex(0xC99A3E));
    box(p, o + Vec2{x - 1, 38}, o + Vec2{x + 11, 44}, 2, kBrassLight);
    stroke(p, {o + Vec2{x + 5, 38}, o + Vec2{x + 5, 30}}, 3, kBrassDeep);
    disc(p, o + Vec2{x + 5, 28}, 5, kHead);
  }
}

}  // namespace

void paint_channel_prints(const ui::Painter& p) {
  using Cell = void (*)(const ui::Painter&, Vec2);
  // The position in this array is the cell number in the sheet, so reordering moves the prints;
  // the loop's count has to match its length.
  constexpr Cell cells[] = {loudspeakers,    microphone,  snare_drum, bass_head,
                            electric_guitar, synthesizer, trumpet};
  for (int i = 0; i < 7; ++i) {
    // Cells fill row by row: the trumpet, i = 6, gets column 0 and row 2, so its origin is (0,
    // 272).
    const Vec2 origin{168.0f * static_cast<float>(i % 3), 136.0f * static_cast<float>(i / 3)};
    // The clip keeps round line ends that run past the cell, such as those of the bass strings at
    // y = 136, out of the neighbouring cells.
    cells[i](p.with_clip_rect({origin, origin + Vec2{168, 136}}), origin);
  }
}

}  // namespace ostrel::pictures
