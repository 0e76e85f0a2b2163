// The selectable chip.

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/chip.h"
#include "ostrel/primitives/text.h"
#include "ui/fonts.h"

namespace ostrel {

// Draws a pill whose width follows its label: text 40 points wide gives a chip of 64 by 24. The
// selected flag is only displayed; a caller toggles it when the response reports a click.
ui::Response Chip::show(ui::Ui& ui, std::string_view label, bool selected) {
  const Theme theme = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  const ui::FontId font{12.0f, std::string(ui::kProportionalFamily)};
  const LaidOutText text = layout_single_line(ctx, label, font);
  const ui::Response response =
      ui.allocate_response({text->size.x + 24.0f, 24.0f}, ui::Sense::click_only());
  describe(response, [&] { return button_info(response.enabled, label, selected); });
  // Description and key handling come before the visibility test, so they also run for a chip that
  // is scrolled out of view.
  if (response.has_focus && response.clicked()) detail::consume_activation_keys(ctx);
  const ui::Rect rect = response.rect;
  if (!detail::visible_in(ui, rect)) return response;

  // Keyboard focus warms the chip like the pointer does, and a disabled chip eases back to rest.
  const float h = detail::hover_amount(theme, ctx, response.id,
                                       ui.is_enabled() && (response.hovered || response.has_focus));
  const ui::Color32 rest = selected ? theme.accent_soft : theme.surface;
  // When selected, both ends of the mix are the same colour, so hovering leaves the fill alone.
  const ui::Color32 fill = mix_colors(rest, selected ? theme.accent_soft : theme.hover, h);
  const ui::Color32 outline =
      selected ? mix_colors(theme.border, theme.accent_text, 0.55f) : theme.border;
  const ui::CornerRadius radius = ui::CornerRadius::same(12.0f);
  const ui::Painter painter = ui.painter();
  painter.rect(rect, radius, fill, {1.0f, outline}, ui::StrokeKind::inside);
  const ui::Color32 colour =
      selected ? theme.accent_text : mix_colors(theme.text_muted, theme.text, h);
  // Starts 12 points in, half of the 24 added to the text width.
  paint_laid_out_text(painter, {rect.min.x + 12.0f, rect.center().y - text->size.y * 0.5f}, text,
                      colour);
  if (response.has_focus)
    painter.rect_stroke(rect.expand(0.75f), radius, {1.5f, theme.accent}, ui::StrokeKind::inside);
  return response;
}

}  // namespace ostrel
