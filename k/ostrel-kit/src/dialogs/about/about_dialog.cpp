/*
 * Describes an about dialog and draws it. Chained setters fill an AboutDialog, then
 * show_about_dialog copies its title data into a modal spec, draws the body sections and passes
 * the footer to about_footer. That function measures links and buttons, picks one row or two, and
 * reports which button was pressed. The outcome travels back through a captured variable, so it is
 * only meaningful once show_modal has returned. Footer ids derive from the dialog id, which comes
 * from the slug.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/badge.h"
#include "ostrel/components/button.h"
#include "ostrel/components/mark_tile.h"
#include "ostrel/components/modal.h"
#include "ostrel/dialogs/about.h"
#include "ostrel/dialogs/motion.h"
#include "ostrel/dialogs/system_info.h"
#include "ostrel/fonts/fonts.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel {

namespace {

// Used both to measure the links in about_footer and to draw them in links_row and link. Changing
// it in only one of those places would make the stacking decision disagree with what is drawn.
const ui::FontId kLinkFont{11.0f, "proportional"};
// An infinite wrap width keeps a text block on one line.
constexpr float kUnwrapped = std::numeric_limits<float>::infinity();

}  // namespace

// The id is hashed from the slug parameter before that parameter is moved away. Members initialise
// in declaration order, so id_ has to be declared ahead of slug_.
AboutDialog::AboutDialog(std::string slug, std::string name, std::string version,
                         std::string subtitle)
    : id_(ui::Id::from("ostrel-kit-dialogs-about").with(slug)),
      slug_(std::move(slug)),
      name_(std::move(name)),
      version_(std::move(version)),
      subtitle_(std::move(subtitle)) {}

// Empty text leaves the earlier value in place, so a platform line once set can be replaced but
// not cleared. body, hint and badge follow the same rule.
AboutDialog& AboutDialog::platform(std::string text) {
  if (!text.empty()) platform_ = std::move(text);
  return *this;
}

AboutDialog& AboutDialog::body(std::string text) {
  if (!text.empty()) body_ = std::move(text);
  return *this;
}

// Rows are appended without a check, so repeated labels and empty values are kept, and the body
// shows them in call order.
AboutDialog& AboutDialog::info_row(std::string label, std::string value, bool emphasised) {
  info_rows_.push_back({std::move(label), std::move(value), emphasised});
  return *this;
}

AboutDialog& AboutDialog::hint(std::string text) {
  if (!text.empty()) hint_ = std::move(text);
  return *this;
}

AboutDialog& AboutDialog::badge(std::string text) {
  if (!text.empty()) badge_ = std::move(text);
  return *this;
}

// NaN and infinity are ignored and keep the previous width. Finite values have a floor but no
// ceiling here: 200 becomes 320, 500 stays 500.
AboutDialog& AboutDialog::width(float points) {
  if (std::isfinite(points)) width_ = std::max(points, 320.0f);
  return *this;
}

// The last line calls the free function platform_text(), which is fixed at compile time. The
// optional platform_ text is a different string, drawn by show_details.
void AboutDialog::show_header(ui::Ui& ui, const Theme& theme) const {
  ui.with_layout(ui::Layout::top_down(ui::Align::center), [&](ui::Ui& col) {
    col.style_mut().spacing.item_spacing.y = 6.0f;
    if (header_painter_) {
      // The square is allocated whether or not the column is visible, so the layout below it does
      // not shift. Only the painter call is skipped.
      const ui::Response art = col.allocate_response({48.0f, 48.0f}, ui::Sense::hover());
      if (col.is_visible()) header_painter_(col.painter(), art.rect);
    } else {
      mark_tile(col, theme, icon_, 48.0f, BadgeTone::Accent, false, 0.0f);
    }
    text_block(col, name_, heading_font(col, 20.0f), theme.text, kUnwrapped);
    tag_chip(col, theme, Icon::None, "v" + version_, BadgeTone::Accent, false, 0.0f);
    if (!subtitle_.empty())
      text_block(col, subtitle_, ui::FontId{12.5f, "proportional"}, theme.text_muted,
                 col.available_size().x);
    text_block(col, platform_text(), ui::FontId{11.0f, "proportional"}, theme.text_muted,
               kUnwrapped);
  });
}

void AboutDialog::show_details(ui::Ui& ui, const Theme& theme) const {
  // Leaving before the frame is opened avoids an empty bordered box.
  if (!platform_ && !body_) return;
  ui::Frame frame;
  frame.inner_margin = ui::Margin::same(10.0f);
  frame.corner_radius = ui::CornerRadius::same(8.0f);
  frame.fill = theme.dark ? theme.surface : theme.background;
  frame.stroke = {1.0f, theme.border};
  // The box spans the row the caller gives it, whatever room its parent has beyond.
  const float inner = std::max(ui.available_size().x - 20.0f, 1.0f);
  frame.show(ui, [&](ui::Ui& box) {
    // The two 10 point margins are already taken off: with 300 points available, inner is 280.
    // Without this minimum, the frame would shrink to short text.
    box.set_min_width(inner);
    box.style_mut().spacing.item_spacing.y = 6.0f;
    if (platform_)
      text_block(box, *platform_, ui::FontId{12.0f, "proportional"}, theme.text_muted, inner);
    if (body_) text_block(box, *body_, ui::FontId{12.5f, "proportional"}, theme.text, inner);
  });
}

std::optional<std::uint8_t> link_underline_alpha(float hover) {
  // The negated comparison also turns NaN away, which a plain "hover <= 0.05f" would let through
  // to the rounding.
  if (!(hover > 0.05f)) return std::nullopt;
  return static_cast<std::uint8_t>(std::clamp(std::lround(175.0f * hover), 0L, 255L));
}

ui::Response link(ui::Ui& ui, const LinkStyle& style, ui::Id id, std::string_view label,
                  std::string_view address) {
  ui::Context& ctx = ui.ctx();
  const LaidOutText text = layout_single_line(ctx, label, kLinkFont);
  // Low text still gets an 18 point high target. Text 13 points high is then drawn 2.5 points
  // below the top of the rectangle.
  const ui::Vec2 size{text->size.x, std::max(text->size.y, 18.0f)};
  const ui::Rect rect = ui.allocate_space(size);
  const ui::Response r = ui.interact(rect, id, ui::Sense::click_only());
  describe(r, [&] { return link_info(r.enabled, label); });
  if (r.hovered) ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
  // Keyboard focus drives the same fade as the pointer, so a focused link also gains the hover
  // colour and underline.
  const float h = dialog_hover(ctx, id, r.hovered || r.has_focus);
  const ui::Color32 colour = mix_colors(style.rest, style.hover, h);
  const ui::Vec2 pos{rect.min.x, rect.center().y - text->size.y * 0.5f};
  const ui::Painter p = ui.painter();
  paint_laid_out_text(p, pos, text, colour);
  if (const auto alpha = link_underline_alpha(h)) {
    const float y = pos.y + text->size.y;
    p.line_segment({pos.x, y}, {pos.x + text->size.x, y}, {1.0f, with_alpha(colour, *alpha)});
  }
  if (r.clicked()) ctx.open_url(std::string(address));
  return r;
}

void links_row(ui::Ui& ui, const Theme& theme, const AboutLinks& links, ui::Id dialog_id) {
  const LinkStyle style{theme.text_muted, theme.text};
  ui.horizontal([&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6.0f;
    // A dot only between two shown items: a product without a notice or a privacy
    // page shows no stray separator.
    bool shown = false;
    // Draws the dot only if something came before, then marks the row as started. The notice sets
    // the flag directly because it is always first.
    const auto separate = [&] {
      if (shown) text_block(row, "·", kLinkFont, theme.text_muted, kUnwrapped);
      shown = true;
    };
    if (!links.notice.empty()) {
      text_block(row, links.notice, kLinkFont, theme.text_muted, kUnwrapped);
      shown = true;
    }
    if (!links.web_label.empty()) {
      separate();
      // Without a web address of its own, the web link opens the maker address. The value_or
      // result is a temporary that lives until link returns, long enough for the string copy made
      // on a click.
      link(row, style, dialog_id.with("link-web"), links.web_label,
           links.web_address.value_or(links.maker_address));
    }
    if (!links.privacy_label.empty()) {
      separate();
      link(row, style, dialog_id.with("link-priv"), links.privacy_label, links.privacy_address);
    }
  });
}

// The comparison is strict, so an exact fit stays on one row: links of 200 and buttons of 150 need
// 366, and only less than that stacks. With no action there is nothing to stack.
bool about_footer_stacks(float available, float links_width, float buttons_width, bool any_action) {
  return any_action && available < links_width + buttons_width + 16.0f;
}

// Widths are measured before anything is drawn, because the choice between one row and two has to
// be made before the first widget is placed.
AboutOutcome about_footer(ui::Ui& ui, const AboutDialog& dialog, const AboutLinks& links,
                          const AboutActions& actions) {
  ui::Context& ctx = ui.ctx();
  const Theme theme = Theme::for_ui(ui);
  const float n = text_width(ctx, links.notice, kLinkFont);
  const float p = text_width(ctx, links.privacy_label, kLinkFont);
  float o = n + 18.0f + p;
  if (!links.web_label.empty()) o += text_width(ctx, links.web_label, kLinkFont) + 18.0f;
  float u = 0.0f;
  if (actions.secondary)
    u = text_width(ctx, *actions.secondary, ui::FontId{12.0f, "proportional"}) + 40.0f;
  // The 6 point gap counts only when both buttons exist. A secondary estimate of 100 and a primary
  // of 80 give 186, while a primary alone gives 80.
  if (actions.primary) u = (u > 0.0f ? u + 6.0f : u) + Button::primary(*actions.primary).width(ui);
  const bool any = actions.primary || actions.secondary;

  AboutOutcome outcome = AboutOutcome::None;
  const auto secondary = [&](ui::Ui& row) {
    if (actions.secondary && Button::secondary(*actions.secondary).show(row).clicked())
      outcome = AboutOutcome::Secondary;
  };
  const auto primary = [&](ui::Ui& row) {
    if (actions.primary && Button::primary(*actions.primary).show(row).clicked())
      outcome = AboutOutcome::Primary;
  };
  if (about_footer_stacks(ui.available_size().x, o, u, any)) {
    ui.vertical([&](ui::Ui& column) {
      column.style_mut().spacing.item_spacing.y = 6.0f;
      column.horizontal([&](ui::Ui& row) {
        row.style_mut().spacing.item_spacing.x = 6.0f;
        secondary(row);
        primary(row);
      });
      links_row(column, theme, links, dialog.id());
    });
  } else {
    ui.horizontal([&](ui::Ui& row) {
      links_row(row, theme, links, dialog.id());
      // This layout fills from the right edge, so primary is drawn first to end up rightmost. The
      // stacked branch draws secondary first and reaches the same visual order.
      row.with_layout(ui::Layout::right_to_left(), [&](ui::Ui& right) {
        right.style_mut().spacing.item_spacing.x = 6.0f;
        primary(right);
        secondary(right);
      });
    });
  }
  // A choice made in a pass the toolkit throws away is carried to the next one.
  return resolve_decision(ctx, key_child(dialog.id(), keys::kDecision), AboutOutcome::None,
                          outcome);
}

// The modal is keyed by modal_id, while the footer's links and decision are keyed by dialog.id().
AboutOutcome show_about_dialog(ui::Context& ctx, ui::Id modal_id, const AboutDialog& dialog,
                               std::string_view close_label, const AboutLinks& links,
                               const AboutActions& actions) {
  ModalSpec spec(modal_id, dialog.name());
  if (!dialog.subtitle().empty()) spec.subtitle = dialog.subtitle();
  spec.close_label = std::string(close_label);
  spec.icon = dialog.icon();
  spec.icon_tone = 1;
  spec.icon_painter = dialog.header_painter();
  spec.width(dialog.width());
  AboutOutcome outcome = AboutOutcome::None;
  const ModalOutcome shown = show_modal(
      spec, ctx,
      [&](ui::Ui& body) {
        const Theme theme = Theme::for_ui(body);
        body.style_mut().spacing.item_spacing.y = 8.0f;
        body.horizontal([&](ui::Ui& row) {
          tag_chip(row, theme, Icon::None, "v" + dialog.version(), BadgeTone::Accent, false, 0.0f);
          if (dialog.badge())
            tag_chip(row, theme, Icon::None, *dialog.badge(), BadgeTone::Neutral, false, 0.0f);
        });
        if (dialog.platform())
          text_block(body, *dialog.platform(), ui::FontId{12.0f, "proportional"}, theme.text_muted,
                     body.available_size().x);
        for (const AboutInfoRow& info : dialog.info_rows())
          body.horizontal([&](ui::Ui& row) {
            text_block(row, info.label, ui::FontId{12.0f, "proportional"}, theme.text_muted,
                       kUnwrapped);
            const ui::FontId value_font = info.emphasised
                                              ? ui::FontId{12.0f, std::string(kEmphasisFamily)}
                                              : ui::FontId{12.0f, "proportional"};
            // The label is already placed, so the value wraps within what is left of the row,
            // never less than 1 point.
            text_block(row, info.value, value_font,
                       info.emphasised ? theme.accent_text : theme.text,
                       std::max(row.available_size().x, 1.0f));
          });
        if (dialog.body())
          text_block(body, *dialog.body(), ui::FontId{12.5f, "proportional"}, theme.text,
                     body.available_size().x);
        if (dialog.hint())
          text_block(body, *dialog.hint(), ui::FontId{11.5f, "proportional"}, theme.text_muted,
                     body.available_size().x);
        if (dialog.extra_body()) dialog.extra_body()(body);
      },
      [&](ui::Ui& footer) { outcome = about_footer(footer, dialog, links, actions); });
  // A button press outranks a close request that arrives in the same pass.
  if (outcome != AboutOutcome::None) return outcome;
  return shown.close_requested ? AboutOutcome::Close : AboutOutcome::None;
}

}  // namespace ostrel
