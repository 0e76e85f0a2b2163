// The error dialog and its diagnostic trace.

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel/components/button.h"
#include "ostrel/components/disclosure.h"
#include "ostrel/components/mark_tile.h"
#include "ostrel/dialogs/error.h"
#include "ostrel/dialogs/sheet.h"
#include "ostrel/dialogs/system_info.h"
#include "ostrel/hosting/clipboard.h"
#include "ostrel/i18n/catalog.h"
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

bool blank(std::optional<std::string_view> text) {
  return !text || trim_white_space(*text).empty();
}

ui::FontId font(float size, std::string_view family = ui::kProportionalFamily) {
  return ui::FontId{size, std::string(family)};
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  lines.push_back(text.substr(start));
  return lines;
}

void rule(ui::Ui& ui, ui::Color32 colour) {
  const ui::Rect r = ui.allocate_space({ui.available_size().x, 1.0f});
  ui.painter().rect_filled(r, {}, colour);
}

void numbered_details(ui::Ui& ui, const Theme& theme, std::string_view details) {
  const std::vector<std::string_view> lines = split_lines(details);
  const NumberedLines n = numbered_lines(details);
  const ui::Color32 number_colour =
      mix_colors(theme.text_muted, theme.border, theme.dark ? 0.25f : 0.12f);
  const ui::Color32 text_colour = mix_colors(theme.text, theme.text_muted, 0.12f);
  const ui::Color32 gutter_colour =
      mix_colors(theme.border, theme.surface, theme.dark ? 0.35f : 0.45f);
  ui::ScrollArea::vertical()
      .id_salt(keys::kErrorTraceScroll)
      .max_height(156.0f)
      .show(ui, [&](ui::Ui& area) {
        const float w = std::max(area.available_size().x, 160.0f);
        area.set_min_width(w);
        area.style_mut().spacing.item_spacing.y = 3.0f;
        for (std::size_t i = 0; i < lines.size(); ++i) {
          std::string number = std::to_string(i + 1);
          if (number.size() < n.digits) number.insert(0, n.digits - number.size(), '0');
          const ui::Response row = area.horizontal([&](ui::Ui& r) {
            r.style_mut().spacing.item_spacing.x = 0.0f;
            const ui::Rect cell = r.allocate_space({n.gutter, 15.0f});
            r.painter().text({cell.max.x, cell.center().y},
                             ui::Align2{ui::Align::max, ui::Align::center}, number,
                             font(11.0f, ui::kMonospaceFamily), number_colour);
            r.add_space(11.0f);
            r.with_layout(ui::Layout::top_down(), [&](ui::Ui& col) {
              const float cw = std::max(w - n.gutter - 16.0f, 80.0f);
              col.set_min_width(cw);
              text_block(col, lines[i], font(11.5f, ui::kMonospaceFamily), text_colour, cw);
            });
          });
          const float x = row.rect.min.x + n.gutter + 5.5f;
          area.painter().line_segment({x, row.rect.min.y + 1.0f}, {x, row.rect.max.y - 1.0f},
                                      ui::Stroke{1.0f, gutter_colour});
        }
      });
}

}  // namespace

std::string compose_error_trace(std::string_view product, std::string_view version,
                                const DialogTexts& texts, std::string_view summary,
                                std::optional<std::string_view> details) {
  std::string out;
  out.append("Product: ").append(product).append(" v").append(version);
  out.append("\nBuild: ").append(texts.official_release);
  out.append("\nPlatform: ").append(platform_text());
  out.append("\nSummary: ").append(summary);
  if (!blank(details)) out.append("\nDetails:\n").append(*details);
  return out;
}

NumberedLines numbered_lines(std::string_view details) {
  NumberedLines n;
  n.count = static_cast<std::size_t>(std::count(details.begin(), details.end(), '\n')) + 1;
  n.digits = std::max<std::size_t>(std::to_string(n.count).size(), 2);
  n.gutter = std::max(static_cast<float>(n.digits) * 7.5f + 8.0f, 24.0f);
  return n;
}

