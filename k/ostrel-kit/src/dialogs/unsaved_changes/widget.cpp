// The unsaved-changes question: its texts, the sheet, the keys and the decision.

#include <algorithm>
#include <string>

#include "components/control_common.h"
#include "base/overloaded.h"
#include "dialogs/surface/dialog_parts.h"
#include "ostrel/components/badge.h"
#include "ostrel/components/button.h"
#include "ostrel/components/mark_tile.h"
#include "ostrel/components/spinner.h"
#include "ostrel/dialogs/sheet.h"
#include "ostrel/dialogs/unsaved_changes.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/product_mark.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/area.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

using base::Overloaded;

// Asks what to do with unsaved changes and returns the answer as an UnsavedDecision. show resolves
// the texts, notes whether another widget has the focus and runs a sheet whose body and footer are
// drawn by the helpers here. A footer button decides first; if none was pressed, keyboard_decision
// looks at the keys and at the sheet's dismissal. While a save is running, the buttons are
// disabled, the sheet cannot be dismissed and the keys are not read. The result passes through
// resolve_decision before it reaches the caller.
constexpr float kWidth = 496.0f;

ui::FontId font(float size, std::string_view family = ui::kProportionalFamily) {
  return ui::FontId{size, std::string(family)};
}

void header(ui::Ui& body, const Theme& theme, const UnsavedTexts& t) {
  // Room is kept for the tile of 42, the gap of 14 and another 32 points: 452 available gives a
  // column of 364. The floor of 160 keeps the text readable in a narrow sheet.
  const float column = std::max(body.available_size().x - 42.0f - 14.0f - 32.0f, 160.0f);
  body.horizontal([&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 14.0f;
    mark_tile(row, theme, Icon::Warning, 42.0f, MarkTone::Warning, false, 0.0f);
    detail::fixed_width_column(row, column, 1e6f, [&](ui::Ui& col) {
      col.style_mut().spacing.item_spacing.y = 5.0f;
      text_block(col, t.title, heading_font(col, 16.5f), theme.text, column);
      // A custom question may come without a message; skipping it also avoids the gap under the
      // title.
      if (!t.message.empty()) text_block(col, t.message, font(12.5f), theme.text_muted, column);
    });
  });
}

// Called when a document name or a path is set, and either may be missing. The badge is drawn in
// both cases.
void document_card(ui::Ui& body, const Theme& theme, const DialogTexts& texts,
                   const UnsavedChangesDialog& d) {
  ui::Frame card;
  card.inner_margin = {14.0f, 14.0f, 11.0f, 11.0f};
  card.fill = theme.dark ? theme.surface : theme.background;
  card.corner_radius = ui::CornerRadius::same(9.0f);
  const ui::Response c = card.show(body, [&](ui::Ui& inner) {
    const float width = std::max(inner.available_size().x, 180.0f);
    inner.set_min_width(width);
    inner.style_mut().spacing.item_spacing.y = 6.0f;
    inner.horizontal([&](ui::Ui& row) {
      row.set_min_width(width);
      row.style_mut().spacing.item_spacing.x = 7.0f;
      if (d.document) {
        ui::Context& ctx = row.ctx();
        const ui::Rect cell = row.allocate_space({14.0f, 14.0f});
        paint_icon(file_type_icon(*d.document), row.painter(), cell, theme.text_muted);
        // The badge is drawn after the name, so its width is estimated here from its text plus 32
        // points of surround.
        const float badge = text_width(ctx, texts.unsaved, font(11.0f)) + 32.0f;
        // With a card width of 424 and badge text of 50, the badge counts as 82 and the name gets
        // 424 - 82 - 26 = 316. A longer name is shortened to fit, but is not squeezed below 80.
        const float fit = std::max(width - badge - 26.0f, 80.0f);
        const ElidedLine name = layout_elided(ctx, *d.document, font(12.2f), fit);
        // Allocated with hover sensing so that the name can carry a tooltip; a plain allocation
        // would give no response to attach it to.
        const ui::Response shown = row.allocate_response(name.text->size, ui::Sense::hover());
        paint_laid_out_text(row.painter(), shown.rect.min, name.text, theme.text);
        // The full name is offered on hover just when the row could not show all of it.
        if (name.elided) ui::show_tooltip_text(shown, *d.document);
      }
      // Filling what remains of the row from the right keeps the badge at the card's edge, with or
      // without a name.
      row.with_layout(ui::Layout::right_to_left(), [&](ui::Ui& right) {
        Badge(std::string(texts.unsaved), BadgeTone::Neutral).show(right);
      });
    });
    if (d.path)
      text_block(inner, *d.path, font(11.5f, ui::kMonospaceFamily), theme.text_muted, width);
  });
  // Drawn after the card because its rectangle comes from the layout. The stroke lies inside the
  // edge, so it does not enlarge the card.
  body.painter().rect_stroke(c.rect, ui::CornerRadius::same(9.0f), ui::Stroke{1.0f, theme.border},
                             ui::StrokeKind::inside);
}

