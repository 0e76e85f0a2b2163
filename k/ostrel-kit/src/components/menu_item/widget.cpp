/*
 * Lays out, registers and paints one menu row with an icon or check mark, a label and an optional
 * shortcut hint. The texts are measured first, because their widths decide the row's width. The
 * row is then allocated and made interactive, registered with the menu and described for
 * accessibility, and only after that may it return early for being out of view. Painting reads the
 * response, so hover, focus and the enabled state choose the colours.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/menu_item.h"
#include "ostrel/i18n/window.h"
#include "ostrel/menu/behavior_state.h"
#include "ostrel/primitives/text.h"
#include "ui/fonts.h"

namespace ostrel {
namespace {

constexpr float kHintFontSize = 12.0f;
constexpr float kTextAllowance = 64.0f;  // icon slot, gaps and the hint's right inset
constexpr float kIconSide = 16.0f;
constexpr float kIconCentreX = 15.0f;

constexpr ui::Color32 kAmber = ui::Color32::from_rgb(245, 158, 11);
constexpr ui::Color32 kAttentionDark = ui::Color32::from_rgb(251, 146, 60);
constexpr ui::Color32 kAttentionLight = ui::Color32::from_rgb(194, 65, 12);

ui::FontId font(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

}  // namespace

MenuItem menu_item_label(std::string_view text) {
  MenuItem item;
  item.label = std::string(text);
  return item;
}

ui::Response MenuItem::show(ui::Ui& ui) const {
  const Theme theme = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  const LaidOutText label_text = layout_single_line(ctx, label, font(kMenuRowLabelSize));
  const LaidOutText hint_text =
      shortcut ? layout_single_line(ctx, format_shortcut_text(*shortcut, active_language(ctx)),
                                    font(kHintFontSize))
               : LaidOutText{};
  const float label_width = label_text ? label_text->size.x : 0.0f;
  const float hint_width = hint_text ? hint_text->size.x : 0.0f;
  // A label of 80 and a hint of 30 need 80 + 30 + 64 = 174, unless the row minimum is larger. This
  // need is what gets recorded, not the wider size the row may be stretched to below.
  const float needed = std::max(label_width + hint_width + kTextAllowance, kMenuRowMinWidth);
  record_menu_row_width(ui, needed);

  // The row keeps the region's next id whether or not it is enabled, so that no row's id
  // (and with it the keyboard focus) moves when another row changes state.
  const ui::Id id = ui.next_auto_id();
  // The id is used by hand in the interact call, so the counter has to be moved on here, or the
  // next automatic id would repeat this one.
  ui.skip_ahead_auto_ids(1);
  const float available = ui.max_rect().width();
  // The row fills its region but never gets narrower than its content. A region without a finite
  // width falls back to the content's need.
  const ui::Rect rect = ui.allocate_space(
      {std::isfinite(available) ? std::max(available, needed) : needed, kMenuRowHeight});
  ui::Response response;
  if (enabled) {
    response = ui.interact(rect, id, ui::Sense::click_only());
  } else {
    // The disabled row interacts through a disabled child region but with the same rect and id, so
    // its response reports it as not enabled while its identity stays put.
    ui::Ui off = ui.child(rect, ui.layout(), "disabled-row");
    off.disable();
    response = off.interact(rect, id, ui::Sense::click_only());
  }
  register_menu_item(ui, response);
  // The response's enabled flag is used here and for the colours, not the item's own, so a row in
  // a disabled region is also described and drawn as disabled.
  describe(response, [&] { return menu_item_info(response.enabled, label, checked); });
  if (response.has_focus && response.clicked()) detail::consume_activation_keys(ctx);
  // This test comes after registration and description, so rows scrolled out of view still take
  // part in both.
  if (!detail::visible_in(ui, rect)) return response;

  const bool active = response.enabled;
  const bool focused = response.has_focus;
  const float t = detail::hover_amount(theme, ctx, id, active && (response.hovered || focused));
  // A disabled row's colours carry its faded look themselves; the region's disabled fade
  // on top would leave the label at a quarter.
  ui::Painter painter = ui.painter().with_clip_rect(rect.expand(1.0f));
  painter.set_opacity(1.0f);

  if (t > 0.0f) {
    // The attention fill grows to an alpha of 34 with the hover amount; at t = 0.5 it is 17.
    const ui::Color32 fill =
        attention ? ui::Color32::from_rgba_unmultiplied(
                        kAmber.r, kAmber.g, kAmber.b,
                        static_cast<std::uint8_t>(std::lround(34.0f * std::min(t, 1.0f))))
                  : scale_color(theme.accent_soft, t);
    painter.rect_filled({{rect.min.x, rect.min.y + 0.5f}, {rect.max.x, rect.max.y - 0.5f}},
                        ui::CornerRadius::same(rounded_radius(ui, 3.0f)), fill);
  }
  if (focused) {
    painter.rect_stroke(rect.expand(0.5f), ui::CornerRadius::same(rounded_radius(ui, 4.0f)),
                        {1.0f, theme.accent}, ui::StrokeKind::inside);
  }

  // The order of the tests is the precedence: disabled, then destructive, then attention. A
  // disabled destructive row is therefore faded grey, not red.
  ui::Color32 label_colour = theme.text;
  if (!active)
    label_colour = scale_color(theme.text_muted, 0.5f);
  else if (destructive)
    label_colour = theme.danger;
  else if (attention)
    label_colour = theme.dark ? kAttentionDark : kAttentionLight;

  const float cy = rect.center().y;
  const ui::Rect slot =
      ui::Rect::from_min_size({rect.min.x + kIconCentreX - kIconSide * 0.5f, cy - kIconSide * 0.5f},
                              {kIconSide, kIconSide});
  // The check mark takes the icon's slot, so a checked row does not show its own icon.
  if (checked) {
    paint_icon(Icon::Check, painter, slot, active ? theme.accent_text : label_colour);
  } else if (detail::has_icon(icon)) {
    const bool plain = active && !destructive && !attention;
    paint_icon(icon, painter, slot,
               plain ? mix_colors(theme.text_muted, theme.text, t) : label_colour);
  }
  if (label_text) {
    paint_laid_out_text(painter, {rect.min.x + kMenuRowLabelX, cy - label_text->size.y * 0.5f},
                        label_text, label_colour);
  }
  if (hint_text) {
    const ui::Color32 hint_colour = active ? theme.text_muted : scale_color(theme.text_muted, 0.5f);
    paint_laid_out_text(
        painter, {rect.max.x - kMenuRowHintInset - hint_width, cy - hint_text->size.y * 0.5f},
        hint_text, hint_colour);
  }
  return response;
}

}  // namespace ostrel