namespace {

// The alert tile beside the title and the summary.
void error_heading(ui::Ui& body, const Theme& theme, std::string_view title,
                   std::string_view summary) {
  body.horizontal([&](ui::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 14.0f;
    mark_tile(row, theme, Icon::AlertCircle, 42.0f, BadgeTone::Danger, false, 0.0f);
    const float cw = std::max(row.available_size().x - 32.0f, 100.0f);
    row.with_layout(ui::Layout::top_down(), [&](ui::Ui& col) {
      col.set_min_width(cw);
      col.style_mut().spacing.item_spacing.y = 5.0f;
      text_block(col, title, heading_font(col, 16.5f), theme.text, cw);
      text_block(col, summary, font(13.0f), mix_colors(theme.text, theme.text_muted, 0.22f), cw);
    });
  });
}

// The hint on a bordered card with the info icon.
void hint_card(ui::Ui& body, const Theme& theme, std::string_view hint) {
  body.add_space(14.0f);
  ui::Frame card;
  card.inner_margin = {14.0f, 14.0f, 11.0f, 11.0f};
  card.fill = theme.dark ? theme.surface : theme.background;
  card.corner_radius = ui::CornerRadius::same(9.0f);
  const ui::Response c = card.show(body, [&](ui::Ui& inner) {
    inner.horizontal([&](ui::Ui& row) {
      row.style_mut().spacing.item_spacing.x = 9.0f;
      row.set_min_width(std::max(row.available_size().x, 180.0f));
      const ui::Rect cell = row.allocate_space({15.0f, 16.0f});
      const ui::Vec2 centre = cell.center() + ui::Vec2{0.0f, 0.5f};
      paint_icon(Icon::Info, row.painter(),
                 ui::Rect{centre - ui::Vec2{7.25f, 7.25f}, centre + ui::Vec2{7.25f, 7.25f}},
                 theme.accent_text);
      const float hw = std::max(row.available_size().x, 80.0f);
      row.with_layout(ui::Layout::top_down(),
                      [&](ui::Ui& col) { text_block(col, hint, font(12.0f), theme.text, hw); });
    });
  });
  body.painter().rect_stroke(c.rect, ui::CornerRadius::same(9.0f), ui::Stroke{1.0f, theme.border});
}

// The technical details, numbered, in a disclosure.
void details_section(ui::Ui& body, const Theme& theme, const DialogTexts& texts,
                     std::string_view details, bool open) {
  body.add_space(12.0f);
  const Disclosure section{.summary = std::nullopt,
                           .title = texts.technical_details,
                           .id = keys::kErrorDetails,
                           .icon = Icon::FileCode,
                           .default_open = open,
                           .framed = false};
  section.show(body, [&](ui::Ui& inner) {
    inner.style_mut().spacing.item_spacing.y = 0.0f;
    rule(inner, theme.border);
    ui::Frame block;
    block.fill = mix_colors(theme.background, theme.surface, theme.dark ? 0.58f : 0.45f);
    block.inner_margin = {14.0f, 14.0f, 11.0f, 11.0f};
    block.show(inner, [&](ui::Ui& b) { numbered_details(b, theme, details); });
    rule(inner, theme.border);
  });
}

// Copy diagnostics and reveal logs on the left, retry and close on the right.
ErrorDialogEvent error_footer(ui::Context& ctx, ui::Ui& footer, const ErrorDialog& d,
                              const Theme& theme, const DialogTexts& texts,
                              const std::string& trace) {
  ErrorDialogEvent event = ErrorDialogEvent::Nothing;
  const std::string_view retry_text = d.retry_label.value_or(texts.retry);
  footer.horizontal([&](ui::Ui& row) {
    row.set_min_height(28.0f);
    row.style_mut().spacing.item_spacing.x = 6.0f;
    // Only a copy that reached a clipboard is reported as copied.
    if (copy_button(row, theme, d.id.with("copy-diag"), trace, texts.copy_diagnostics,
                    texts.copied) &&
        clipboard_reachable(ctx))
      event = ErrorDialogEvent::DiagnosticsCopied;
    if (d.reveal_logs && Button::ghost(std::string(texts.reveal_logs))
                             .size(ButtonSize::Small)
                             .leading_icon(Icon::FolderOpen)
                             .show(row)
                             .clicked())
      event = ErrorDialogEvent::RevealLogs;
    row.with_layout(ui::Layout::right_to_left(), [&](ui::Ui& right) {
      right.style_mut().spacing.item_spacing.x = 8.0f;
      if (d.retry) {
        if (Button::primary(std::string(retry_text))
                .size(ButtonSize::Medium)
                .leading_icon(Icon::Refresh)
                .show(right)
                .clicked())
          event = ErrorDialogEvent::Retry;
      }
      Button close = d.retry ? Button::secondary(std::string(texts.close))
                             : Button::primary(std::string(texts.close));
      if (close.size(ButtonSize::Medium).show(right).clicked()) event = ErrorDialogEvent::Closed;
    });
  });
  return event;
}

}  // namespace

ErrorDialogEvent ErrorDialog::show(ui::Context& ctx) const {
  const Theme theme = Theme::for_ctx(ctx);
  const DialogTexts& texts = dialog_texts(active_language(ctx));
  const std::string_view shown_title = title.value_or(texts.error_title);
  const std::string trace = compose_error_trace(product, version, texts, summary, details);

  SheetSpec spec(id);
  spec.close_label = std::string(texts.close);
  spec.width = kit_dialog_width(width);

  const auto shown = show_sheet_with(
      ctx, spec,
      [&](ui::Ui& body, const DialogMotion&) {
        error_heading(body, theme, shown_title, summary);
        if (!blank(hint)) hint_card(body, theme, *hint);
        if (!blank(details)) details_section(body, theme, texts, *details, details_open);
        return 0;
      },
      [&](ui::Ui& footer) { return error_footer(ctx, footer, *this, theme, texts, trace); });

  ErrorDialogEvent event = shown.footer.value_or(ErrorDialogEvent::Nothing);
  if (event == ErrorDialogEvent::Nothing && shown.outcome.closing()) event = ErrorDialogEvent::Closed;
  return resolve_decision(ctx, key_child(id, keys::kErrorEvent), ErrorDialogEvent::Nothing, event);
}

}  // namespace ostrel
