// The prompt and confirm sheets.

#include <algorithm>
#include <string>

#include "ostrel/components/badge.h"
#include "ostrel/components/button.h"
#include "ostrel/components/mark_tile.h"
#include "ostrel/components/text_field.h"
#include "ostrel/dialogs/error.h"
#include "ostrel/dialogs/motion.h"
#include "ostrel/dialogs/prompt_confirm.h"
#include "ostrel/dialogs/sheet.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/i18n/catalog_format.h"
#include "ostrel/i18n/window.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/context.h"
#include "ui/fonts.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

ui::FontId font(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

// Cancel and the confirm button, right-aligned; the confirm button only while `enabled`.
ConfirmDecision decision_footer(ui::Ui& footer, std::string cancel, std::string confirm,
                                bool enabled, bool danger) {
  ConfirmDecision decision = ConfirmDecision::None;
  footer.horizontal([&](ui::Ui& row) {
    row.set_min_height(28.0f);
    row.with_layout(ui::Layout::right_to_left(), [&](ui::Ui& right) {
      right.style_mut().spacing.item_spacing.x = 8.0f;
      right.add_enabled_ui(enabled, [&](ui::Ui& e) {
        Button ok = Button::primary(std::move(confirm));
        ok.size(ButtonSize::Medium);
        if (danger) ok.variant(ControlVariant::Danger);
        if (ok.show(e).clicked()) decision = ConfirmDecision::Confirmed;
      });
      if (Button::secondary(std::move(cancel)).size(ButtonSize::Medium).show(right).clicked())
        decision = ConfirmDecision::Cancelled;
    });
  });
  return decision;
}

bool plain_enter(ui::Context& ctx) {
  return ctx.input_mut().consume_key(ui::Modifiers::none(), ui::Key::enter);
}

// A label on the left and a counter on the right of one row.
void label_row(ui::Ui& ui, std::string_view label, ui::Color32 label_colour,
               std::string_view counter, ui::Color32 counter_colour) {
  ui.horizontal([&](ui::Ui& row) {
    row.set_min_width(std::max(ui.available_size().x, 60.0f));
    if (!label.empty()) text_block(row, label, font(12.0f), label_colour, INFINITY);
    if (!counter.empty())
      row.with_layout(ui::Layout::right_to_left(), [&](ui::Ui& right) {
        text_block(right, counter, font(11.0f), counter_colour, INFINITY);
      });
  });
}

struct Preset {
  std::string_view title, verb;
  BadgeTone tone;
  Icon title_icon, detail_icon;
};

Preset preset(ConfirmKind kind, const DialogTexts& t) {
  switch (kind) {
    case ConfirmKind::Delete:
      return {t.delete_permanently, t.delete_item, BadgeTone::Danger, Icon::Trash, Icon::Trash};
    case ConfirmKind::Replace:
      return {t.replace_existing, t.replace, BadgeTone::Warning, Icon::Warning, Icon::FileText};
    case ConfirmKind::Reset:
      return {t.reset_to_defaults, t.reset, BadgeTone::Warning, Icon::Refresh,
              Icon::SlidersVertical};
    case ConfirmKind::Clear:
      return {t.clear_current_content, t.clear_content, BadgeTone::Warning, Icon::Eraser,
              Icon::Eraser};
    case ConfirmKind::Accent:
      return {t.confirm, t.confirm, BadgeTone::Accent, Icon::Info, Icon::Tag};
    case ConfirmKind::Success:
      return {t.confirm, t.confirm, BadgeTone::Success, Icon::CheckCircle, Icon::Tag};
    case ConfirmKind::Warning:
      return {t.confirm, t.confirm, BadgeTone::Warning, Icon::Warning, Icon::Warning};
    case ConfirmKind::Danger:
      return {t.confirm, t.confirm, BadgeTone::Danger, Icon::AlertCircle, Icon::AlertCircle};
    default:
      return {t.confirm, t.confirm, BadgeTone::Neutral, Icon::Info, Icon::Tag};
  }
}

// The tone as a text or bar colour: neutral and accent both in the accent's text colour.
ui::Color32 emphasis_colour(const Theme& theme, BadgeTone tone) {
  return tone == BadgeTone::Neutral ? theme.accent_text : badge_tone_color(theme, tone);
}

}  // namespace

