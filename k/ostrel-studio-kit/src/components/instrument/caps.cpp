/*
 * Draws knob caps, hex nuts and push buttons. A cap's face is computed pixel by pixel from its row
 * in the finish table, kept per style in the context's memory and drawn as a scaled texture.
 * Shadows and the pointer are painted as shapes at each call, so turning a knob needs no new
 * image. The push button stacks a nut, a shaft and a cap without a pointer. The style number
 * indexes the table and also selects cases in the pixel and pointer code, so these must stay in
 * step.
 */
#include "ostrel/studio/instrument/caps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "../texture_quad.h"
#include "ostrel/studio/analysis/panel.h"
#include "ui/context.h"
#include "ui/id.h"
#include "ui/shapes.h"
#include "ui/style.h"

namespace ostrel::studio {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Surface recipe for one cap style. Radii are fractions of the cap's radius. `ripples` is the
// number of waves around the edge, `soft` tones down the highlights on grooved tops, and `shade`
// is a brightness offset read only for tops without grooves.
struct Finish {
  std::uint32_t base;
  float h;      // radius where the skirt starts
  int ripples;  // G
  bool skirt_is_base;
  bool grooved;
  bool soft;
  float shade;
};

// The row number is the style number, so inserting or reordering rows would also shift which
// pointer and special cases a finish gets.
constexpr std::array<Finish, kCapStyles> kFinishes = {{
    {0x232426, 0.74f, 29, false, false, true, -0.065f},
    {0x232426, 0.89f, 29, false, false, true, -0.065f},
    {0xF4E0AE, 0.62f, 11, false, false, false, -0.12f},
    {0xECBD74, 0.82f, 52, false, true, false, -0.12f},
    {0xC7CBD0, 0.82f, 52, true, true, false, -0.12f},
    {0xFFEDD1, 0.74f, 29, true, false, false, -0.12f},
    {0x384150, 0.74f, 52, false, true, true, -0.065f},
    {0xB2B6B5, 0.62f, 52, false, true, false, -0.12f},
    {0xDC5133, 0.89f, 52, true, false, false, -0.12f},
    {0xBFC4C5, 0.89f, 0, false, true, false, -0.12f},
    {0x232426, 0.89f, 11, false, false, true, -0.065f},
    {0x257E74, 0.77f, 15, true, false, true, -0.065f},
    {0x852C46, 0.77f, 15, true, false, true, -0.065f},
    {0xED9B27, 0.89f, 52, true, false, false, -0.12f},
    {0xEEE2DC, 0.68f, 21, true, false, false, -0.12f},
    {0xCD8D65, 0.68f, 52, false, true, false, -0.12f},
}};

// Every channel, alpha included, toward opaque white (m >= 0) or opaque black by
// t = min(|m|, 1), plus 0.5, truncated: both targets have alpha 255, so alpha stays 255
// inside the edge.
ui::Color32 shade(ui::Color32 c, float m) {
  const float t = std::min(std::fabs(m), 1.0f);
  auto ch = [t](std::uint8_t v, float target) {
    const float x = std::trunc(static_cast<float>(v) * (1.0f - t) + target * t + 0.5f);
    return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f));
  };
  const float target = m >= 0.0f ? 255.0f : 0.0f;
  return ui::Color32::from_rgba_premultiplied(ch(c.r, target), ch(c.g, target), ch(c.b, target),
                                              ch(c.a, 255.0f));
}

