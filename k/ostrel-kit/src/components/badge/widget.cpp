/*
 * Draws two small labelled chips, a badge and a tag with optional icon and pulsing dot. Both take
 * their colour from a tone, measure the text first, reserve space in the layout, attach an
 * accessibility description and then paint. Painting is skipped when the reserved rectangle isn't
 * visible, but the space and the description are there regardless.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/badge.h"
#include "ostrel/primitives/text.h"
#include "ui/fonts.h"

namespace ostrel {
namespace {

using ui::Color32;

ui::FontId label_font() {
  return ui::FontId{11.0f, std::string(ui::kProportionalFamily)};
}

// The tone's red, green and blue bytes read as an unmultiplied colour at `alpha`.
Color32 tone_at(Color32 c, std::uint8_t alpha) {
  return Color32::from_rgba_unmultiplied(c.r, c.g, c.b, alpha);
}

// Text that has no layout counts as zero size, so the callers still reserve their minimum box.
ui::Vec2 size_of(const LaidOutText& text) {
  return text ? text->size : ui::Vec2{};
}

}  // namespace

Color32 badge_tone_color(const Theme& theme, BadgeTone tone) {
  switch (tone) {
    case BadgeTone::Accent:
      return theme.accent_text;
    case BadgeTone::Success:
      return theme.success;
    case BadgeTone::Warning:
      return theme.warning;
    case BadgeTone::Danger:
      return theme.danger;
    case BadgeTone::Neutral:
    default:
      return theme.text_muted;
  }
}

Badge::Badge(std::string text, BadgeTone tone) : text_(std::move(text)), tone_(tone) {}

ui::Response Badge::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  const Color32 c = badge_tone_color(theme, tone_);
  const LaidOutText text = layout_single_line(ui.ctx(), text_, label_font());
  const ui::Vec2 ts = size_of(text);
  // Text of 30.2 by 13 gives a width of ceil(44.2) = 45, while the height of 19 is raised to the
  // minimum of 20.
  const ui::Vec2 size{std::ceil(ts.x + 14.0f), std::max(std::ceil(ts.y + 6.0f), 20.0f)};
  const ui::Response response = ui.allocate_response(size, ui::Sense::hover());
  describe(response, [&] { return badge_info(response.enabled, text_); });

  const ui::Rect rect = response.rect;
  if (detail::visible_in(ui, rect)) {
    const ui::Painter painter = ui.painter();
    const ui::CornerRadius radius = ui::CornerRadius::same(rounded_radius(ui, 6.0f));
    // Fill and border are the tone at low alpha, so what lies behind the badge shows through.
    painter.rect_filled(rect, radius, tone_at(c, 20));
    painter.rect_stroke(rect, radius, {1.0f, tone_at(c, 44)}, ui::StrokeKind::inside);
    if (text && !text->glyphs.empty()) {
      // A text of several rows is centred as a whole, nudged (at most 1.5 points) by
      // how far its middle lies from the middle of its first row.
      float nudge = 0.0f;
      if (!text->rows.empty())
        nudge = std::clamp(ts.y * 0.5f - text->rows.front().rect.center().y, -1.5f, 1.5f);
      const ui::Vec2 pos{rect.center().x - ts.x * 0.5f, rect.center().y - ts.y * 0.5f + nudge};
      paint_laid_out_text(painter, pos, text, c);
    }
  }
  return response;
}

ui::Response tag_chip(ui::Ui& ui, const Theme& theme, Icon icon, std::string_view text,
                      BadgeTone tone, bool pulse, float phase) {
  const Color32 c = badge_tone_color(theme, tone);
  const bool with_icon = detail::has_icon(icon);
  const LaidOutText label = layout_single_line(ui.ctx(), text, label_font());
  const ui::Vec2 ts = size_of(label);
  // The 16 and 13 added here must match the steps x takes after the icon and the pulse dot below,
  // or the label would leave its box. Text 40 wide with both gives 40 + 16 + 16 + 13 = 85.
  const float width =
      std::max(ts.x + 16.0f + (with_icon ? 16.0f : 0.0f) + (pulse ? 13.0f : 0.0f), 28.0f);
  const ui::Response response = ui.allocate_response({width, 22.0f}, ui::Sense::hover());
  describe(response, [&] { return badge_info(response.enabled, text); });

  const ui::Rect rect = response.rect;
  if (!detail::visible_in(ui, rect)) return response;
  const ui::Painter painter = ui.painter();
  const ui::CornerRadius radius = ui::CornerRadius::same(rounded_radius(ui, 5.0f));
  // Here the tone is mixed into the surface colour, not laid over it with a low alpha as the badge
  // does.
  painter.rect_filled(rect, radius, mix_colors(theme.surface, c, theme.dark ? 0.15f : 0.09f));
  painter.rect_stroke(rect, radius, {1.0f, tone_at(c, theme.dark ? 62 : 46)},
                      ui::StrokeKind::inside);

  float x = rect.min.x + 8.0f;
  const float cy = rect.center().y;
  if (pulse) {
    // A phase that isn't finite would make the alpha conversion below meaningless, so it counts as
    // 0.
    const float p = std::isfinite(phase) ? phase : 0.0f;
    // Runs from 0 at phase 0 to 1 at phase 0.5 and back to 0 at phase 1, so the pulse doesn't jump
    // when the phase wraps.
    const float k = 0.5f - 0.5f * std::cos(2.0f * std::numbers::pi_v<float> * p);
    // The halo's alpha swings between 38 (0.45 * 84 rounded) and 84, in step with its radius,
    // which goes from 3 to 4.4.
    const auto halo_alpha = static_cast<std::uint8_t>(std::lround((0.45f + 0.55f * k) * 84.0f));
    painter.circle({x + 3.5f, cy}, 3.0f + 1.4f * k, with_alpha(c, halo_alpha), {});
    painter.circle({x + 3.5f, cy}, 2.3f, c, {});
    x += 13.0f;
  }
  if (with_icon) {
    paint_icon(icon, painter, {{x, cy - 6.0f}, {x + 12.0f, cy + 6.0f}}, c);
    x += 16.0f;
  }
  // The label uses the theme's text colour; the tone shows in the face, border, dot and icon.
  paint_laid_out_text(painter, {x, cy - ts.y * 0.5f}, label, theme.text);
  return response;
}

}  // namespace ostrel
