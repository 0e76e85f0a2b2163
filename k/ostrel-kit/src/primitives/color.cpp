/*
 * Does the colour arithmetic for the controls and derives their palettes from the theme. Channel
 * results are rounded and clamped to a byte, so out-of-range factors saturate instead of wrapping.
 * The functions differ in whether they mix byte values or linear light, and in what they do with
 * alpha, so one cannot simply stand in for another. control_palette builds on the mixing helpers.
 */
#include "ostrel/primitives/color.h"

#include <algorithm>
#include <cmath>

#include "ostrel/theme/theme.h"
#include "raster/blend.h"
#include "raster/pixel.h"

namespace ostrel {
namespace {

using ui::Color32;

// round(b * t + a * (1 - t)), halves away from zero, clamped to a byte (NaN gives 0).
std::uint8_t mix_byte(std::uint8_t a, std::uint8_t b, float t) {
  const float v = std::round(static_cast<float>(b) * t + static_cast<float>(a) * (1.0f - t));
  return static_cast<std::uint8_t>(v > 0.0f ? std::min(v, 255.0f) : 0.0f);
}

// The linear-light value of one sRGB byte.
float linear_channel(std::uint8_t byte) {
  // The threshold differs from the one in srgb_to_linear, but no byte falls between them: 10/255
  // is about 0.0392 and 11/255 about 0.0431.
  const float c = static_cast<float>(byte) / 255.0f;
  return c <= 0.03928f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}

// The standard sRGB transfer curve, both ways.
float srgb_to_linear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
std::uint8_t linear_to_srgb_byte(float l) {
  const float c = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1.0f / 2.4f) - 0.055f;
  const float v = std::round(c * 255.0f);
  return static_cast<std::uint8_t>(v > 0.0f ? std::min(v, 255.0f) : 0.0f);
}

// The order of the arguments does not matter. The added 0.05 avoids a division by zero on black:
// white against black gives 1.05 / 0.05 = 21.
float contrast_ratio(float a, float b) {
  return (std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f);
}

}  // namespace

// The weights add up to 1, so the result runs from 0 for black to 1 for white. Alpha is ignored.
float relative_luminance(Color32 c) {
  return 0.2126f * linear_channel(c.r) + 0.7152f * linear_channel(c.g) +
         0.0722f * linear_channel(c.b);
}

// Moves the foreground towards white or black in steps of 15 percent and stops at the first colour
// that reaches 4.5, so a colour that already does comes back unchanged.
Color32 ensure_contrast(Color32 foreground, Color32 background) {
  const float bg = relative_luminance(background);
  const Color32 target = bg <= 0.4f ? Color32::white() : Color32::black();
  Color32 current = foreground;
  for (int step = 0; step < 32; ++step) {
    if (contrast_ratio(relative_luminance(current), bg) >= 4.5f) return current;
    const Color32 next = mix_colors(current, target, 0.15f);
    // Rounding can stall a channel short of the target: 252 towards 255 gives 252.45, which rounds
    // back to 252. Once nothing changes, further steps would not help.
    if (next == current) return current;
    current = next;
  }
  return current;
}

Color32 mix_colors(Color32 a, Color32 b, float t) {
  // NaN clamps to 0, so a broken fraction keeps the first colour.
  t = t > 0.0f ? std::min(t, 1.0f) : 0.0f;
  return Color32::from_rgba_unmultiplied(mix_byte(a.r, b.r, t), mix_byte(a.g, b.g, t),
                                         mix_byte(a.b, b.b, t), mix_byte(a.a, b.a, t));
}

// Alpha is carried over as it is; only the three colour channels move.
Color32 shade_color(Color32 c, bool toward_black, float t) {
  const std::uint8_t target = toward_black ? 0 : 255;
  const std::uint8_t r = mix_byte(c.r, target, t);
  const std::uint8_t g = mix_byte(c.g, target, t);
  const std::uint8_t b = mix_byte(c.b, target, t);
  return Color32::from_rgba_unmultiplied(r, g, b, c.a);
}

// Ignores both alphas. t is not limited to 0..1: at 1.5, going from 100 to 200 gives 250, and
// beyond that the byte clamp holds.
Color32 mix_opaque(Color32 a, Color32 b, float t) {
  return Color32::from_rgb(mix_byte(a.r, b.r, t), mix_byte(a.g, b.g, t), mix_byte(a.b, b.b, t));
}