ConfirmDecision PromptDialog::show(ui::Context& ctx, std::string& text) const {
  const Theme theme = Theme::for_ctx(ctx);
  const DialogTexts& texts = dialog_texts(active_language(ctx));
  const ui::Id focused_key = key_child(id, keys::kPromptFocused);
  const ui::Id touched_key = key_child(id, keys::kPromptTouched);
  const PromptValidation v =
      validate_prompt(*this, texts, text, state::read_or<bool>(ctx, touched_key, false));

  const SheetSpec spec = headed_sheet(id, std::string(title), std::string(subtitle.value_or("")),
                                      icon, BadgeTone::Accent, texts.close, width);

  const auto shown = show_sheet_with(
      ctx, spec,
      [&](ui::Ui& body, const DialogMotion&) {
        TextFieldResponse field;
        ui::Frame frame;
        frame.inner_margin = {12.0f, 12.0f, 12.0f, 12.0f};
        frame.show(body, [&](ui::Ui& inner) {
          inner.set_min_width(inner.available_size().x);
          std::string counter;
          ui::Color32 counter_colour = theme.text_muted;
          if (max_chars) {
            counter = std::to_string(v.count) + " / " + std::to_string(*max_chars);
            if (v.length == LengthState::Over)
              counter_colour = theme.danger;
            else if (v.length == LengthState::Near)
              counter_colour = theme.warning;
          }
          if (field_label || max_chars) {
            label_row(inner, field_label.value_or(""),
                      mix_colors(theme.text, theme.text_muted, 0.14f), counter, counter_colour);
            inner.add_space(5.0f);
          }
          TextField input(id.with(keys::kPromptInput).value(), text);
          input.desired_width(std::max(inner.available_size().x, 64.0f))
              .hint(std::string(field_label.value_or(title)))
              .secret((field_options.flags & 1u) != 0)
              .monospace((field_options.flags & 2u) != 0)
              .size(field_options.size <= 3 ? static_cast<TextFieldSize>(field_options.size)
                                            : TextFieldSize::Default);
          if (!v.message.empty()) input.message(FieldMessage::Error, v.message);
          field = input.show(inner);
          if (field.response.changed) state::write<bool>(ctx, touched_key, true);
          if (!state::read_or<bool>(ctx, focused_key, false)) {
            field.response.request_focus();
            state::write<bool>(ctx, focused_key, true);
          }
        });
        return field;
      },
      [&](ui::Ui& footer) {
        return decision_footer(footer, std::string(cancel_label.value_or(texts.cancel)),
                               std::string(confirm_label.value_or(texts.confirm)), v.valid, false);
      });

  ConfirmDecision decision = shown.footer.value_or(ConfirmDecision::None);
  if (decision == ConfirmDecision::None && shown.outcome.closing())
    decision = ConfirmDecision::Cancelled;
  if (decision == ConfirmDecision::None &&
      ((shown.body && shown.body->enter_pressed) || plain_enter(ctx))) {
    if (v.valid) {
      decision = ConfirmDecision::Confirmed;
    } else {
      state::write<bool>(ctx, touched_key, true);
      start_shake(ctx, id);
      if (shown.body) shown.body->response.request_focus();
    }
  }
  decision =
      resolve_decision(ctx, key_child(id, keys::kPromptDecision), ConfirmDecision::None, decision);
  if (decision != ConfirmDecision::None) {
    state::remove<bool>(ctx, focused_key);
    state::remove<bool>(ctx, touched_key);
  }
  return decision;
}