UnsavedDecision footer(ui::Ui& footer, const UnsavedChangesDialog& d, const UnsavedTexts& t) {
  UnsavedDecision out = UnsavedDecision::NoDecision;
  footer.horizontal([&](ui::Ui& row) {
    row.set_min_height(28.0f);
    // Disabled buttons report no click, so the result stays NoDecision while a save is running.
    if (d.saving) row.disable();
    const auto pressed = [](const Button& b, ui::Ui& ui) { return b.show(ui).clicked(); };
    // Discard stands apart on the left when saving is possible. When it is not, the button moves
    // to the right as the main action, in the danger style.
    if (d.can_save && pressed(Button::danger_subtle(t.discard).size(ButtonSize::Medium), row))
      out = UnsavedDecision::Discard;
    // Buttons are placed from the right, so the first one drawn is the rightmost and Keep ends up
    // to the left of Save or Discard.
    row.with_layout(ui::Layout::right_to_left(), [&](ui::Ui& right) {
      right.style_mut().spacing.item_spacing.x = 8.0f;
      if (d.can_save) {
        if (pressed(Button::primary(t.save).size(ButtonSize::Medium).leading_icon(Icon::Save),
                    right))
          out = UnsavedDecision::Save;
      } else if (pressed(Button::primary(t.discard)
                             .variant(ControlVariant::Danger)
                             .size(ButtonSize::Medium),
                         right)) {
        out = UnsavedDecision::Discard;
      }
      if (pressed(Button::secondary(t.keep).size(ButtonSize::Medium), right))
        out = UnsavedDecision::KeepEditing;
    });
  });
  return out;
}

// The keys and the dismissal, when no footer button decided and nothing is saving.
UnsavedDecision keyboard_decision(ui::Context& ctx, const UnsavedChangesDialog& d, bool other_focus,
                                  bool dismissed) {
  // Another widget owns the keys, so they are left unread and unconsumed. A dismissal is still
  // honoured, as it concerns the sheet itself.
  if (other_focus) return dismissed ? UnsavedDecision::KeepEditing : UnsavedDecision::NoDecision;
  ui::InputState& input = ctx.input_mut();
  if (d.can_save) {
    // Both keys are consumed, so the press that answers the question does not also trigger a
    // shortcut or a default button elsewhere in the frame.
    if (input.consume_shortcut(ui::Modifiers::command_only(), ui::Key::s))
      return UnsavedDecision::Save;
    if (input.consume_key(ui::Modifiers::none(), ui::Key::enter)) return UnsavedDecision::Save;
  } else if (input.consume_key(ui::Modifiers::none(), ui::Key::enter)) {
    // When nothing can be saved, Enter picks the harmless answer; discarding takes a click on its
    // button.
    return UnsavedDecision::KeepEditing;
  }
  // Dismissing the sheet means keep editing, so no change is lost by it.
  return dismissed ? UnsavedDecision::KeepEditing : UnsavedDecision::NoDecision;
}

}  // namespace

