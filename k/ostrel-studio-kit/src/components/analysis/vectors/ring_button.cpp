/*
 * Paints a round button whose surrounding ring of lamps doubles as a level meter. Everything comes
 * from the arguments: the response picks the hover and press looks, `lit` picks the face, and
 * `level` fills the lamps. Painting runs from back to front, from shadow and body through lamps
 * and cap to the label, so later shapes cover earlier ones.
 */
#include "ostrel/studio/analysis/ring_button.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/fitted_text.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "ui/style.h"

namespace ostrel::studio {

void paint_ring_button(ui::Ui& ui, ui::Rect rect, std::string_view label, ui::Color32 accent,
                       bool lit, float level, const ui::Response& response) {
  if (!ui.is_visible() || !rect.is_finite() || !rect.intersects(ui.clip_rect()) ||
      !(std::min(rect.width(), rect.height()) >= 26.0f))
    return;
  const ui::Painter p = ui.painter().with_clip_rect(rect);
  const bool hot = response.hovered || response.has_focus;
  const ui::Vec2 c = rect.center();
  const ui::Color32 body = rgb_hex(0x070A0F);
  const ui::Color32 warm = rgb_hex(0xFFFCDD);
  p.circle({c.x, c.y + 0.6f}, 13.35f, ui::Color32::from_rgba_premultiplied(91, 91, 91, 91), ui::Stroke{});
  p.circle(c, 13.45f, body, ui::Stroke{});

  // Counts lamps with a fraction: n = 4.3 gives lamps 0 to 3 the full accent, lamp 4 a 0.3 blend
  // and the rest plain grey. A NaN or infinite level shows as an empty ring.
  const float n = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) * kRingLamps : 0.0f;
  for (int i = 0; i < kRingLamps; ++i) {
    const float amount = std::clamp(n - static_cast<float>(i), 0.0f, 1.0f);
    // Index 0 sits at 135° and index 17 at 405°; with y pointing down, the arc runs clockwise from
    // lower left over the top to lower right.
    const float angle = (0.75f + 1.5f * static_cast<float>(i) / 17.0f) * std::numbers::pi_v<float>;
    const ui::Vec2 d{std::cos(angle), std::sin(angle)};
    p.line_segment(c + d * 10.95f, c + d * 12.8f,
                   ui::Stroke{1.55f, mix(rgb_hex(0x414650), accent, amount)});
  }

  const ui::Color32 face = lit ? accent : rgb_hex(0x282933);
  const ui::Color32 rim = lit || hot ? mix(accent, warm, 0.43f) : rgb_hex(0x81848A);
  const ui::Color32 bezel = mix(face, body, 0.72f);
  const float fy = response.pressed ? c.y + 0.7f : c.y - 0.25f;
  p.circle({c.x, c.y + 0.9f}, 9.75f, bezel, ui::Stroke{});
  p.circle({c.x, fy}, 9.15f, face, ui::Stroke{});
  p.circle({c.x, fy}, 8.95f, ui::Color32::transparent(), ui::Stroke{0.8f, rim});
  const float e = hot ? 0.33f : lit ? 0.19f : 0.065f;
  p.circle({c.x, fy - 1.3f}, 7.45f, scale_color(warm, e), ui::Stroke{});

  const ui::FontId font = font_for_text(ui, "digital", label, 12.5f, true);
  const ui::Color32 ink = lit ? body : hot ? warm : accent;
  fit_text_in_rect(p, {{c.x - 8.0f, fy - 9.0f}, {c.x + 8.0f, fy + 9.0f}}, label, font, ink);
}

}  // namespace ostrel::studio