namespace {

// What the confirmation's body works with each frame.
struct ConfirmFrame {
  const ConfirmDialog& dialog;
  Theme theme;
  const DialogTexts& texts;
  Preset p;
  ui::Id typed_key;
  ui::Id focused_key;
  ui::Color32 tone_colour;
  ui::Color32 emphasis;
  std::string typed;  // the token typed so far
  TokenMatch match;
  bool allowed = false;  // the confirm button is enabled
};

// The title beside its mark tile.
void confirm_heading(ui::Ui& body, const ConfirmFrame& f) {
  body.horizontal([&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 14.0f;
    mark_tile(row, f.theme, f.p.title_icon, 42.0f, f.p.tone, false, 0.0f);
    const float cw = std::max(row.available_size().x - 32.0f, 80.0f);
    row.with_layout(ui::Layout::top_down(), [&](ui::Ui& col) {
      col.set_min_width(cw);
      col.add_space(std::max((42.0f - 20.0f) * 0.5f, 0.0f));
      text_block(col, f.dialog.title.value_or(f.p.title), heading_font(col, 16.5f), f.theme.text,
                 cw);
    });
  });
  body.add_space(12.0f);
}

// The detail line with its icon in the tone colour, on a card.
void detail_card(ui::Ui& body, const ConfirmFrame& f, std::string_view detail) {
  ui::Frame card;
  card.inner_margin = {14.0f, 14.0f, 11.0f, 11.0f};
  card.fill = f.theme.dark ? f.theme.surface : f.theme.background;
  card.corner_radius = ui::CornerRadius::same(9.0f);
  card.stroke = ui::Stroke{1.0f, f.theme.border};
  card.show(body, [&](ui::Ui& inner) {
    inner.horizontal([&](ui::Ui& row) {
      row.style_mut().spacing.item_spacing.x = 9.0f;
      row.set_min_width(std::max(row.available_size().x, 120.0f));
      const ui::Rect cell = row.allocate_space({15.0f, 15.0f});
      paint_icon(f.p.detail_icon, row.painter(), cell, f.tone_colour);
      text_block(row, detail, font(12.5f), f.tone_colour, std::max(row.available_size().x, 80.0f));
    });
  });
  body.add_space(12.0f);
}

// The strip under the field that fills as the typed text matches the token.
void paint_match_strip(ui::Context& ctx, ui::Ui& body, const ConfirmFrame& f) {
  const Theme& theme = f.theme;
  const TokenMatch& match = f.match;
  const ui::Rect strip = body.allocate_space({std::max(body.available_size().x, 60.0f), 4.0f});
  const ui::Rect track{{strip.min.x, strip.center().y - 1.5f},
                       {strip.max.x, strip.center().y + 1.5f}};
  body.painter().rect_filled(track, ui::CornerRadius::same(1.0f),
                             mix_colors(theme.surface, theme.border, theme.dark ? 0.42f : 0.54f));
  const float n = static_cast<float>(std::max<std::size_t>(match.token, 1));
  const float target =
      std::min(match.mismatch ? std::max(static_cast<float>(match.typed) / n, 0.14f)
                              : static_cast<float>(match.matched) / n,
               1.0f);
  const float fraction =
      smooth_value(ctx, key_child(f.dialog.id, keys::kConfirmMatch), target, 20.0f);
  const float fill = fraction * track.width();
  if (fill > 0.5f) {
    const ui::Color32 colour =
        match.exact ? theme.success : (match.mismatch ? theme.danger : f.emphasis);
    body.painter().rect_filled({track.min, {track.min.x + fill, track.max.y}},
                               ui::CornerRadius::same(1.0f), colour);
  }
}

// The token's counter, field and match strip; true when Enter was pressed in the
// field.
bool token_entry(ui::Context& ctx, ui::Ui& body, ConfirmFrame& f, std::string_view token) {
  const Theme& theme = f.theme;
  body.add_space(14.0f);
  ui::Color32 counter_colour = theme.text_muted;
  if (f.match.exact)
    counter_colour = theme.success;
  else if (f.match.mismatch)
    counter_colour = theme.danger;
  else if (f.match.matched > 0)
    counter_colour = f.emphasis;
  label_row(body, fill_placeholder(f.texts.type_to_confirm, "token", token),
            mix_colors(theme.text, theme.text_muted, 0.14f),
            std::to_string(f.match.matched) + " / " + std::to_string(f.match.token),
            counter_colour);
  body.add_space(5.0f);
  TextField input(f.dialog.id.with(keys::kConfirmField).value(), f.typed);
  input.desired_width(std::max(body.available_size().x, 64.0f)).hint(std::string(token));
  if (f.match.exact)
    input.message(FieldMessage::Success);
  else if (f.match.mismatch)
    input.message(FieldMessage::Error);
  const TextFieldResponse field = input.show(body);
  state::write<std::string>(ctx, f.typed_key, f.typed);
  if (field.response.changed) {
    f.match = match_token(token, f.typed);
    f.allowed = f.match.exact;
  }
  body.add_space(5.0f);
  paint_match_strip(ctx, body, f);
  if (!state::read_or<bool>(ctx, f.focused_key, false)) {
    field.response.request_focus();
    state::write<bool>(ctx, f.focused_key, true);
  }
  const bool enter = field.enter_pressed;
  if (enter && !f.match.exact && !f.dialog.destructive) field.response.request_focus();
  return enter;
}

}  // namespace

