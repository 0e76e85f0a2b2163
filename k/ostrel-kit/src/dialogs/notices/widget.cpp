// The notices sheet: search field, filtered list, copy button.

#include <algorithm>
#include <string>
#include <vector>

#include "ostrel/components/badge.h"
#include "ostrel/components/button.h"
#include "ostrel/components/search_field.h"
#include "ostrel/dialogs/error.h"
#include "ostrel/dialogs/notices.h"
#include "ostrel/dialogs/sheet.h"
#include "ostrel/dialogs/system_info.h"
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

ui::FontId font(float size, std::string_view family = ui::kProportionalFamily) {
  return ui::FontId{size, std::string(family)};
}

std::vector<const Notice*> filter(const std::vector<Notice>& all, std::string_view query) {
  const std::string q = prepare_notice_query(query);
  std::vector<const Notice*> out;
  for (const Notice& n : all)
    if (n.matches(q)) out.push_back(&n);
  return out;
}

void notice_row(ui::Ui& ui, const Theme& theme, const Notice& n) {
  const float full = std::max(ui.available_size().x, 180.0f);
  const float r = n.licence ? text_width(ui.ctx(), *n.licence, font(11.0f)) + 30.0f : 0.0f;
  const float name_w = std::max(full - r, 120.0f);
  ui.horizontal([&](ui::Ui& row) {
    row.with_layout(ui::Layout::top_down(), [&](ui::Ui& col) {
      col.set_min_width(name_w);
      text_block(col, n.name, heading_font(col, 12.5f), theme.text, name_w);
    });
    if (n.licence)
      row.with_layout(ui::Layout::right_to_left(ui::Align::min), [&](ui::Ui& right) {
        tag_chip(right, theme, Icon::None, *n.licence, BadgeTone::Neutral, false, 0.0f);
      });
  });
  if (!n.body.empty()) {
    ui.add_space(5.0f);
    text_block(ui, n.body, font(11.0f, ui::kMonospaceFamily), theme.text_muted, ui.available_size().x);
  }
}

}  // namespace

bool NoticesDialog::show(ui::Context& ctx) const {
  const Theme theme = Theme::for_ctx(ctx);
  const DialogTexts& texts = dialog_texts(active_language(ctx));
  const ui::Id query_key = key_child(id, keys::kNoticesQuery);

  const SheetSpec spec = headed_sheet(id, std::string(title.value_or(texts.notices_title)),
                                      std::string(subtitle.value_or(texts.notices_subtitle)),
                                      Icon::FileText, BadgeTone::Neutral, texts.close, width);

  const auto shown = show_sheet_with(
      ctx, spec,
      [&](ui::Ui& body, const DialogMotion&) {
        std::string query = state::read_or<std::string>(ctx, query_key, std::string());
        const std::vector<Notice> all = parse_notices(text);
        std::vector<const Notice*> shown_notices = filter(all, query);
        const SearchResponse search = SearchField(keys::kNoticesSearch, query)
                                          .label(std::string(texts.notices_filter))
                                          .clear_label(std::string(texts.clear))
                                          .width(std::max(body.available_size().x, 180.0f))
                                          .show(body);
        if (search.response.changed || search.cleared) shown_notices = filter(all, query);
        body.add_space(10.0f);
        ui::Frame panel;
        panel.fill = mix_colors(theme.background, theme.surface, theme.dark ? 0.58f : 0.45f);
        panel.inner_margin = {12.0f, 12.0f, 10.0f, 10.0f};
        panel.corner_radius = ui::CornerRadius::same(8.0f);
        panel.show(body, [&](ui::Ui& inner) {
          ui::ScrollArea::vertical().id_salt(keys::kNoticesScroll).max_height(330.0f).show(inner, [&](ui::Ui& list) {
            list.set_min_width(std::max(list.available_size().x, 220.0f));
            if (shown_notices.empty()) {
              list.with_layout(ui::Layout::top_down(ui::Align::center), [&](ui::Ui& col) {
                col.add_space(24.0f);
                const ui::Rect r = col.allocate_space({20.0f, 20.0f});
                paint_icon(Icon::FileText, col.painter(), r, scale_color(theme.text_muted, 0.65f));
                col.add_space(8.0f);
                text_block(col, texts.no_matching_results, font(12.5f), theme.text_muted,
                           col.available_size().x);
                if (!query.empty()) {
                  col.add_space(10.0f);
                  if (Button::ghost(std::string(texts.clear))
                          .size(ButtonSize::Small)
                          .leading_icon(Icon::Close)
                          .show(col)
                          .clicked())
                    query.clear();
                }
                col.add_space(20.0f);
              });
              return;
            }
            for (std::size_t i = 0; i < shown_notices.size(); ++i) {
              if (i > 0) {
                list.add_space(10.0f);
                const ui::Rect line = list.allocate_space({list.available_size().x, 1.0f});
                list.painter().rect_filled(line, {}, theme.border);
                list.add_space(10.0f);
              }
              notice_row(list, theme, *shown_notices[i]);
            }
          });
        });
        state::write<std::string>(ctx, query_key, std::move(query));
        return 0;
      },
      [&](ui::Ui& footer) {
        footer.horizontal([&](ui::Ui& row) {
          row.set_min_height(26.0f);
          row.set_min_width(std::max(row.available_size().x, 160.0f));
          text_block(row, texts.notices_subtitle, font(11.5f), theme.text_muted, INFINITY);
          row.with_layout(ui::Layout::right_to_left(), [&](ui::Ui& right) {
            copy_button(right, theme, key_child(id, keys::kNoticesCopy), text, texts.copy_notices,
                        texts.copied);
          });
        });
        return 0;
      });

  const bool closed = resolve_decision(ctx, key_child(id, keys::kNoticesClose), false,
                                       shown.outcome.closing());
  if (closed) state::remove<std::string>(ctx, query_key);
  return closed;
}

}  // namespace ostrel
