#pragma once
// Colour arithmetic every kit control paints with, and the palette table of the
// button-like controls. Colours are the toolkit's premultiplied RGBA bytes. Nothing
// here allocates, locks or keeps state.
//
// [any thread]

#include <cstdint>
#include <optional>

#include "ui/geometry.h"

namespace ostrel {

struct Theme;

// Relative luminance 0..1 of the stored red, green and blue bytes (alpha ignored).
float relative_luminance(ui::Color32 colour);

// `foreground` moved towards white (on a dark background, luminance <= 0.4) or black
// in 15 % steps until its contrast ratio against `background` reaches 4.5, at most 32
// steps.
ui::Color32 ensure_contrast(ui::Color32 foreground, ui::Color32 background);

// All four stored bytes mixed from `a` (t = 0) to `b` (t = 1), t clamped to 0..1; the
// result is the toolkit's colour from those bytes taken as unmultiplied, so a
// translucent result is premultiplied once more.
ui::Color32 mix_colors(ui::Color32 a, ui::Color32 b, float t);

// Red, green and blue mixed towards black or white by t (not clamped), alpha kept.
ui::Color32 shade_color(ui::Color32 colour, bool toward_black, float t);

// Red, green and blue mixed from `a` to `b` by t (not clamped); always opaque.
ui::Color32 mix_opaque(ui::Color32 a, ui::Color32 b, float t);

// Premultiplied `src` composited over `dst`, each byte saturating at 255.
ui::Color32 over(ui::Color32 dst, ui::Color32 src);

// All four bytes times t, rounded half up and clamped to 0..255.
ui::Color32 scale_color(ui::Color32 colour, float t);

// The colour's components taken back to unmultiplied bytes (round(c x 255 / alpha)),
// its alpha replaced by `alpha`, premultiplied again: "the colour at alpha N".
ui::Color32 with_alpha(ui::Color32 colour, std::uint8_t alpha);

// All four components scaled by `factor` (clamped to 0..1, NaN as 0) in linear light:
// red, green and blue through the sRGB curve and back, alpha linearly. Fades keep their
// brightness better than a scaling of the stored bytes.
ui::Color32 fade_linear(ui::Color32 colour, float factor);

// The look of a button-like control (one byte; shared with the buttons).
enum class ControlVariant : std::uint8_t {
  Primary = 0,
  Secondary = 1,
  Ghost = 2,
  DangerSubtle = 3,
  Danger = 4,
};

// The four colours of a control at rest.
struct ControlPalette {
  std::optional<ui::Color32> border;  // absent: no outline
  ui::Color32 fill;
  ui::Color32 hover_fill;  // background at full hover
  ui::Color32 content;     // text and icons

  bool operator==(const ControlPalette&) const = default;
};

// The palette of `variant` under `theme`. `selected` applies to Secondary and Ghost;
// a tint turns those two into a filled, tinted control.
ControlPalette control_palette(const Theme& theme, ControlVariant variant, bool selected,
                               std::optional<ui::Color32> tint);

}  // namespace ostrel
