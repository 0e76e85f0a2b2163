// The startup sheet: heading, start actions, footer and the frame's decision.

#include <algorithm>
#include <cmath>
#include <string>

#include "components/control_common.h"
#include "dialogs/startup/startup_parts.h"
#include "dialogs/surface/dialog_parts.h"
#include "ostrel/accessibility/descriptions.h"
#include "ostrel/components/badge.h"
#include "ostrel/components/button.h"
#include "ostrel/dialogs/error.h"
#include "ostrel/dialogs/motion.h"
#include "ostrel/dialogs/sheet.h"
#include "ostrel/dialogs/startup.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/painter.h"
#include "ui/platform_output.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace ostrel {
namespace {

constexpr float kActionHeight = 56.0f;
// Used both between the two columns and between the rows of the grid.
constexpr float kActionGap = 10.0f;

ui::FontId font(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

void heading(ui::Ui& body, const Theme& theme, const StartupDialog& d) {
  // What remains beside the 50-point tile, the 14-point spacing and a 32-point reserve: a body 480
  // wide gives 384. The floor of 160 keeps the text column usable in a narrow sheet.
  const float column = std::max(body.available_size().x - 50.0f - 14.0f - 32.0f, 160.0f);
  body.horizontal([&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 14.0f;
    mark_tile(row, theme, d.mark, 50.0f, MarkTone::Accent, false, 0.0f);
    detail::fixed_width_column(row, column, 1e6f, [&](ui::Ui& fixed) {
      fixed.with_layout(ui::Layout::top_down(ui::Align::center), [&](ui::Ui& col) {
        col.style_mut().spacing.item_spacing.y = 4.0f;
        // Wrapping lets the version chip drop to the next line when the product name leaves no
        // room for it.
        col.horizontal_wrapped([&](ui::Ui& name) {
          name.set_min_width(column);
          name.style_mut().spacing.item_spacing = {8.0f, 4.0f};
          text_block(name, d.product, heading_font(name, 19.5f), theme.text, INFINITY);
          if (d.version)
            tag_chip(name, theme, Icon::None, "v" + std::string(*d.version), BadgeTone::Neutral,
                     false, 0.0f);
        });
        text_block(col, d.prompt, font(12.5f), theme.text_muted, column);
      });
    });
  });
}

// One start action: a 56-point clickable card with icon tile, title (and subtitle) and
// a chevron that leans right as the row is hovered.
bool action_row(ui::Ui& ui, const Theme& theme, ui::Id id, ui::Rect rect,
                const StartupAction& action) {
  ui::Context& ctx = ui.ctx();
  const ui::Response r = ui.interact(rect, id, ui::Sense::click_only());
  const float h = dialog_hover(ctx, id, r.hovered || r.has_focus);
  if (r.hovered) ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
  describe(r, [&] { return button_info(r.enabled, action.title, false); });
  if (r.key_activated) detail::consume_activation_keys(ctx);

  // The click was already read above, so a card out of view skips only its painting and still
  // returns its result.
  if (detail::visible_in(ui, rect)) {
    const ui::Painter p = ui.painter();
    const bool dark = theme.dark;
    const ui::CornerRadius radius = ui::CornerRadius::same(9.0f);
    ui::Color32 fill = dark ? mix_colors(theme.surface, theme.hover, 0.85f * h)
                            : mix_colors(theme.background, theme.hover, 0.75f * h);
    // Applied on top of the hover blend, so a pressed card differs from one that is merely
    // hovered.
    if (r.pressed) fill = mix_colors(fill, theme.border, 0.22f);
    // A primary action is marked even at rest: its outline goes from 24 % accent to 66 % at full
    // hover, the others from 14 % to 42 % of the muted text colour.
    const ui::Color32 outline = action.primary
                                    ? mix_colors(theme.border, theme.accent, 0.42f * h + 0.24f)
                                    : mix_colors(theme.border, theme.text_muted, 0.28f * h + 0.14f);
    p.rect(rect, radius, fill, {1.0f, outline}, ui::StrokeKind::inside);
    // A faint light edge just under the top outline. The 9-point inset equals the corner radius,
    // so the line ends where the rounding begins.
    p.line_segment({rect.min.x + 9.0f, rect.min.y + 1.0f}, {rect.max.x - 9.0f, rect.min.y + 1.0f},
                   {1.0f, ui::Color32::from_rgba_unmultiplied(255, 255, 255, dark ? 14 : 170)});

    const float cy = rect.center().y;
    const ui::Rect tile = ui::Rect::from_min_size({rect.min.x + 12.0f, cy - 16.0f}, {32.0f, 32.0f});
    const ui::CornerRadius tile_radius = ui::CornerRadius::same(7.0f);
    if (action.primary) {
      p.rect_filled(tile, tile_radius, theme.accent);
    } else {
      const ui::Color32 tile_fill =
          dark ? mix_colors(theme.raised, theme.hover, 0.35f * h + 0.45f) : theme.surface;
      // A fully transparent border colour means no stroke at all.
      const ui::Stroke tile_stroke =
          theme.border.a != 0 ? ui::Stroke{1.0f, theme.border} : ui::Stroke{};
      p.rect(tile, tile_radius, tile_fill, tile_stroke, ui::StrokeKind::inside);
    }
    paint_icon(action.icon, p, detail::rect_around(tile.center(), {15.5f, 15.5f}),
               action.primary ? theme.on_accent
                              : mix_colors(theme.text_muted, theme.text, 0.58f * h + 0.42f));

    // The tile ends 44 points in (12 + 32), which leaves an 11-point gap before the text.
    const float left = rect.min.x + 55.0f;
    // The 32 points kept free on the right hold the chevron, whose left edge rests 25 points from
    // the card's edge, so the text stops 7 points short of it.
    const float text_width = std::max(rect.max.x - 32.0f - left, 40.0f);
    const ElidedLine title = layout_elided(ctx, action.title, font(13.0f), text_width);
    if (action.subtitle) {
      const ElidedLine sub = layout_elided(ctx, *action.subtitle, font(11.0f), text_width);
      // Both lines are centred as one block: heights of 16 and 14 make 32 with the gap, so the
      // title starts 16 above the centre and the subtitle 2 below it.
      const float top = cy - (title.text->size.y + 2.0f + sub.text->size.y) * 0.5f;
      paint_laid_out_text(p, {left, top}, title.text, theme.text);
      paint_laid_out_text(p, {left, top + title.text->size.y + 2.0f}, sub.text, theme.text_muted);
    } else {
      paint_laid_out_text(p, {left, cy - title.text->size.y * 0.5f}, title.text, theme.text);
    }

    const ui::Color32 chevron = action.primary
                                    ? mix_colors(theme.text_muted, theme.text, 0.65f * h + 0.35f)
                                    : mix_colors(theme.text_muted, theme.text, h);
    // Full hover moves the centre from 18 to 15 points off the right edge.
    paint_icon(Icon::ArrowRight, p,
               detail::rect_around({rect.max.x - 18.0f + 3.0f * h, cy}, {14.0f, 14.0f}), chevron);
    if (r.has_focus)
      p.rect_stroke(rect.shrink(0.75f), radius, {1.5f, theme.accent}, ui::StrokeKind::middle);
  }
  return r.clicked();
}

// The actions: one spans the width; more stand two to a row at column width, an odd
// last one alone and centred. The id of the activated action, if any.
std::optional<std::string_view> action_grid(ui::Ui& body, const Theme& theme,
                                            const StartupDialog& d) {
  std::optional<std::string_view> chosen;
  const float w = std::max(body.available_size().x, 200.0f);
  // Draws card `i` in `rect` and notes its id when clicked. `chosen` is only a view, which
  // show_with_launch_toggle copies into a string before the body returns. Ids follow the index, so
  // reordering the actions moves their hover state too.
  const auto row_at = [&](ui::Rect rect, std::size_t i) {
    if (action_row(body, theme, d.id.with("action", i), rect, d.actions[i]))
      chosen = d.actions[i].id;
  };
  if (d.actions.size() == 1) {
    row_at(body.allocate_space({w, kActionHeight}), 0);
    return chosen;
  }
  // Rounded down so that both cards have the same whole width: 480 and 481 both give 235.
  const float c = std::max(std::floor((w - kActionGap) * 0.5f), 120.0f);
  body.scope([&](ui::Ui& grid) {
    grid.style_mut().spacing.item_spacing.y = kActionGap;
    for (std::size_t i = 0; i < d.actions.size(); i += 2) {
      // One allocation covers the whole line, and the cards are placed inside it by hand; the
      // layout therefore sees a single item per pair, spaced by kActionGap.
      const ui::Rect line = grid.allocate_space({w, kActionHeight});
      if (i + 1 < d.actions.size()) {
        row_at(ui::Rect::from_min_size(line.min, {c, kActionHeight}), i);
        row_at(
            ui::Rect::from_min_size({line.min.x + c + kActionGap, line.min.y}, {c, kActionHeight}),
            i + 1);
      } else {
        // With a width of 480 and cards of 235, the last card starts 122.5 points in.
        row_at(
            ui::Rect::from_min_size({line.center().x - c * 0.5f, line.min.y}, {c, kActionHeight}),
            i);
      }
    }
  });
  return chosen;
}

// What the body reports in one pass. The action id is owned here because the outcome is read after
// the sheet has been shown.
struct BodyOutcome {
  std::optional<std::string> action;
  detail::RecentOutcome recent;
};

// Both stay false when the footer reports nothing.
struct FooterOutcome {
  bool primary = false;
  bool secondary = false;
};

}  // namespace

// An empty text is ignored and does not clear a hint set earlier.
StartupDialog& StartupDialog::with_hint(std::string_view text) {
  if (!text.empty()) hint = text;
  return *this;
}

// As with the hint, an empty text keeps the current label; without one, the localized default is
// used when the dialog is shown.
StartupDialog& StartupDialog::with_primary_label(std::string_view text) {
  if (!text.empty()) primary_label = text;
  return *this;
}

// The null pointer leaves the launch checkbox out of the footer.
StartupDecision StartupDialog::show(ui::Context& ctx) const {
  return show_with_launch_toggle(ctx, nullptr);
}

// Shows the sheet for one pass and turns its clicks into at most one decision. The body and footer
// callbacks only collect outcomes; the choice between them is made afterwards. `show_on_launch`
// may be null; otherwise the checkbox edits the caller's value directly, and toggling it is not a
// decision.
StartupDecision StartupDialog::show_with_launch_toggle(ui::Context& ctx,
                                                       bool* show_on_launch) const {
  const Theme theme = Theme::for_ctx(ctx);
  const DialogTexts& texts = dialog_texts(active_language(ctx));
  // The label is tested for emptiness here as well, so a button never appears without the caller's
  // text or the default.
  const std::string_view primary_text =
      primary_label && !primary_label->empty() ? *primary_label : texts.start_blank;

  SheetSpec spec(id);
  spec.close_label = std::string(texts.close);
  spec.width = kit_dialog_width(width);

  const auto shown = show_sheet_with(
      ctx, spec,
      [&](ui::Ui& body, const DialogMotion&) {
        BodyOutcome out;
        heading(body, theme, *this);
        if (hint) {
          body.add_space(10.0f);
          text_block(body, *hint, font(12.0f), theme.text_muted, body.available_size().x);
        }
        if (!actions.empty()) {
          body.add_space(14.0f);
          if (const auto chosen = action_grid(body, theme, *this))
            out.action = std::string(*chosen);
        }
        // Without files the whole section is left out, its header and the clear button included,
        // even if `recent_clearable` is set.
        if (!recent.empty()) {
          body.add_space(16.0f);
          out.recent = detail::recent_section(body, theme, texts, id, recent, recent_clearable);
        }
        return out;
      },
      [&](ui::Ui& footer) {
        FooterOutcome out;
        footer.horizontal([&](ui::Ui& row) {
          row.set_min_height(28.0f);
          if (show_on_launch) {
            // The scope confines the smaller font to the checkbox.
            row.scope([&](ui::Ui& box) {
              box.style_mut().default_font_size = 12.0f;
              ui::checkbox(box, *show_on_launch, texts.show_on_launch);
            });
          }
          // Laid out from the right, so the primary button, added first, stands outermost and the
          // secondary one to its left.
          row.with_layout(ui::Layout::right_to_left(), [&](ui::Ui& right) {
            right.style_mut().spacing.item_spacing.x = 8.0f;
            out.primary = Button::ghost(std::string(primary_text))
                              .size(ButtonSize::Medium)
                              .show(right)
                              .clicked();
            // Three cases: an unset label means no button, an empty one the localized sample text,
            // and any other is shown as given.
            if (secondary_label) {
              const std::string_view label =
                  secondary_label->empty() ? texts.try_sample : *secondary_label;
              out.secondary = Button::secondary(std::string(label))
                                  .size(ButtonSize::Medium)
                                  .leading_icon(Icon::Play)
                                  .show(right)
                                  .clicked();
            }
          });
        });
        return out;
      });

  using Kind = StartupDecision::Kind;
  StartupDecision decision;
  // The sheet may return no body or footer outcome; an empty one then counts as no click.
  const BodyOutcome body = shown.body.value_or(BodyOutcome{});
  const FooterOutcome foot = shown.footer.value_or(FooterOutcome{});
  // The order sets the precedence: body before footer, and a click before a plain close. An action
  // clicked in a pass that also closes the sheet is thus reported as Action. Closing without a
  // choice counts as Primary, the same as pressing that button.
  if (body.action)
    decision = {Kind::Action, *body.action};
  else if (body.recent.opened)
    decision = {Kind::OpenRecent, *body.recent.opened};
  else if (body.recent.cleared)
    decision = {Kind::ClearRecent, {}};
  else if (foot.primary)
    decision = {Kind::Primary, {}};
  else if (foot.secondary)
    decision = {Kind::Secondary, {}};
  else if (shown.outcome.closing())
    decision = {Kind::Primary, {}};
  // With no click and no close, `decision` still equals the default passed beside it. The key
  // derives from the dialog's id, so dialogs that share an id would share this state.
  return resolve_decision(ctx, key_child(id, keys::kDecision), StartupDecision{},
                          std::move(decision));
}

}  // namespace ostrel
