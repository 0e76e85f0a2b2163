/*
 * Shows a stack of notification cards in a floating area and reports which buttons were clicked;
 * removing a toast is left to the caller. ToastStack::show() fits the column to the screen and
 * picks a position from the stack's stored size, then present_toasts() lays out the cards and
 * toast_card() records the clicks. An event holds a kind, 0 for the action button and 1 for the
 * close button, and the toast's index in the span passed in.
 */
#include <algorithm>
#include <string_view>

#include "ostrel/components/button.h"
#include "ostrel/components/icon_button.h"
#include "ostrel/components/toast_stack.h"
#include "ostrel/primitives/color.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/primitives/text.h"
#include "ostrel/state/keys.h"
#include "ostrel/state/kit_memory.h"
#include "ostrel/theme/theme.h"
#include "ui/containers.h"
#include "ui/ui.h"

namespace ostrel {

namespace {

constexpr float kRadius = 11.0f;

// The message's lines: split at "\n", a trailing "\r" of each line dropped.
std::vector<std::string_view> message_lines(std::string_view text) {
  // The views point into text, which must stay alive while they are used. There is at least one
  // line: empty text gives one empty line, and "a\r\nb\n" gives "a", "b" and an empty last one.
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return lines;
}

void toast_card(ui::Ui& ui, const Theme& theme, const Toast& toast, std::size_t index,
                const ToastStackStyle& style, std::vector<ToastEvent>& events) {
  const ToastTone tone = toast_tone(theme, toast.tone);
  const bool dark = theme.dark;
  ui::Frame frame;
  frame.fill = style.card_fill;
  frame.inner_margin = {12.0f, 10.0f, 11.0f, 11.0f};
  frame.corner_radius = ui::CornerRadius::same(kRadius);
  frame.stroke = {1.0f, mix_colors(style.edge, tone.tint, dark ? 0.34f : 0.24f)};
  frame.shadow = dark ? ui::Shadow{{0.0f, 18.0f}, 44.0f, 0.0f, {0, 0, 0, 168}}
                      : ui::Shadow{{0.0f, 14.0f}, 36.0f, 0.0f, {0, 0, 0, 36}};
  const ui::Response card = frame.show(ui, [&](ui::Ui& inner) {
    inner.set_min_width(style.column_width - 24.0f);
    inner.horizontal([&](ui::Ui& row) {
      row.set_min_width(style.column_width - 24.0f);
      // The tone badge.
      const ui::Response badge = row.allocate_response({26.0f, 26.0f}, ui::Sense::hover());
      const ui::Painter p = row.painter();
      p.rect(badge.rect, ui::CornerRadius::same(8.0f),
             mix_colors(style.card_fill, tone.tint, dark ? 0.18f : 0.11f),
             {1.0f, mix_colors(style.edge, tone.tint, dark ? 0.4f : 0.3f)});
      paint_icon(
          tone.icon, p,
          ui::Rect::from_min_size(badge.rect.center() - ui::Vec2{7.25f, 7.25f}, {14.5f, 14.5f}),
          tone.tint);

      // The close button's 28 points are set aside first: of 300 available the text gets 272, and
      // in a very narrow row it still gets 48.
      const float text_width =
          std::max(row.available_size().x - (toast.closable ? 28.0f : 0.0f), 48.0f);
      const ui::Rect column_rect =
          ui::Rect::from_min_size(row.cursor(), {text_width, row.available_size().y});
      ui::Ui column = row.child(column_rect, ui::Layout::top_down(), "text");
      column.style_mut().spacing.item_spacing.y = 3.0f;
      column.set_min_width(text_width);
      text_block(column, toast.title, heading_font(column, 12.5f), style.title, text_width);
      for (const std::string_view line : message_lines(toast.message))
        text_block(column, line, ui::FontId{11.5f, "proportional"}, style.body, text_width);
      if (toast.action) {
        column.add_space(3.0f);
        if (Button::secondary(*toast.action)
                .variant(ControlVariant::DangerSubtle)
                .show(column)
                .clicked())
          events.push_back({0, index});
      }
      // Claims the text column's extent, known only once its content is laid out, so that the
      // close button is placed after it and the card grows with the text.
      row.allocate_rect(column.min_rect(), ui::Sense::hover());
      if (toast.closable && IconButton(Icon::Close, style.dismiss_label).show(row).clicked())
        events.push_back({1, index});
    });
  });
  // Needs the card's final rectangle, so it is painted after the frame has been laid out.
  paint_inset_highlight(ui.painter(), card.rect, ui::CornerRadius::same(kRadius),
                        dark ? ui::Color32{24, 24, 24, 24} : ui::Color32{150, 150, 150, 150});
}

}  // namespace

// Maps a toast's number to an icon and a tint; 0 and numbers above 4 fall back to a muted Info.
ToastTone toast_tone(const Theme& theme, std::uint8_t tone) {
  switch (tone) {
    case 1:
      return {Icon::Info, theme.accent_text};
    case 2:
      return {Icon::Check, theme.success};
    case 3:
      return {Icon::Warning, theme.warning};
    case 4:
      return {Icon::AlertCircle, theme.danger};
    default:
      return {Icon::Info, theme.text_muted};
  }
}

ui::AreaResponse present_toasts(const ui::Area& area, ui::Context& ctx, const Theme& theme,
                                std::span<const Toast> toasts, const ToastStackStyle& style,
                                std::vector<ToastEvent>& events) {
  std::vector<ToastEvent> clicked;
  const ui::AreaResponse shown = area.show(ctx, [&](ui::Ui& ui) {
    // A sizing pass is there to measure, so its output is asked to be discarded and the stack laid
    // out again before it is seen.
    if (ui.is_sizing_pass())
      ctx.request_discard("measure ostrel_kit::ToastStack before presenting");
    // The column is exactly as wide as asked: its children wrap inside it.
    ui::Ui column =
        ui.child(ui::Rect::from_min_size(ui.cursor(), {style.column_width, ui.available_size().y}),
                 ui::Layout::top_down(), "column");
    column.set_min_width(style.column_width);
    column.style_mut().spacing.item_spacing.y = 8.0f;
    for (std::size_t i = 0; i < toasts.size(); ++i) {
      const Toast& toast = toasts[i];
      // The index is nested inside the salt, so two toasts with the same id_salt still get
      // separate widget ids.
      column.push_id(toast.id_salt, [&](ui::Ui& salted) {
        salted.push_id(std::to_string(i),
                       [&](ui::Ui& card) { toast_card(card, theme, toast, i, style, clicked); });
      });
    }
    // Tells the area how large the column became, which gives show() a size to place the stack by.
    ui.allocate_space(column.min_rect().size());
  });
  // A click in a pass the toolkit throws away (a tooltip being measured) still counts.
  clicked = resolve_decision(ctx, key_child(area.id(), keys::kToastEvents),
                             std::vector<ToastEvent>{}, std::move(clicked));
  events.insert(events.end(), clicked.begin(), clicked.end());
  return shown;
}

std::vector<ToastEvent> ToastStack::show(ui::Context& ctx, ui::Id id, const Theme& theme,
                                         std::span<const Toast> toasts,
                                         ToastStackStyle style) const {
  std::vector<ToastEvent> events;
  if (toasts.empty()) return events;
  const ui::Rect screen = ctx.screen_rect();
  // Leaves 32 points of the screen free: a 320 point screen allows 288. A 180 point one would
  // allow 148, but the limit doesn't drop below 160.
  style.column_width = std::min(style.column_width, std::max(screen.width() - 32.0f, 160.0f));
  // The stored size, as this frame's cards aren't laid out yet; it counts as zero while none is
  // known.
  const ui::Vec2 size =
      ctx.memory().read_or<ui::AreaState>(id, ui::AreaState{}).size.value_or(ui::Vec2{});
  ui::Vec2 pos;
  switch (placement_) {
    case 1:
      // Uses the column width, not the stored size, so x is right even before a measurement: a
      // 1000 point screen and a 320 point column give 664. On a narrow screen the left edge stops
      // at 8.
      pos = {std::max(screen.min.x + 8.0f, screen.max.x - style.column_width - 16.0f),
             screen.min.y + offset_.value_or(54.0f)};
      break;
    case 2:
      // The stack grows upwards: on an 800 point high screen, 120 points of cards start at 640 and
      // end 40 above the bottom.
      pos = {screen.center().x - size.x / 2.0f, screen.max.y - offset_.value_or(40.0f) - size.y};
      break;
    default:
      pos = {screen.max.x - 16.0f - size.x, screen.max.y - offset_.value_or(40.0f) - size.y};
      break;
  }
  const ui::Area area = ui::Area(id).order(ui::Order::foreground).fixed_pos(pos).constrain(false);
  present_toasts(area, ctx, theme, toasts, style, events);
  return events;
}

}  // namespace ostrel