UnsavedTexts unsaved_texts(const UnsavedChangesDialog& d, const DialogTexts& texts) {
  UnsavedTexts t;
  const std::string_view message = d.can_save ? texts.unsaved_edits_lost : texts.unsaved_workspace;
  t.message = std::string(message);
  // There is a case for each kind of question and no catch-all, so a new kind needs its own title
  // here before this compiles.
  std::visit(Overloaded{
                 [&](const UnsavedClosing& k) {
                   t.title = fill_placeholder(texts.unsaved_before_closing, "product", k.product);
                 },
                 [&](const UnsavedOpeningFile&) { t.title = texts.unsaved_before_opening; },
                 [&](const UnsavedNewDocument&) { t.title = texts.unsaved_before_new; },
                 [&](const UnsavedSwitching& k) {
                   t.title = fill_placeholder(texts.unsaved_before_switching, "target", k.target);
                 },
                 [&](const UnsavedCustom& k) {
                   t.title = k.title;
                   // Replaces the default message chosen above, even with an empty one, in which
                   // case the sheet shows the title alone.
                   t.message = k.message;
                 },
             },
             d.kind);
  // The order matters: a document that needs a file name gets the "save as" text even when the
  // question comes from closing.
  const std::string_view save_default = d.needs_save_as ? texts.save_as
                                        : std::holds_alternative<UnsavedClosing>(d.kind)
                                            ? texts.save_and_close
                                            : texts.save_and_continue;
  // A label that is set wins over the default, and an empty one counts as set.
  t.save = d.save_label.value_or(save_default);
  t.discard = d.discard_label.value_or(texts.discard_changes);
  t.keep = d.keep_label.value_or(texts.keep_editing);
  return t;
}

UnsavedDecision UnsavedChangesDialog::show(ui::Context& ctx) const {
  const Theme theme = Theme::for_ctx(ctx);
  const DialogTexts& texts = dialog_texts(active_language(ctx));
  const UnsavedTexts t = unsaved_texts(*this, texts);
  // A widget that held the keyboard before the sheet was drawn keeps Enter and Ctrl+S.
  const bool other_focus = ctx.focused().has_value();

  SheetSpec spec(id);
  spec.width = kWidth;
  // The close button carries the keep-editing text because closing the sheet gives that same
  // answer.
  spec.close_label = t.keep;
  // All three ways out are shut while saving, so the sheet stays up until the caller clears the
  // saving flag.
  spec.closable = !saving;
  spec.close_on_escape = !saving;
  spec.close_on_outside_click = !saving;

  const auto shown = show_sheet_with(
      ctx, spec,
      [&](ui::Ui& body, const DialogMotion&) {
        header(body, theme, t);
        if (document || path) {
          body.add_space(14.0f);
          document_card(body, theme, texts, *this);
        }
        if (saving) {
          body.add_space(12.0f);
          body.horizontal([&](ui::Ui& row) {
            row.style_mut().spacing.item_spacing.x = 8.0f;
            Spinner::show(row, 14.0f, theme.accent_text);
            // The infinite width keeps this short line from wrapping beside the spinner.
            text_block(row, texts.saving_changes, font(12.0f), theme.text_muted, INFINITY);
          });
        }
        // The body has no answer to give; the decision below is taken from the footer's result.
        return 0;
      },
      [&](ui::Ui& f) { return footer(f, *this, t); });

  UnsavedDecision decision = shown.footer.value_or(UnsavedDecision::NoDecision);
  // A button click takes precedence, and the keys then remain unconsumed. Saving is checked again
  // here because the keys do not go through the disabled row.
  if (decision == UnsavedDecision::NoDecision && !saving)
    decision = keyboard_decision(ctx, *this, other_focus, shown.outcome.closing());
  return resolve_decision(ctx, key_child(id, keys::kDecision), UnsavedDecision::NoDecision,
                          decision);
}

}  // namespace ostrel
