/*
 * Adapts an angle to the cosine and sine that paint_knob_cap takes, and paints a plain bezel disc.
 */
#include "ostrel/studio/instrument/knob.h"

#include <cmath>

#include "ostrel/studio/instrument/caps.h"
#include "ui/painter.h"

namespace ostrel::studio {

void paint_knob(const ui::Painter& painter, float cx, float cy, float radius, std::uint8_t style,
                float angle, ui::Color32 accent) {
  if (!std::isfinite(angle)) return;
  paint_knob_cap(painter, cx, cy, radius, style, std::cos(angle), std::sin(angle), accent);
}

void paint_knob_bezel(const ui::Painter& painter, float cx, float cy, float radius) {
  if (!(radius > 0.0f) || !std::isfinite(radius)) return;
  // Shrinking by half the stroke width lets a stroke centred on the circle end at the full radius.
  painter.circle({cx, cy}, radius - 0.5f, ui::Color32::from_rgb(0x1B, 0x1C, 0x1E),
                 ui::Stroke{1.0f, ui::Color32::from_rgb(0x3A, 0x3C, 0x40)});
}

}  // namespace ostrel::studio
