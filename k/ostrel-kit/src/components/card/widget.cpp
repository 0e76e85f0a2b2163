// The card: colours, decorations, padding and the widget.

#include <algorithm>
#include <cmath>

#include "components/control_common.h"
#include "dialogs/surface/dialog_parts.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/card.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/fonts.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

// Adds in int and caps at 255, because a byte would wrap: 254 + 2 gives 255 here, not 0.
std::uint8_t plus(std::uint8_t r, int d) {
  return static_cast<std::uint8_t>(std::min(static_cast<int>(r) + d, 255));
}

ui::CornerRadius radii_of(CardRadii r) {
  return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]),
          static_cast<float>(r[3])};
}

ui::FontId text_font(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

// Lays out icon badge, text column and trailing controls in one row. The text column gets its
// width first, then the trailing closure fills what is left from the right edge.
void header_row(ui::Ui& ui, const Card& card, const Theme& theme,
                const std::function<void(ui::Ui&)>& trailing) {
  ui.horizontal([&](ui::Ui& row) {
    if (detail::has_icon(card.icon)) {
      // Space is taken even when the badge is clipped, so the text beside it doesn't move when the
      // card scrolls.
      const ui::Rect badge = row.allocate_space({28.0f, 28.0f});
      if (detail::visible_in(row, badge)) {
        const ui::Painter p = row.painter();
        const ui::CornerRadius r = ui::CornerRadius::same(7.0f);
        p.rect_filled(badge, r,
                      mix_colors(theme.surface, theme.accent, theme.dark ? 0.14f : 0.09f));
        paint_inset_highlight(
            p, badge, r, ui::Color32::from_rgba_unmultiplied(255, 255, 255, theme.dark ? 16 : 95));
        paint_icon(card.icon, p,
                   ui::Rect::from_min_size(badge.center() - ui::Vec2{7.25f, 7.25f}, {14.5f, 14.5f}),
                   mix_colors(theme.accent_text, theme.text, 0.28f));
      }
      row.add_space(5.0f);
    }
    const float avail = row.available_size().x;
    // Trailing controls get 76 points: a row with 300 left gives the text 224. The floor of 80
    // wins in narrow rows, so the column can then be wider than the space that remains.
    const float width = std::max(trailing ? avail - 76.0f : avail, 80.0f);
    detail::fixed_width_column(row, width, 1e6f, [&](ui::Ui& column) {
      column.style_mut().spacing.item_spacing.y = 2.0f;
      if (card.title) text_block(column, *card.title, text_font(13.5f), theme.text, width);
      if (card.description)
        text_block(column, *card.description, text_font(12.0f), theme.text_muted, width);
    });
    if (trailing) row.with_layout(ui::Layout::right_to_left(ui::Align::center), trailing);
  });
}

}  // namespace

// Picks fill and outline. Selection returns first, so a selected card ignores hover and keeps its
// outline even when it is not bordered.
CardColors card_colors(const Theme& theme, bool raised, bool bordered, bool selected, float hover) {
  const ui::Color32 base = raised ? theme.raised : theme.surface;
  if (selected)
    return {mix_colors(base, theme.accent_soft, theme.dark ? 0.65f : 0.52f),
            mix_colors(theme.border, theme.accent, 0.78f)};
  // Written as a comparison so that NaN and negative amounts both become 0, while anything above 1
  // is capped.
  const float x = hover > 0.0f ? std::min(hover, 1.0f) : 0.0f;
  CardColors c;
  if (x > 0.0f) {
    // On a raised card the base is already theme.raised, so hovering shows only in the outline.
    c = {mix_colors(base, theme.raised, 0.65f * x),
         mix_colors(theme.border, theme.accent, 0.45f * x)};
  } else {
    c = {base, mix_colors(base, theme.border, theme.dark ? 0.42f : 0.34f)};
  }
  // Without a border the outline is scaled by the hover amount: gone at rest, and fading in as the
  // pointer arrives.
  if (!bordered) c.outline = scale_color(c.outline, x);
  return c;
}

void paint_card_decorations(ui::Ui& ui, ui::Rect rect, CardRadii radii, const Theme& theme,
                            bool highlight, bool glow, std::optional<ui::Color32> tint) {
  // Tested 3 points larger than the card, because the glow lies outside it and can show when the
  // card itself is just clipped.
  if (!detail::visible_in(ui, rect.expand(3.0f))) return;
  const ui::Painter p = ui.painter();
  // In a dark theme the highlight is drawn for every card, in a light one just on request. Equal
  // premultiplied channels make it translucent white.
  if (highlight || theme.dark)
    paint_inset_highlight(
        p, rect, radii_of(radii),
        ui::Color32::from_rgba_premultiplied(theme.dark ? 14 : 110, theme.dark ? 14 : 110,
                                             theme.dark ? 14 : 110, theme.dark ? 14 : 110));
  if (glow) {
    // The glow ring runs 1.5 points outside the card, so its corners are widened to stay roughly
    // parallel to the card's.
    const CardRadii grown{plus(radii[0], 2), plus(radii[1], 2), plus(radii[2], 2),
                          plus(radii[3], 2)};
    const ui::Color32 colour = with_alpha(theme.accent, theme.dark ? 36 : 26);
    p.rect_stroke(rect.expand(1.5f), radii_of(grown), {2.5f, colour}, ui::StrokeKind::outside);
  }
  if (tint)
    p.rect_stroke(rect, radii_of(radii), {1.0f, scale_color(*tint, theme.dark ? 0.42f : 0.34f)},
                  ui::StrokeKind::inside);
}

