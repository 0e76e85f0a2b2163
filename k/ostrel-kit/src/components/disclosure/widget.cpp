// The collapsible section.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "components/control_common.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/animation/transition.h"
#include "ostrel/components/disclosure.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

constexpr float kTurnSeconds = 0.2f;
constexpr float kMinHeaderWidth = 80.0f;

ui::FontId font(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

}  // namespace

// Draws an arrow that turns from right to down as progress goes from 0 to 1. NaN counts as 0 and
// other values are clamped, so the angle stays between 0 and 90 degrees.
void paint_chevron(const ui::Painter& painter, ui::Vec2 centre, float progress, ui::Color32 colour) {
  const float p = std::isnan(progress) ? 0.0f : std::clamp(progress, 0.0f, 1.0f);
  const float theta = p * std::numbers::pi_v<float> / 2.0f;
  // d is the pointing direction and n is perpendicular to it. At progress 0 around the origin the
  // line runs (-2, -4), (2.2, 0), (-2, 4).
  const ui::Vec2 d{std::cos(theta), std::sin(theta)};
  const ui::Vec2 n{std::sin(theta), -std::cos(theta)};
  const ui::Vec2 base = centre - d * 2.0f;
  const ui::Vec2 tip = centre + d * 2.2f;
  const float width = colour == ui::Color32::transparent() ? 0.0f : 1.5f;
  painter.polyline({base + n * 4.0f, tip, base - n * 4.0f}, ui::Stroke{width, colour});
}

// Reads the stored open flag, runs the closure "inside" within a card or a plain column, and saves
// the flag afterwards. The closure handles the header click first, so the body appears or
// disappears in the same pass.
DisclosureResponse Disclosure::show(ui::Ui& ui, const std::function<void(ui::Ui&)>& body) const {
  const Theme theme = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  // One id serves both the stored flag and the header's interaction. Sections with equal ids in
  // the same parent would open and close together.
  const ui::Id state_id = ui.id().with(id);
  // default_open counts only until a value has been stored.
  bool open = state::read_or<bool>(ctx, state_id, default_open);
  const float header_height = theme.comfortable ? 36.0f : 32.0f;
  const float inset = framed ? 12.0f : 6.0f;

  DisclosureResponse out;
  bool clicked = false;
  auto inside = [&](ui::Ui& col) {
    // No spacing, so the body starts directly under the header.
    col.style_mut().spacing.item_spacing.y = 0.0f;
    const float width = std::max(col.available_size().x, kMinHeaderWidth);
    ui::Response header =
        col.interact(col.allocate_space({width, header_height}), state_id, ui::Sense::click_only());
    if (col.is_enabled() && header.clicked()) {
      clicked = true;
      open = !open;
      header.mark_changed();
      // Keys are taken from other widgets only when a key caused the toggle, not after a mouse
      // click.
      if (header.key_activated) detail::consume_activation_keys(ctx);
    }
    describe(header, [&] { return button_info_with_state(header.enabled, title, open); });
    const float p = animate_bool_themed(theme, ctx, state_id.with("anim"), open, kTurnSeconds,
                                        Easing::EaseOutCubic);
    const ui::Rect r = header.rect;
    // Skips just the painting of the header. A header scrolled out of view still reports its
    // response, and an open body below it is still shown.
    if (detail::visible_in(col, r)) {
      const ui::Painter& painter = col.painter();
      const float cy = r.center().y;
      if (header.hovered && col.is_enabled())
        painter.rect_filled(r, ui::CornerRadius::same(framed ? 7.0f : 6.0f),
                            scale_color(theme.accent_soft, 0.45f));
      paint_chevron(painter, {r.min.x + inset + 6.0f, cy}, p, theme.text_muted);
      // Framed, the title starts 12 + 20 = 32 points from the left edge, or at 54 with an icon.
      float x = r.min.x + inset + 20.0f;
      if (detail::has_icon(icon)) {
        paint_icon(icon, painter, detail::rect_around({x + 7.5f, cy}, {15.0f, 15.0f}),
                   theme.accent_text);
        x += 22.0f;
      }
      painter.text({x, cy}, ui::Align2{ui::Align::min, ui::Align::center}, title, font(13.0f), theme.text);
      if (summary)
        painter.text({r.max.x - inset, cy}, ui::Align2{ui::Align::max, ui::Align::center}, *summary, font(12.0f),
                     theme.text_muted);
      if (header.has_focus)
        painter.rect_stroke(r.expand(1.0f), ui::CornerRadius::same(6.0f),
                            ui::Stroke{1.5f, theme.accent}, ui::StrokeKind::outside);
    }
    out.header = header;
    // The body goes at once on closing, while the chevron is still turning. body_shown then keeps
    // its initial value.
    if (!open) return;
    ui::Frame frame;
    if (framed) {
      col.painter().line_segment({r.min.x + 10.0f, r.max.y}, {r.max.x - 10.0f, r.max.y},
                                 ui::Stroke{1.0f, mix_colors(theme.raised, theme.border, 0.45f)});
      frame.inner_margin = {12.0f, 12.0f, 10.0f, 10.0f};
    } else {
      frame.inner_margin = {24.0f, 4.0f, 6.0f, 8.0f};
    }
    frame.show(col, body);
    out.body_shown = true;
  };

  if (framed) {
    // Evaluated before the closure runs, so in the pass of a click the fill still belongs to the
    // state before it.
    const ui::Color32 fill =
        open ? theme.raised : mix_colors(theme.raised, theme.surface, theme.dark ? 0.42f : 0.34f);
    ui::Frame card;
    card.fill = fill;
    card.stroke = ui::Stroke{1.0f, mix_colors(fill, theme.border, theme.dark ? 0.48f : 0.42f)};
    card.corner_radius = ui::CornerRadius::same(8.0f);
    const ui::Response whole = card.show(ui, inside);
    const std::uint8_t a = theme.dark ? 10 : 95;
    paint_inset_highlight(ui.painter(), whole.rect, ui::CornerRadius{8.0f, 8.0f, 0.0f, 0.0f},
                          ui::Color32::from_rgba_premultiplied(a, a, a, a));
  } else {
    ui.vertical(inside);
  }

  // A click is saved even when it leads back to the default. With a default of closed and true
  // stored, skipping the write on closing would leave true in place and reopen the section on the
  // next pass.
  if (open != default_open || clicked) state::write<bool>(ctx, state_id, open);
  return out;
}

}  // namespace ostrel
