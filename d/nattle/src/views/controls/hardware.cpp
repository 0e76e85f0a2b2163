/*
 * Paints the hardware look of the controls: screws, knobs with their scales, faders, lamps and
 * switches. Callers pass a rectangle, a value or state and a skin, and each painter layers its
 * shapes from back to front, so the order of the calls decides what is seen. paint_switch works
 * out the shared places once and hands them to the painter of the skin's style, and several of
 * these reuse the LED, the lamp window and the kit cap. Nothing is remembered between calls.
 */
#include "nattle/views/hardware.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ostrel/primitives/color.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/instrument/caps.h"
#include "ostrel/studio/instrument/knob.h"
#include "ui/painter.h"
#include "ui/response.h"
#include "ui/shapes.h"

namespace nattle::views {
namespace {

using ostrel::studio::GradientStop;
using ostrel::studio::paint_gradient_rect;
using ostrel::studio::rgb_hex;
using ui::Color32;
using ui::Rect;
using ui::Stroke;
using ui::Vec2;

constexpr float kPi = std::numbers::pi_v<float>;

// c × k in linear light.
Color32 dim(Color32 c, float k) {
  return ostrel::fade_linear(c, k);
}
// Each channel a·(1 − t) + b·t in sRGB bytes.
Color32 mix(Color32 a, Color32 b, float t) {
  return ostrel::mix_opaque(a, b, t);
}
Color32 black_at(std::uint8_t alpha) {
  return Color32::from_rgba_unmultiplied(0, 0, 0, alpha);
}
Rect centred(Vec2 c, float w, float h) {
  return {{c.x - w * 0.5f, c.y - h * 0.5f}, {c.x + w * 0.5f, c.y + h * 0.5f}};
}
void gradient(const ui::Painter& p, Rect r, Color32 top, Color32 bottom, float radius = 0.0f) {
  const GradientStop stops[] = {{0.0f, top}, {1.0f, bottom}};
  paint_gradient_rect(p, r, false, stops, radius);
}

// The angle is fixed at -π/2, straight up with y pointing down, because a switch cap has no value
// to point at. It is the angle paint_knob_scale reaches at value 0.5.
void paint_kit_cap(const ui::Painter& p, Vec2 c, float radius, std::uint8_t style, bool pressed,
                   Color32 accent) {
  // A pressed cap sits half a point lower.
  ostrel::studio::paint_knob(p, c.x, c.y + (pressed ? 0.5f : 0.0f), radius, style, -kPi / 2.0f,
                             accent);
}

}  // namespace

// The counts are odd so that one tick falls exactly on the middle of the range: index 10 of 21, 5
// of 11 or 4 of 9. paint_knob_scale relies on this for its middle mark and divides by the count
// less one.
int knob_tick_count(float knob_size, std::uint8_t style) noexcept {
  if (style == 3 || style == 6) return 21;
  return knob_size < 34.0f ? 9 : 11;
}

// A disabled switch moves 36% of the way from its accent to a dark brown, so its hue can still be
// made out.
ui::Color32 switch_accent(const ControlSkin& skin, bool enabled) noexcept {
  return enabled ? skin.accent : mix(skin.accent, rgb_hex(0x453D36), 0.36f);
}

float fader_cap_y(ui::Rect rect, float travel, float value) noexcept {
  const float g = rect.center().y + travel * 0.5f;
  return g - value * travel;
}

void paint_screw(const ui::Painter& p, ui::Vec2 c, float angle) {
  p.circle({c.x, c.y + 0.8f}, 4.6f, rgb_hex(0x08090A), {});
  p.circle(c, 4.0f, rgb_hex(0x737477), {});
  p.circle({c.x - 0.4f, c.y - 0.65f}, 3.4f, rgb_hex(0xB7BABC), {});
  p.circle({c.x, c.y + 0.7f}, 2.9f, rgb_hex(0x747575), {});
  // Two strokes a quarter turn apart form the cross slot. They come last, on top of the discs that
  // shade the head.
  for (const float a : {angle, angle + kPi / 2.0f}) {
    const Vec2 d{2.45f * std::cos(a), 2.45f * std::sin(a)};
    p.line_segment(c - d, c + d, Stroke{1.0f, rgb_hex(0x1C1F23)});
  }
}

// The scale sweeps 270°, from 0.75π at the lower left over the top to 2.25π at the lower right, as
// y points down. The value is expected in 0..1.
void paint_knob_scale(const ui::Painter& p, ui::Rect rect, float s, float value, std::uint8_t style,
                      const ControlSkin& skin, bool arc_on) {
  const Vec2 c = rect.center();
  // The ticks are centred 4.1 points outside the knob's radius. The longest reaches 2.3 inwards,
  // which leaves 1.8 points between it and the knob.
  const float radius = s * 0.5f + 4.1f;
  const int n = knob_tick_count(s, style);
  for (int i = 0; i < n; ++i) {
    const float f = static_cast<float>(i) / static_cast<float>(n - 1);
    const float theta = (0.75f + 1.5f * f) * kPi;
    const Vec2 u{std::cos(theta), std::sin(theta)};
    const Vec2 at = c + u * radius;
    const bool major = i == 0 || i == n - 1 || i == n / 2;
    const Color32 colour = dim(skin.scale, major ? 0.96f : 0.68f);
    if (style == 1 || style == 5 || style == 8) {
      p.circle(at, major ? 1.55f : 0.92f, colour, {});
    } else if (style == 6) {
      // Ticks up to and including the value are lit: at 0.5, indices 0 to 10 of the 21. At 0 the
      // first tick is still lit, so arc_on is what turns the whole arc dark.
      const Color32 lit = arc_on && f <= value ? skin.accent : dim(skin.scale, 0.35f);
      p.line_segment(at - u * 1.5f, at + u * 1.5f, Stroke{1.85f, lit});
    } else {
      const float h = major ? 2.3f : 1.25f;
      p.line_segment(at - u * h, at + u * h, Stroke{major ? 1.55f : 0.9f, colour});
    }
  }
  // The pointer uses the same sweep as the ticks, so the two formulas must change together or the
  // knob will point beside its scale.
  ostrel::studio::paint_knob(p, c.x, c.y, s * 0.5f, style, (0.75f + 1.5f * value) * kPi,
                             skin.accent);
}

// Here a is the travel in points, centred on the rectangle; the cap's centre moves along it, so at
// either end half of the cap stands out beyond the slot.
void paint_fader(const ui::Painter& p, ui::Rect rect, float a, float value, bool compact,
                 const ControlSkin& skin) {
  const float x = rect.center().x;
  // The bottom of the travel, worked out as in fader_cap_y. The two must agree, or the cap no
  // longer lines up with the marks.
  const float g = rect.center().y + a * 0.5f;
  for (int i = 0; i <= 12; ++i) {
    // Thirteen marks divide the travel into twelfths. Mark 6, the middle, is the strongest; 0, 3,
    // 9 and 12 are medium and the others faint.
    const bool third = i % 3 == 0 && i != 6;
    const float t = i == 6 ? 0.85f : third ? 0.56f : 0.27f;
    const float u = i == 6 || third ? 0.36f : 0.27f;
    // The cap of 25 points keeps the marks short on a wide fader: at a width of 100 the middle
    // mark would reach 36 to each side.
    const float half = std::min(u * rect.width(), 25.0f);
    const float y = g - static_cast<float>(i) * a / 12.0f;
    p.line_segment({x - half, y}, {x + half, y}, Stroke{0.95f, dim(skin.scale, t)});
  }
  const Rect slot{{x - 2.5f, g - a}, {x + 2.5f, g}};
  p.rect_filled(slot.expand(1.0f), {}, Color32::from_rgba_unmultiplied(0x3A, 0x3A, 0x3A, 58));
  p.rect_filled(slot, {}, rgb_hex(0x101214));

  const Rect cap =
      centred({x, fader_cap_y(rect, a, value)}, compact ? 25.0f : 27.0f, compact ? 13.0f : 21.0f);
  p.rect_filled(cap.translate({1.0f, 2.0f}).expand(1.0f), ui::CornerRadius::same(1.0f),
                black_at(110));
  p.rect_filled(cap.expand(0.8f), {}, rgb_hex(0x151619));
  if (compact) {
    gradient(p, cap, rgb_hex(0x676F74), rgb_hex(0x262A30));
    // The insets suit the compact cap of 25 by 13 and leave a lamp of 19 by 3. A cap 10 points
    // high or less would leave the lamp no height.
    const Rect lamp{{cap.min.x + 3.0f, cap.min.y + 5.0f}, {cap.max.x - 3.0f, cap.max.y - 5.0f}};
    paint_lamp_window(p, lamp, skin.accent, true);
  } else {
    const GradientStop stops[] = {{0.0f, rgb_hex(0xFAF5E8)},
                                  {0.36f, rgb_hex(0x9C9B98)},
                                  {0.75f, rgb_hex(0xE0DFDD)},
                                  {1.0f, rgb_hex(0x787578)}};
    paint_gradient_rect(p, cap, false, stops);
    const float cy = cap.center().y;
    // The line crosses the cap at its centre, which is the height that stands for the value.
    p.line_segment({cap.min.x, cy}, {cap.max.x, cy}, Stroke{2.0f, skin.line});
  }
}

void paint_bat_toggle(const ui::Painter& p, ui::Vec2 c, bool on, bool compact) {
  p.circle({c.x + 0.4f, c.y + 1.6f}, 10.2f, black_at(114), {});
  ostrel::studio::paint_knob_bezel(p, c.x, c.y, 10.0f);
  p.circle(c, 5.7f, rgb_hex(0x161513), {});
  const float e = compact ? 8.5f : 12.0f;
  // With y pointing down, on puts the tip above the pivot and off below it.
  const Vec2 tip{c.x, on ? c.y - e : c.y + e};
  p.line_segment(c, {tip.x + 1.0f, tip.y + 2.0f}, Stroke{7.0f, black_at(112)});
  // Centred halfway between pivot and tip with height e, the lever spans exactly from one to the
  // other in both positions, so no case for on or off is needed.
  const Rect lever = centred({c.x, (c.y + tip.y) * 0.5f}, 7.0f, e);
  const GradientStop stops[] = {{0.0f, rgb_hex(0x615958)},
                                {0.36f, rgb_hex(0xFFFBF2)},
                                {0.62f, rgb_hex(0x9C9288)},
                                {1.0f, rgb_hex(0x302C2B)}};
  paint_gradient_rect(p, lever, true, stops, 1.0f);
  p.circle(tip, 4.3f, rgb_hex(0x454344), {});
  p.circle({tip.x - 0.5f, tip.y - 0.8f}, 3.6f, rgb_hex(0xCDCFCD), {});
  p.circle({tip.x - 1.0f, tip.y - 2.0f}, 1.5f, rgb_hex(0xFFF9EF), {});
}

// When lit, the glow spreads 4 points beyond the rectangle, so the caller needs to leave that much
// room around it.
void paint_lamp_window(const ui::Painter& p, ui::Rect rect, ui::Color32 c, bool lit) {
  p.rect_filled(rect.expand(1.0f), {}, rgb_hex(0x101214));
  if (lit) {
    // The glow goes from the widest and faintest layer to the narrowest and strongest, because a
    // wider layer painted later would cover the ones inside it.
    p.rect_filled(rect.expand(4.0f), {}, dim(c, 0.07f));
    p.rect_filled(rect.expand(2.0f), {}, dim(c, 0.17f));
    p.rect_filled(rect.expand(1.0f), {}, dim(c, 0.32f));
    gradient(p, rect, mix(c, Color32::white(), 0.67f), c);
  } else {
    // The last argument is the share of black, so an unlit window keeps 21% of its colour at the
    // lower end.
    gradient(p, rect, rgb_hex(0x26282A), mix(c, Color32::black(), 0.79f));
  }
}

void paint_led(const ui::Painter& p, ui::Vec2 c, float r, ui::Color32 colour, bool lit) {
  p.circle({c.x, c.y + 0.75f}, r + 1.6f, Color32::from_rgba_unmultiplied(0x50, 0x50, 0x50, 80), {});
  p.circle(c, r + 1.3f, rgb_hex(0x141112), {});
  if (lit) {
    // The halo reaches 3.6 times the radius, about 17 points for an LED of 4.8. Whatever should
    // stay clear of it has to be painted afterwards.
    p.circle(c, 3.6f * r, dim(colour, 0.05f), {});
    p.circle(c, 2.6f * r, dim(colour, 0.09f), {});
    p.circle(c, 1.77f * r, dim(colour, 0.27f), {});
    p.circle(c, 1.2f * r, dim(colour, 0.54f), {});
    p.circle(c, r, colour, {});
    p.circle({c.x - 0.09f * r, c.y - 0.14f * r}, 0.56f * r, mix(colour, Color32::white(), 0.78f),
             {});
  } else {
    // The order of the colours is the reverse of that in paint_lamp_window: here 0.17 is the share
    // of the LED's own colour in a near-black base.
    p.circle(c, r, mix(rgb_hex(0x1B1819), colour, 0.17f), {});
  }
  p.circle({c.x - 0.25f * r, c.y - 0.41f * r}, 0.24f * r,
           Color32::from_rgba_unmultiplied(255, 255, 255, 150), {});
}

void paint_lever(const ui::Painter& p, ui::Rect rect, bool on, bool pressed) {
  p.rect_filled(rect.expand(2.5f), ui::CornerRadius::same(1.0f), rgb_hex(0x0E0E0E));
  const Rect face = pressed ? rect.translate({0.0f, 0.6f}) : rect;
  if (on)
    gradient(p, face, rgb_hex(0x631813), rgb_hex(0xEF311D));
  else
    gradient(p, face, rgb_hex(0x582222), rgb_hex(0x2E100B));
  // The marks are placed from the resting rectangle, not from the pressed face. Their offsets are
  // fixed and reach 10 points up and about 9 down, which fits the smaller lever's height of 26; a
  // much shorter one would not hold them.
  const Vec2 c = rect.center();
  const Color32 mark = rgb_hex(0xFFDDD5);
  p.line_segment({c.x, c.y - 10.0f}, {c.x, c.y - 4.0f}, Stroke{1.6f, mark});
  p.circle({c.x, c.y + 6.0f}, 2.8f, Color32::transparent(), Stroke{1.0f, mark});
  // The shading line lies along the lower edge when on and along the upper edge when off, which
  // makes the lever look tipped.
  const float y = on ? rect.max.y - 2.0f : rect.min.y + 1.0f;
  p.line_segment({rect.min.x, y}, {rect.max.x, y},
                 Stroke{1.7f, Color32::from_rgba_unmultiplied(0x64, 0x64, 0x64, 100)});
}

namespace {

// Where a switch of one rectangle puts its parts.
struct SwitchPlace {
  // The centre of the switch's whole rectangle; the styles that do not use led_at and cap_at place
  // their parts from it.
  Vec2 c;
  bool compact;
  // Already dulled by switch_accent when the switch is disabled, so the style painters need not
  // know about enabled.
  Color32 accent;
  Vec2 led_at;  // the LED and cap places of the cap styles
  Vec2 cap_at;
  float cap_r;
};

// Styles 0..3: an LED over a kit cap; style 3 rings the cap, lit when on.
void paint_cap_switch(const ui::Painter& p, const SwitchPlace& at, std::uint8_t style, bool on,
                      bool pressed) {
  // The LED comes before the cap because its halo can reach under it: in the compact form the
  // places are 21 points apart, while the halo's 11.5 and the cap's 10.7 add up to 22.2.
  paint_led(p, at.led_at, at.compact ? 3.2f : 4.8f, at.accent, on);
  // Maps the switch style to the kit's own cap number: 1 to 3, 2 to 7, and both 0 and 3 to 9.
  const std::uint8_t kit = style == 1 ? 3 : style == 2 ? 7 : 9;
  if (style == 3) {
    const float r = 1.12f * at.cap_r;
    if (on) {
      // The wide, faint stroke is laid down first as a glow, and the thin ring in the full accent
      // goes over it.
      p.circle(at.cap_at, r, Color32::transparent(),
               Stroke{0.42f * at.cap_r, dim(at.accent, 0.2f)});
      p.circle(at.cap_at, r, Color32::transparent(), Stroke{0.11f * at.cap_r, at.accent});
    } else {
      p.circle(at.cap_at, r, Color32::transparent(), Stroke{0.11f * at.cap_r, rgb_hex(0x52575B)});
    }
  }
  paint_kit_cap(p, at.cap_at, at.cap_r, kit, pressed, at.accent);
}

// Style 6: a power key that sinks when on or pressed, glowing in the accent.
void paint_power_key(const ui::Painter& p, const SwitchPlace& at, float width, bool on,
                     bool pressed) {
  const Vec2 c = at.c;
  // Leaves 4 points on each side within limits: a width of 35 gives a key of 27, widths up to 29
  // give 21, and widths from 41 give 33.
  const float w = std::clamp(width - 8.0f, 21.0f, 33.0f);
  const float h = at.compact ? 19.0f : 25.0f;
  const Rect body = centred(c, w, h).expand(2.3f);
  p.rect_filled(body, ui::CornerRadius::same(1.0f), rgb_hex(0x171318));
  // The face rests 0.6 points above the body's top edge and sinks to 1.2 below it. Pressing a key
  // that is already on does not move it further.
  const float top = on || pressed ? body.min.y + 1.2f : body.min.y - 0.6f;
  const Rect face = Rect::from_min_size({c.x - w * 0.5f, top}, {w, h});
  if (on) {
    p.rect_filled(face.expand(4.0f), {}, dim(at.accent, 0.11f));
    gradient(p, face, mix(at.accent, Color32::white(), 0.63f), at.accent);
  } else {
    gradient(p, face, rgb_hex(0x59505B), rgb_hex(0x322931));
  }
  ostrel::paint_icon(ostrel::Icon::Power, p, centred(face.center(), 15.0f, 15.0f),
                     on ? rgb_hex(0x391923) : rgb_hex(0xFDE7CF));
  // The compact key has no LED, so the colour of its face and icon alone tells on from off.
  if (!at.compact) paint_led(p, {c.x, c.y - 25.0f}, 3.4f, at.accent, on);
}

// Style 7: a ridged rocker whose light half sits up or down.
void paint_rocker(const ui::Painter& p, const SwitchPlace& at, bool on, bool pressed) {
  const Vec2 c = at.c;
  const Vec2 place = at.compact ? Vec2{c.x - 6.0f, c.y} : Vec2{c.x, c.y + 6.0f};
  const Rect rocker = centred(place, 16.0f, 27.0f);
  p.rect_filled(rocker.expand(2.0f), ui::CornerRadius::same(1.0f), rgb_hex(0x121418));
  gradient(p, rocker, rgb_hex(0x2B2828), rgb_hex(0x0B0C0B));
  // While held, the rocker shows the side it would move to: off and unpressed sits low, off and
  // pressed high, on and unpressed high, on and pressed low.
  const Rect top = centred({place.x, place.y + (on != pressed ? -6.0f : 6.0f)}, 15.0f, 14.0f);
  gradient(p, top, rgb_hex(0xFFF3DD), rgb_hex(0xA39881));
  for (const float dy : {-2.0f, 0.0f, 2.0f}) {
    const float y = top.center().y + dy;
    p.line_segment({top.min.x + 2.0f, y}, {top.max.x - 2.0f, y}, Stroke{1.0f, rgb_hex(0x7C7064)});
  }
  paint_led(p, at.compact ? Vec2{c.x + 11.0f, c.y} : Vec2{c.x, c.y - 22.0f}, 3.6f, at.accent, on);
}

// Styles 8 and 10: a square key (a power icon, or 10's grille) with a lamp strip.
void paint_square_key(const ui::Painter& p, const SwitchPlace& at, std::uint8_t style, bool on,
                      bool pressed) {
  const Rect base = style == 8 ? centred(at.c, 24.0f, 24.0f) : centred(at.c, 32.0f, 35.0f);
  p.rect_filled(base.expand(2.0f), ui::CornerRadius::same(1.0f), rgb_hex(0x111213));
  const bool raised = !on && !pressed;
  // The icon, the grille and the lamp strip are all placed from face, not base, so they move with
  // the key.
  const Rect face = base.translate({0.0f, raised ? -1.0f : 1.0f});
  gradient(p, face, raised ? rgb_hex(0x555A63) : rgb_hex(0x34373D), rgb_hex(0x1C1D20));
  if (style == 10) {
    // The five lines run from the face's centre to 12 points below it, inside the lower half of
    // 17.5, which keeps them away from the lamp strip at the top.
    for (int i = 0; i < 5; ++i) {
      const float y = face.center().y + 3.0f * static_cast<float>(i);
      p.line_segment({face.center().x - 11.0f, y}, {face.center().x + 11.0f, y},
                     Stroke{1.0f, black_at(150)});
    }
  } else {
    ostrel::paint_icon(ostrel::Icon::Power, p,
                       centred({face.center().x, face.center().y + 2.0f}, 13.0f, 13.0f),
                       rgb_hex(0xE1E4E4));
  }
  const float strip = 0.6f * face.width();
  paint_lamp_window(
      p, Rect::from_min_size({face.center().x - strip * 0.5f, face.min.y + 4.0f}, {strip, 2.0f}),
      at.accent, on);
}

}  // namespace

// Being disabled changes only the accent: the parts still show whether the switch is on and
// pressed.
void paint_switch(const ui::Painter& p, ui::Rect rect, const ControlSkin& skin, bool on,
                  bool enabled, bool pressed) {
  const Vec2 c = rect.center();
  const bool compact = rect.height() < 60.0f;
  // The cap's radius is 30% of the width: 50 gives 15, while widths below 40 stay at 12 and those
  // above 60 at 18.
  const float k = std::clamp(0.3f * rect.width(), 12.0f, 18.0f);
  // Filled by position in the order of SwitchPlace's fields. The compact form puts cap and LED
  // side by side, the tall one puts the LED above the cap at 1.85 radii: for a radius of 15 the
  // cap is 10 below the centre and the LED 17.75 above it.
  const SwitchPlace at{c,
                       compact,
                       switch_accent(skin, enabled),
                       compact ? Vec2{c.x + 13.0f, c.y} : Vec2{c.x, c.y + 10.0f - 1.85f * k},
                       compact ? Vec2{c.x - 8.0f, c.y} : Vec2{c.x, c.y + 10.0f},
                       compact ? 10.7f : k};
  const std::uint8_t style = skin.style;
  switch (style) {
    case 0:
    case 1:
    case 2:
    case 3:
      paint_cap_switch(p, at, style, on, pressed);
      break;
    case 4:
      // A lamp strip takes the LED's place here, so this style has no LED.
      paint_lamp_window(p, centred(at.led_at, compact ? 6.0f : 14.0f, 5.0f), at.accent, on);
      paint_kit_cap(p, at.cap_at, at.cap_r, 7, pressed, at.accent);
      break;
    case 5:
      paint_lever(p,
                  compact ? centred({c.x - 7.0f, c.y}, 17.0f, 26.0f)
                          : centred({c.x, c.y + 8.0f}, 21.0f, 35.0f),
                  on, pressed);
      // The lever is not laid out like a cap, so it and its LED have places of their own instead
      // of cap_at and led_at; styles 7 and 9 do likewise.
      paint_led(p, compact ? Vec2{c.x + 12.0f, c.y} : Vec2{c.x, c.y - 23.0f}, compact ? 3.0f : 5.0f,
                at.accent, on);
      break;
    case 6:
      paint_power_key(p, at, rect.width(), on, pressed);
      break;
    case 7:
      paint_rocker(p, at, on, pressed);
      break;
    case 8:
    case 10:
      paint_square_key(p, at, style, on, pressed);
      break;
    case 9:
      paint_bat_toggle(p, compact ? Vec2{c.x - 7.0f, c.y} : Vec2{c.x, c.y + 9.0f}, on, compact);
      paint_led(p, compact ? Vec2{c.x + 13.0f, c.y} : Vec2{c.x, c.y - 19.0f}, 4.0f, at.accent, on);
      break;
    // An unknown style paints nothing at all, so a new style number needs a case here before it
    // can be seen.
    default:
      break;
  }
}

// Focus takes precedence over hover, so the two marks are not shown together; with neither,
// nothing is painted.
void paint_focus_mark(const ui::Painter& p, ui::Rect rect, const ui::Response& response,
                      ui::Color32 colour) {
  if (response.has_focus) {
    // A stroke of 2 centred 1.5 points outside the rectangle covers 0.5 to 2.5 points beyond it,
    // so the frame does not touch the control.
    p.rect_stroke(rect.expand(1.5f), {}, Stroke{2.0f, colour}, ui::StrokeKind::middle);
  } else if (response.hovered) {
    // Hovering draws only a small L in the lower left corner, 3 points in and with arms of 6,
    // which cannot be mistaken for the focus frame.
    const Vec2 corner{rect.min.x + 3.0f, rect.max.y - 3.0f};
    const Color32 c = dim(colour, 0.75f);
    p.line_segment(corner, {corner.x, corner.y - 6.0f}, Stroke{1.5f, c});
    p.line_segment(corner, {corner.x + 6.0f, corner.y}, Stroke{1.5f, c});
  }
}

}  // namespace nattle::views
