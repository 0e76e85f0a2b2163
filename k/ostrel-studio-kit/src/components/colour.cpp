/*
 * Blends two premultiplied colours channel by channel, alpha included, rounding to the nearest
 * step.
 */
#include "ostrel/studio/colour.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ostrel::studio {

ui::Color32 mix(ui::Color32 c, ui::Color32 d, float t) {
  // NaN would pass through the clamp and make the integer cast undefined; it yields `c` instead.
  if (std::isnan(t)) t = 0.0f;
  auto channel = [t](std::uint8_t a, std::uint8_t b) {
    const float x =
        std::trunc((1.0f - t) * static_cast<float>(a) + t * static_cast<float>(b) + 0.5f);
    return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f));
  };
  return ui::Color32::from_rgba_premultiplied(channel(c.r, d.r), channel(c.g, d.g),
                                              channel(c.b, d.b), channel(c.a, d.a));
}

}  // namespace ostrel::studio