Color32 over(Color32 dst, Color32 src) {
  // source_over takes the upper colour first, the reverse of this function's parameters.
  const auto p = raster::unpack_pixel(
      raster::source_over(raster::surface_color(src, false), raster::surface_color(dst, false)));
  return Color32::from_rgba_premultiplied(p[0], p[1], p[2], p[3]);
}

// Scales alpha together with the channels, as a premultiplied colour needs to fade evenly. 255 at
// 0.5 gives 128.
Color32 scale_color(Color32 c, float t) {
  auto s = [t](std::uint8_t v) {
    const float x = std::trunc(static_cast<float>(v) * t + 0.5f);
    return static_cast<std::uint8_t>(x > 0.0f ? std::min(x, 255.0f) : 0.0f);
  };
  return Color32::from_rgba_premultiplied(s(c.r), s(c.g), s(c.b), s(c.a));
}

Color32 with_alpha(Color32 c, std::uint8_t alpha) {
  // Recovers the straight channel before the new alpha is applied: a stored 64 at alpha 128
  // becomes 128. At alpha 0 no colour is left to recover, so the result is black.
  auto unmultiply = [a = c.a](std::uint8_t v) -> std::uint8_t {
    if (a == 0) return 0;
    return static_cast<std::uint8_t>(
        std::min(255.0f, std::round(static_cast<float>(v) * 255.0f / static_cast<float>(a))));
  };
  return Color32::from_rgba_unmultiplied(unmultiply(c.r), unmultiply(c.g), unmultiply(c.b), alpha);
}

// Dims the light rather than the byte: white at 0.5 gets channels of 188, not 128, while alpha is
// scaled directly to 128.
Color32 fade_linear(Color32 c, float factor) {
  factor = factor > 0.0f ? std::min(factor, 1.0f) : 0.0f;
  auto channel = [factor](std::uint8_t v) {
    return linear_to_srgb_byte(srgb_to_linear(static_cast<float>(v) / 255.0f) * factor);
  };
  const float a = std::round(static_cast<float>(c.a) * factor);
  return Color32::from_rgba_premultiplied(channel(c.r), channel(c.g), channel(c.b),
                                          static_cast<std::uint8_t>(std::min(a, 255.0f)));
}

ControlPalette control_palette(const Theme& th, ControlVariant variant, bool selected,
                               std::optional<Color32> tint) {
  const bool dark = th.dark;
  const bool face_variant =
      variant == ControlVariant::Secondary || variant == ControlVariant::Ghost;
  // Tint and selection concern only Secondary and Ghost; the other variants ignore both. A tint is
  // handled first, so a selected, tinted control takes the tint and not the accent.
  if (face_variant && tint) {
    Color32 f = mix_colors(th.raised, th.text, dark ? 0.045f : 0.012f);
    if (selected) f = mix_colors(f, *tint, dark ? 0.14f : 0.09f);
    return {scale_color(th.border, 0.69f), f, mix_colors(f, *tint, dark ? 0.125f : 0.065f),
            selected ? *tint : th.text};
  }
  if (face_variant && selected) {
    const Color32 s = mix_colors(th.accent_soft, th.accent_text, dark ? 0.09f : 0.05f);
    return {std::nullopt, s, mix_colors(s, th.accent_text, 0.065f), th.accent_text};
  }
  switch (variant) {
    case ControlVariant::Primary:
      return {std::nullopt, th.accent, shade_color(th.accent, true, dark ? 0.10f : 0.08f),
              th.on_accent};
    case ControlVariant::Secondary:
      // A light theme sets the control off with a border, a dark one with a slightly lifted fill.
      return {dark ? std::nullopt : std::optional<Color32>(th.border),
              dark ? mix_colors(th.raised, th.text, 0.048f) : th.raised,
              mix_colors(th.hover, th.text, 0.055f), th.text};
    case ControlVariant::Ghost:
      return {std::nullopt, Color32::transparent(), th.hover, th.text};
    case ControlVariant::DangerSubtle:
      return {std::nullopt, mix_colors(th.raised, th.danger, dark ? 0.14f : 0.08f),
              mix_colors(th.raised, th.danger, dark ? 0.22f : 0.14f), th.danger};
    case ControlVariant::Danger:
      break;
  }
  // Danger (a byte outside the five variants reads as the strongest warning too).
  const Color32 d = dark ? Color32::from_rgb(196, 38, 34) : th.danger;
  // White text on the fixed dark-theme red has a contrast of about 5.8, measured as in
  // contrast_ratio.
  return {std::nullopt, d, shade_color(d, true, 0.08f), Color32::white()};
}

}  // namespace ostrel