// Colours one point of the cap, with x and y running from −1 to 1 and y pointing down. The tests
// go from the edge inwards and each returns, so every zone relies on the earlier ones having
// claimed what lies outside it.
ui::Color32 cap_pixel(const Finish& f, bool style9, float x, float y) {
  const float r = std::hypot(x, y);
  const float a = std::atan2(y, x);
  // A whole number of waves meets itself where the angle wraps at ±π, so no seam shows. With 0
  // ripples v stays 1 and the edge is a plain circle at 0.997.
  const float v = std::cos(static_cast<float>(f.ripples) * a);
  const float edge = f.ripples == 11 ? 0.96f + 0.038f * v : 0.985f + 0.012f * v;
  if (r >= edge) return ui::Color32::transparent();
  const float lx = std::cos(a + 0.7f);
  const float ly = std::cos(a - 0.9f);
  // The even power makes both signs bright, giving two narrow highlights on opposite sides.
  const float specular = std::pow(lx, 12.0f);
  const float light = -0.42f * x - 0.9f * y;  // from the upper left
  const ui::Color32 base = rgb_hex(f.base);
  const ui::Color32 skirt = style9 ? rgb_hex(0xADB3B6) : f.skirt_is_base ? base : rgb_hex(0x202123);
  if (r > edge - 0.035f) return shade(skirt, 0.48f * light - 0.2f);  // outer rim
  // Has to come before the skirt test: style 9's skirt also starts at 0.89 and would swallow this
  // ring.
  if (style9 && r >= 0.89f && r < 0.93f) return shade(skirt, -0.7f);  // groove ring
  if (r > f.h) return shade(skirt, 0.19f * v + 0.44f * light + 0.11f * specular - 0.2f);
  if (r > f.h - 0.045f) return shade(base, 0.65f * light + 0.07f);  // bevel
  if (f.grooved) {
    float top;
    if (style9) {
      top = 0.46f * specular - 0.26f * std::sin(4.0f * a + 0.35f) + 0.11f;
    } else {
      const float y6 = std::pow(ly, 6.0f);
      top = f.soft ? 0.18f * specular + 0.09f * y6 - 0.19f : 0.49f * specular + 0.19f * y6 - 0.19f;
    }
    // The cosine of the radius draws fine concentric rings, about 0.066 of the cap's radius apart.
    return shade(base, 0.037f * std::cos(95.0f * r) + 0.13f * light + top);
  }
  return shade(base, 0.15f * light + 0.11f * (1.0f - r) + f.shade);
}

ui::Stroke line_of(float width, std::uint32_t rgb) {
  return ui::Stroke{width, rgb_hex(rgb)};
}

void disc(const ui::Painter& p, ui::Vec2 c, float r, ui::Color32 fill) {
  p.circle(c, r, fill, ui::Stroke{});
}

// Draws the style's marker. Positions are fractions along `dir`, which isn't normalised here, so a
// vector shorter than 1 shrinks the whole marker. Only style 6 uses the accent.
void paint_pointer(const ui::Painter& painter, ui::Vec2 c, float radius, CapStyle style,
                   ui::Vec2 dir, ui::Color32 accent) {
  const ui::Vec2 p = dir * radius;
  // Follows the cap's size between limits: radius 20 gives 2.6, radius 10 is raised to 1.7 and
  // radius 40 is held at 3.6.
  const float bar = std::clamp(0.13f * radius, 1.7f, 3.6f);
  auto line = [&](float from, float to, ui::Stroke s) {
    painter.line_segment(c + p * from, c + p * to, s);
  };
  switch (style) {
    case 0:
    case 1:
    case 8: line(0.28f, 0.87f, line_of(bar, 0xFFF5DB)); break;
    case 3:
    case 4:
    case 5: line(0.28f, 0.87f, line_of(bar, 0x181616)); break;
    case 7:
      // Two pieces, because the top of this style ends at 0.62: a dark line on the pale top and a
      // light one on the dark skirt.
      line(0.12f, 0.58f, line_of(bar, 0x181616));
      line(0.65f, 1.0f, line_of(1.8f, 0xFFF8DE));
      break;
    case 2: {
      // Perpendicular to p and of the same length, so the widths below are also fractions of the
      // radius. The tip at 1.12 reaches past the cap's edge.
      const ui::Vec2 n{-p.y, p.x};
      painter.polygon({c + p * 0.48f + n * 0.16f, c + p * 1.12f, c + p * 0.48f - n * 0.16f},
                      rgb_hex(0xFBEDCF), line_of(0.85f, 0x211C14));
      line(0.10f, 0.85f, line_of(1.8f, 0x382E22));
      break;
    }
    case 6:
      disc(painter, c + p * 0.61f, 0.119f * radius, rgb_hex(0x14171A));
      disc(painter, c + p * 0.61f, 0.08f * radius, accent);
      break;
    case 10: {
      const ui::Vec2 n{p.y, -p.x};
      // A long hexagonal grip seen from above: narrow at the front, widest at half a radius behind
      // the centre, and past the cap's edge at both ends.
      painter.polygon({c + p * 1.08f - n * 0.095f, c + p * 1.08f + n * 0.095f, c - p * 0.5f + n * 0.32f,
                       c - p * 1.07f + n * 0.26f, c - p * 1.07f - n * 0.26f, c - p * 0.5f - n * 0.32f},
                      rgb_hex(0x171719), line_of(1.0f, 0x070606));
      const ui::Vec2 m{-p.y, p.x};
      painter.line_segment(c + p * 0.98f + m * 0.07f, c - p * 0.58f + m * 0.27f, line_of(1.4f, 0x545358));
      line(0.13f, 1.02f, line_of(2.5f, 0xFFEDD2));
      break;
    }
    case 11:
    case 12:
    case 14: {
      // Style 14 has a pale base and needs a dark mark; 11 and 12 are dark and get a light one.
      const std::uint32_t colour = style == 14 ? 0x28262A : 0xFFF3E0;
      line(0.44f, 0.97f, line_of(std::max(0.15f * radius, 1.6f), colour));
      disc(painter, c + p * 0.25f, 0.087f * radius, rgb_hex(colour));
      break;
    }
    case 13:
    case 15:
      line(-0.14f, 0.66f, line_of(1.8f, 0x2B130D));
      disc(painter, c + p * 0.8f, 0.11f * radius, rgb_hex(0x2B130D));
      break;
    default: break;  // style 9 has no pointer
  }
}