ConfirmDecision ConfirmDialog::show(ui::Context& ctx) const {
  const DialogTexts& texts = dialog_texts(active_language(ctx));
  ConfirmFrame f{*this, Theme::for_ctx(ctx), texts, preset(kind, texts)};
  f.typed_key = key_child(id, keys::kConfirmTyped);
  f.focused_key = key_child(id, keys::kConfirmFocused);
  f.tone_colour = badge_tone_color(f.theme, f.p.tone);
  f.emphasis = emphasis_colour(f.theme, f.p.tone);
  f.typed = token ? state::read_or<std::string>(ctx, f.typed_key, std::string()) : "";
  if (token) f.match = match_token(*token, f.typed);
  f.allowed = !token || f.match.exact;

  SheetSpec spec(id);
  spec.close_label = std::string(texts.close);
  spec.width = 472.0f;
  const auto shown = show_sheet_with(
      ctx, spec,
      [&](ui::Ui& body, const DialogMotion&) {
        confirm_heading(body, f);
        if (detail && !detail->empty()) detail_card(body, f, *detail);
        text_block(body, message, font(13.0f), mix_colors(f.theme.text, f.theme.text_muted, 0.25f),
                   body.available_size().x);
        return token ? token_entry(ctx, body, f, *token) : false;
      },
      [&](ui::Ui& footer) {
        return decision_footer(footer, std::string(cancel_label.value_or(texts.cancel)),
                               std::string(confirm_label.value_or(f.p.verb)), f.allowed,
                               f.p.tone == BadgeTone::Danger);
      });

  ConfirmDecision decision = shown.footer.value_or(ConfirmDecision::None);
  if (decision == ConfirmDecision::None && shown.outcome.closing())
    decision = ConfirmDecision::Cancelled;
  if (decision == ConfirmDecision::None && (shown.body.value_or(false) || plain_enter(ctx))) {
    if (destructive)
      decision = ConfirmDecision::Cancelled;
    else if (f.allowed)
      decision = ConfirmDecision::Confirmed;
    else
      start_shake(ctx, id);
  }
  decision =
      resolve_decision(ctx, key_child(id, keys::kConfirmDecision), ConfirmDecision::None, decision);
  if (decision != ConfirmDecision::None) {
    state::remove<std::string>(ctx, f.typed_key);
    state::remove<bool>(ctx, f.focused_key);
  }
  return decision;
}

}  // namespace ostrel