// Sizes above 2 count as 2, so the default branch serves the largest padding.
ui::Margin card_padding(std::uint8_t size, bool comfortable) {
  switch (std::min<std::uint8_t>(size, 2)) {
    case 0:
      return comfortable ? ui::Margin{12, 12, 10, 10} : ui::Margin{10, 10, 8, 8};
    case 1:
      return comfortable ? ui::Margin{16, 16, 14, 14} : ui::Margin{14, 14, 12, 12};
    default:
      return comfortable ? ui::Margin{22, 22, 18, 18} : ui::Margin{18, 18, 16, 16};
  }
}

// Claims the pointer, draws the frame with header and content, then decorates the finished
// rectangle. Hover colours are chosen before this pass's interaction, so they use the hover flag
// saved by the previous pass. An interactive card returns its own click response, any other card
// the frame's.
ui::Response Card::show(ui::Ui& ui, const std::function<void(ui::Ui&)>& trailing,
                        bool gap_after_header, const std::function<void(ui::Ui&)>& content) const {
  const Theme theme = Theme::for_ui(ui);
  ui::Context& ctx = ui.ctx();
  // The salt wins over the title, and the title over a fixed word. Cards with the same title in
  // one parent would share an id, and with it their hover state, unless they have different salts.
  const ui::Id id = ui.id().with(id_salt ? *id_salt : title ? *title : std::string("card"));
  const ui::Id hovered_key = key_child(id, keys::kHovered);
  const bool was_hovered = state::read_or<bool>(ctx, hovered_key, false);
  const float x = interactive ? detail::hover_amount(theme, ctx, id, was_hovered) : 0.0f;
  const CardColors colours = card_colors(theme, elevated, outlined, selected, x);
  const ui::Margin pad = card_padding(padding, theme.comfortable);
  // An icon alone does not make a header; it needs a title, a description or trailing controls.
  const bool has_header = title || description || static_cast<bool>(trailing);
  const ui::CornerRadius radius = ui::CornerRadius::same(static_cast<float>(corner_radius));
  // Read here because inside the frame the layout would be that of the inner ui.
  const bool horizontal_parent = ui.layout().horizontal();

  // The interactive card claims the pointer beneath its contents: registered before
  // them (on last pass's rectangle), so buttons inside it stay reachable.
  ui::Response response;
  if (interactive) {
    // On the first pass there is no earlier rectangle, so an empty one at the cursor stands in.
    // The size check after the frame then asks for another pass with the real one.
    const ui::Rect last = ctx.read_response(id) ? ctx.read_response(id)->rect
                                                : ui::Rect::from_min_size(ui.cursor(), {});
    response = ui.interact(last, id, ui::Sense::click_only());
  }

  const ui::Frame frame{pad,
                        colours.fill,
                        {1.0f, colours.outline},
                        radius,
                        elevated ? elevation_shadow(theme.dark, 1) : ui::Shadow{}};
  auto body = [&](ui::Ui& c) {
    if (has_header) {
      header_row(c, *this, theme, trailing);
      if (gap_after_header) c.add_space(10.0f);
    }
    c.style_mut().spacing.item_spacing.y = 7.0f;
    if (content) content(c);
  };
  const ui::Response framed = frame.show(ui, [&](ui::Ui& inner) {
    // min_height is meant for the whole card, so the padding and 2 more points come off before it
    // reaches the inner ui.
    if (min_height)
      inner.set_min_height(std::max(*min_height - pad.top - pad.bottom - 2.0f, 16.0f));
    if (max_width) {
      // A max_width of 320 with 14 points of padding on both sides gives 320 - 28 - 2 = 290. The
      // available width can lower that, but the result never drops below 40.
      const float w = std::min(std::max(*max_width - pad.left - pad.right - 2.0f, 40.0f),
                               std::max(inner.available_size().x, 40.0f));
      detail::fixed_width_column(inner, w, 1e6f, body);
    } else {
      // In a row the card keeps the width of its content; claiming all available width there would
      // leave nothing for the widgets after it.
      if (!horizontal_parent) inner.set_min_width(inner.available_size().x);
      body(inner);
    }
  });
  const ui::Rect rect = framed.rect;
  // Comes after the frame, since the rectangle is known only once the content has been laid out.
  paint_card_decorations(ui, rect, {corner_radius, corner_radius, corner_radius, corner_radius},
                         theme, elevated, selected, tint);
  if (!interactive) return framed;

  // The pointer's rectangle follows the card (and the next pass sees the new one).
  ctx.reposition_widget(id, rect, ui.clip_rect());
  // Repaints just when the rectangle changed, so a card at rest does not keep the ui running.
  if (rect != response.rect) ctx.request_repaint();
  response.rect = rect;
  describe(response, [&] {
    return button_info_with_state(response.enabled, title ? *title : std::string("Card"), selected);
  });
  // Hover is stored only on a change, and the repaint lets the next pass start the colour
  // transition from the new value.
  if (response.hovered != was_hovered) {
    state::write<bool>(ctx, hovered_key, response.hovered);
    ctx.request_repaint();
  }
  if (response.hovered && response.enabled) ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
  if (response.has_focus && detail::visible_in(ui, rect.expand(2.0f))) {
    // The ring is drawn around a larger rectangle, so its radius grows by one: 8 becomes 9. A
    // radius of 255 is left as it is.
    const float r = corner_radius == 255 ? 255.0f : static_cast<float>(corner_radius) + 1.0f;
    ui.painter().rect_stroke(rect.expand(1.5f), ui::CornerRadius::same(r), {1.5f, theme.accent},
                             ui::StrokeKind::inside);
  }
  // Runs after the contents were shown, so it cannot take a key press from a button inside the
  // card during this pass.
  if (response.has_focus && response.clicked()) detail::consume_activation_keys(ctx);
  return response;
}

}  // namespace ostrel