bool finite(std::initializer_list<float> values) {
  return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

}  // namespace

// Maps 0..1 to a sweep of 270°: 0 gives −225° (lower left), 0.5 gives −90° (straight up, as y
// points down) and 1 gives 45° (lower right). Values outside the range aren't clamped.
float knob_angle(float p) {
  return (1.5f * p - 1.25f) * kPi;
}

ui::ColorImage generate_cap_image(CapStyle style) {
  // An unknown style yields an empty image instead of reading past the table.
  if (style >= kCapStyles) return {};
  const Finish& f = kFinishes[style];
  ui::ColorImage image(kCapImageSide, kCapImageSide);
  for (std::uint32_t j = 0; j < kCapImageSide; ++j) {
    // Samples at pixel centres: row 0 gives 0.5 / 68 − 1, about −0.993.
    const float y = (static_cast<float>(j) + 0.5f) / 68.0f - 1.0f;
    for (std::uint32_t i = 0; i < kCapImageSide; ++i) {
      const float x = (static_cast<float>(i) + 0.5f) / 68.0f - 1.0f;
      image.pixels[static_cast<std::size_t>(j) * kCapImageSide + i] = cap_pixel(f, style == 9, x, y);
    }
  }
  return image;
}

std::shared_ptr<const Print> cap_print(ui::Context& ctx, CapStyle style) {
  if (style >= kCapStyles) return nullptr;
  using Shared = std::shared_ptr<const Print>;
  const ui::Id key = ui::Id::from("studio-hardware").with("cap", style);
  // The image is costly to compute, so a stored one is returned as it is, and a new one is made
  // only if the entry is absent or null.
  if (auto held = ctx.memory().read<Shared>(key); held && *held) return std::move(*held);
  auto print = std::make_shared<const Print>("rack material", key.value(), generate_cap_image(style));
  ctx.memory().write<Shared>(key, print);
  return print;
}

void paint_knob_cap(const ui::Painter& painter, float cx, float cy, float radius, CapStyle style,
                    float pointer_dx, float pointer_dy, ui::Color32 accent) {
  // The negated comparison also covers zero and negative radii, which would break the division by
  // 2r below.
  if (!finite({cx, cy, radius, pointer_dx, pointer_dy}) || !(radius > 0.0f)) return;
  const auto print = cap_print(painter.ctx(), style);
  if (!print) return;
  const float r = radius;
  struct Drop {
    float dy, f;
    std::uint8_t alpha;
  };
  // Black shadows from wide and faint to narrow and dark, each less far down than the last, so
  // together they fade outwards.
  for (const Drop& d : {Drop{0.24f, 1.18f, 25}, Drop{0.20f, 1.11f, 36}, Drop{0.15f, 1.045f, 70},
                        Drop{0.10f, 1.0f, 165}})
    disc(painter, {cx + 0.055f * r, cy + d.dy * r}, d.f * r,
         ui::Color32::from_rgba_premultiplied(0, 0, 0, d.alpha));
  disc(painter, {cx, cy + 0.09f * r}, 0.99f * r, rgb_hex(0x121111));
  // Image pixels per unit on screen, from which the atlas picks a texture: the smaller the knob,
  // the higher the value. If there is no texture, the shadows and the pointer are still drawn.
  const float texels_per_point = static_cast<float>(kCapImageSide) / (2.0f * r);
  if (const auto texture = atlas_texture_for_scale(*print, painter.ctx(), texels_per_point))
    paint_texture_quad(painter, *texture, rect_corners({{cx - r, cy - r}, {cx + r, cy + r}}),
                       ui::Rect{{0.0f, 0.0f}, {1.0f, 1.0f}});
  // A zero vector means a cap without a pointer, which is how the push button uses this.
  if (pointer_dx != 0.0f || pointer_dy != 0.0f)
    paint_pointer(painter, {cx, cy}, r, style, {pointer_dx, pointer_dy}, accent);
}

