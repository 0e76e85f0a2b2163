/*
 * Scales and blends 8-bit colours for the canvas painters, keeping each channel within 0..255.
 */
#include "ostrel/pitch/canvas/numeric.h"

#include <cmath>

namespace ostrel::pitch {

// Scales alpha along with the colour channels, rounding to nearest: 45 percent of 200 is 90. A
// percent that is not a number gives zero.
ui::Color32 at_percent(ui::Color32 colour, float percent) {
  const float f = percent == percent ? percent / 100.0f : 0.0f;
  auto scale = [f](std::uint8_t c) {
    const float v = clamp_value(static_cast<float>(c) * f + 0.5f, 0.0f, 255.0f);
    return static_cast<std::uint8_t>(v);
  };
  return {scale(colour.r), scale(colour.g), scale(colour.b), scale(colour.a)};
}

// Ignores both alphas; a t that is not a number returns a's colour.
ui::Color32 lerp_opaque_colour(ui::Color32 a, ui::Color32 b, float t) {
  const float u = t == t ? clamp_value(t, 0.0f, 1.0f) : 0.0f;
  auto mix = [u](std::uint8_t x, std::uint8_t y) {
    const float v =
        std::round(static_cast<float>(x) + (static_cast<float>(y) - static_cast<float>(x)) * u);
    return static_cast<std::uint8_t>(clamp_value(v, 0.0f, 255.0f));
  };
  return ui::Color32::from_rgb(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b));
}

}  // namespace ostrel::pitch
