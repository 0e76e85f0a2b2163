/*
 * Draws the product mark and offers it as a clickable button. Lengths follow one scale taken from
 * the target rectangle, so the button and a larger painting share their proportions. The button
 * reserves its area first, then hands the resulting rectangle to the painter; no state is kept
 * between frames.
 */
#include "views/shell/product_mark.h"

#include <algorithm>

#include "ui/accessibility.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace grumbolt {
namespace {

constexpr ui::Color32 kDarkTile{0x10, 0x1a, 0x1e, 255};
constexpr ui::Color32 kLightTile{0xe4, 0xf5, 0xf2, 255};
constexpr float kCornerRadius = 6.0f;
constexpr float kMaxOutline = 1.5f;
constexpr float kOutlineFade = 0.7f;
constexpr float kStringFade = 0.75f;
constexpr int kStrings = 4;

}  // namespace

float product_mark_scale(ui::Rect rect) {
  return std::max(std::min(rect.width(), rect.height()) / kProductMarkSide, 0.5f);
}

void paint_product_mark(const ui::Painter& painter, ui::Rect rect, const ostrel::Theme& theme,
                        bool dark) {
  const float s = product_mark_scale(rect);
  const ui::CornerRadius radius = ui::CornerRadius::same(kCornerRadius * s);
  painter.rect_filled(rect, radius, dark ? kDarkTile : kLightTile);
  // The outline follows the scale between 1 and 1.5 points: a 22-point mark gets 1, a 44-point
  // mark 1.5 rather than 2.
  painter.rect_stroke(
      rect, radius,
      {std::min(std::max(s, 1.0f), kMaxOutline), theme.accent.multiply(kOutlineFade)});
  const ui::Rect inner{{rect.min.x + 4.0f * s, rect.min.y + 4.5f * s},
                       {rect.max.x - 4.0f * s, rect.max.y - 4.5f * s}};
  for (int i = 0; i < kStrings; ++i) {
    // Each string runs through the middle of its quarter of the inner height; the widths grow from
    // 1.0 to 2.05 times the scale.
    const float y = inner.min.y + (static_cast<float>(i) + 0.5f) * inner.height() / kStrings;
    const ui::Color32 colour =
        i == kStrings - 1 ? theme.accent : theme.accent_text.multiply(kStringFade);
    painter.line_segment({inner.min.x, y}, {inner.max.x, y},
                         {(1.0f + 0.35f * static_cast<float>(i)) * s, colour});
  }
  // 0.625 is the centre of the third of four bands, (2 + 0.5) / 4, so the dot leaves its string if
  // kStrings changes.
  painter.circle({inner.min.x + 0.62f * inner.width(), inner.min.y + 0.625f * inner.height()},
                 2.5f * s, theme.accent, {});
}

ui::Response product_mark_button(ui::Ui& ui) {
  ui::Response r =
      ui.allocate_response({kProductMarkSide, kProductMarkSide}, ui::Sense::click_only());
  r.widget_info([] {
    ui::WidgetInfo info;
    info.kind = ui::Role::button;
    info.label = "Grumbolt";
    return info;
  });
  if (ui.is_visible()) {
    const ostrel::Theme theme = ostrel::Theme::for_ui(ui);
    paint_product_mark(ui.painter(), r.rect, theme, theme.dark);
  }
  return r;
}

}  // namespace grumbolt