void paint_hex_nut(const ui::Painter& painter, float cx, float cy, float radius) {
  if (!finite({cx, cy, radius}) || !(radius > 0.0f)) return;
  const ui::Vec2 c{cx, cy};
  std::vector<ui::Vec2> v;
  for (int i = 0; i < 6; ++i) {
    // Starting at 30° puts corners at the top and bottom and flat sides at left and right.
    const float t = (30.0f + 60.0f * static_cast<float>(i)) * kPi / 180.0f;
    v.push_back(c + ui::Vec2{std::cos(t), std::sin(t)} * radius);
  }
  painter.polygon(v, rgb_hex(0x262626), line_of(1.0f, 0x0D0C0B));
  constexpr std::array<std::uint32_t, 6> kFacets = {0x575A61, 0xE2E3E4, 0x777983,
                                                    0xDFDCD4, 0xFEFBF8, 0x848793};
  // Six triangles from the centre, each in its own grey, make the facets; the modulo joins the
  // last corner to the first.
  for (std::size_t i = 0; i < 6; ++i)
    painter.polygon({c, v[i], v[(i + 1) % 6]}, rgb_hex(kFacets[i]), ui::Stroke{});
  // Hides the middle of the facets. The flats lie at 0.866 of the radius, so this disc and the
  // ring's centre line at 0.8 stay within them.
  disc(painter, c, 0.78f * radius, rgb_hex(0x171718));
  painter.circle(c, 0.8f * radius, ui::Color32::transparent(), line_of(1.1f, 0xA09E96));
}

void paint_push_button(const ui::Painter& painter, float cx, float cy, float radius, bool pressed,
                       CapStyle style) {
  // The style is checked here as well, so a bad one paints nothing rather than a nut and shaft
  // without a cap.
  if (!finite({cx, cy, radius}) || !(radius > 0.0f) || style >= kCapStyles) return;
  const float c = radius;
  disc(painter, {cx + 1.0f, cy + 3.0f}, 1.27f * c, ui::Color32::from_rgba_premultiplied(0, 0, 0, 80));
  disc(painter, {cx, cy}, 1.21f * c, rgb_hex(0x292827));
  painter.circle({cx, cy}, 1.16f * c, ui::Color32::transparent(), line_of(1.4f, 0x918E89));
  paint_hex_nut(painter, cx, cy, c);
  disc(painter, {cx, cy}, 0.63f * c, rgb_hex(0x52565A));
  const ui::Rect shaft{{cx - 0.615f * c, cy - 0.365f * c}, {cx + 0.615f * c, cy + 0.365f * c}};
  const GradientStop stops[] = {{0.0f, rgb_hex(0x434042)},
                                {0.19f, rgb_hex(0xD7D7D7)},
                                {0.41f, rgb_hex(0x525458)},
                                {0.88f, rgb_hex(0xF8F4F0)},
                                {1.0f, rgb_hex(0x121212)}};
  paint_gradient_rect(painter, shaft, true, stops);
  // Height of the cap above the centre: at radius 10 it sits 2 up when released and 1 up when
  // pressed, while shaft and nut stay put.
  const float lift = pressed ? 1.0f : 0.2f * c;
  const float k = style == 3 ? 0.79f : style == 7 ? 0.88f : 0.69f;
  paint_knob_cap(painter, cx, cy - lift, c * k, style, 0.0f, 0.0f, ui::Color32::white());
}

}  // namespace ostrel::studio
