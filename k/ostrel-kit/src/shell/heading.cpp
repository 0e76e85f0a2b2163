#include "ostrel/shell/heading.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "components/control_common.h"
#include "ostrel/primitives/surface.h"
#include "ostrel/primitives/text.h"
#include "ostrel/theme/theme.h"
#include "ui/fonts.h"
#include "ui/ui.h"
#include "ui/unicode.h"

namespace ostrel {
namespace {

constexpr float kNoWrap = std::numeric_limits<float>::infinity();

void text_item(ui::Ui& ui, std::string_view text, const ui::FontId& font, ui::Color32 colour,
               float wrap = kNoWrap) {
  text_block(ui, text, font, colour, wrap);
}

ui::FontId proportional(float size) {
  return ui::FontId{size, std::string(ui::kProportionalFamily)};
}

}  // namespace

ui::Response SectionHeading::show(ui::Ui& ui) const {
  return show_body(ui, nullptr);
}

ui::Response SectionHeading::show_with(ui::Ui& ui,
                                       const std::function<void(ui::Ui&)>& trailing) const {
  return show_body(ui, &trailing);
}

ui::Response SectionHeading::show_body(ui::Ui& ui,
                                       const std::function<void(ui::Ui&)>* trailing) const {
  const Theme theme = Theme::for_ui(ui);
  const bool with_trailing = trailing && *trailing;
  return ui.vertical([&](ui::Ui& body) {
    body.style_mut().spacing.item_spacing.y = compact_ ? 4.0f : 2.0f;
    if (caption_)
      text_item(body, ui::to_upper(*caption_), proportional(10.5f),
                compact_ ? theme.accent_text : theme.text_muted);

    if (compact_) {
      // The row is as tall as the title (or the icon); taller trailing content is
      // centred on it and the heading grows to hold it.
      const ui::GalleyPtr title = layout_single_line(body.ctx(), title_, heading_font(body, 15.5f));
      const ui::Vec2 title_size = title ? title->size : ui::Vec2{};
      const bool with_icon = detail::has_icon(icon_);
      const float height = std::max(title_size.y, with_icon ? 14.0f : 0.0f);
      const ui::Vec2 at = body.cursor();
      const ui::Rect row_rect{at, {std::max(body.max_rect().max.x, at.x), at.y + height}};
      ui::Ui row = body.child(row_rect, ui::Layout::left_to_right(ui::Align::center), "title");
      // The icon stands exactly 2 points before the title.
      const ui::StylePtr outer_style = row.style_ptr();
      row.style_mut().spacing.item_spacing.x = 0.0f;
      if (with_icon) {
        const ui::Rect square = row.allocate_space({14.0f, 14.0f});
        if (row.is_visible())
          paint_icon(
              icon_, row.painter(),
              ui::Rect::from_min_size(square.center() - ui::Vec2{6.75f, 6.75f}, {13.5f, 13.5f}),
              icon_color_.value_or(theme.text));
        row.add_space(2.0f);
      }
      const ui::Rect title_rect = row.allocate_space(title_size);
      if (row.is_visible()) paint_laid_out_text(row.painter(), title_rect.min, title, theme.text);
      if (with_trailing) {
        row.set_style(outer_style);
        row.with_layout(ui::Layout::right_to_left(ui::Align::center),
                        [&](ui::Ui& area) { (*trailing)(area); });
      }
      body.allocate_rect(row_rect.union_with(row.min_rect()), ui::Sense::hover());
    } else {
      const ui::GalleyPtr title = layout_single_line(body.ctx(), title_, heading_font(body, 22.0f));
      const ui::Vec2 title_size = title ? title->size : ui::Vec2{};
      const float available = body.available_size().x;
      const float width = std::isfinite(available) ? available : title_size.x;
      const ui::Rect row = body.allocate_space({width, with_trailing ? 28.0f : 22.0f});
      if (body.is_visible())
        paint_laid_out_text(body.painter(), {row.min.x, row.center().y - title_size.y * 0.5f},
                            title, theme.text);
      if (with_trailing) {
        ui::Ui area = body.child(row, ui::Layout::right_to_left(ui::Align::center), "trailing");
        (*trailing)(area);
      }
    }

    if (description_)
      text_item(body, *description_, proportional(12.5f), theme.text_muted,
                body.available_size().x);
    if (separator_) {
      body.add_space(6.0f);
      divider(body, theme);
    }
  });
}

}  // namespace ostrel
