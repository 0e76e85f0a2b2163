#include <algorithm>
#include <cmath>
#include <string>

#include "components/control_common.h"
#include "ostrel/components/list_rows.h"
#include "ostrel/primitives/color.h"
#include "ostrel/theme/theme.h"
#include "ui/fonts.h"
#include "ui/menu.h"
#include "ui/painter.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

constexpr float kTitleFontSize = 13.0f;
constexpr float kSubtitleFontSize = 11.0f;
constexpr float kSubtitleGap = 2.0f;
constexpr float kIconCell = 16.0f;
constexpr float kIconSide = 15.0f;
constexpr float kIconGap = 10.0f;
constexpr float kMinTextWidth = 40.0f;
constexpr float kMinIconRowHeight = 24.0f;
constexpr float kMenuSeparatorHeight = 6.0f;

// The title and subtitle laid out for a row, and the row's height.
struct RowText {
  ui::GalleyPtr title;
  ui::GalleyPtr subtitle;
  float height = 0.0f;
};

RowText layout_row(ui::Context& ctx, const Theme& theme, bool with_icon, std::string_view title,
                   std::optional<std::string_view> subtitle, float width) {
  const float room = with_icon ? width - (kIconCell + kIconGap) : width;
  // Written so that a width that is not a number gets the minimum.
  const float wrap = room >= kMinTextWidth ? room : kMinTextWidth;
  const std::string family(ui::kProportionalFamily);
  RowText t;
  t.title = ctx.layout_text(title, ui::FontId{kTitleFontSize, family}, theme.text, wrap);
  t.height = t.title ? t.title->size.y : 0.0f;
  if (subtitle) {
    t.subtitle =
        ctx.layout_text(*subtitle, ui::FontId{kSubtitleFontSize, family}, theme.text_muted, wrap);
    t.height += (t.subtitle ? t.subtitle->size.y : 0.0f) + kSubtitleGap;
  }
  if (with_icon) t.height = std::max(t.height, kMinIconRowHeight);
  return t;
}

}  // namespace

ui::Response menu_separator(ui::Ui& ui) {
  const bool in_menu = ui::is_in_menu(ui);
  const float width = in_menu && ui.is_sizing_pass() ? 0.0f : ui.available_size().x;
  ui::Response r =
      ui.allocate_response({width, in_menu ? kMenuSeparatorHeight : 1.0f}, ui::Sense::hover());
  if (!ui.is_visible() || !r.rect.is_finite() || !(r.rect.width() > 0.0f)) return r;
  const Theme theme = Theme::for_ui(ui);
  const float y = r.rect.center().y;
  // `border` at 55 % opacity: the stored (premultiplied) bytes scaled alike. A fade in
  // linear light would leave the colour brighter than its alpha allows, and the painter,
  // which blends the stored bytes, would draw a light theme's line as white on white.
  ui.painter().line_segment({r.rect.min.x, y}, {r.rect.max.x, y},
                            {1.0f, scale_color(theme.border, 0.55f)});
  return r;
}

float measure_labeled_row(ui::Ui& ui, const Theme& theme, Icon icon, std::string_view title,
                          std::optional<std::string_view> subtitle, float width) {
  return layout_row(ui.ctx(), theme, detail::has_icon(icon), title, subtitle, width).height;
}

ui::Response paint_labeled_row(ui::Ui& ui, const Theme& theme, Icon icon, std::string_view title,
                               std::optional<std::string_view> subtitle, float width) {
  const bool with_icon = detail::has_icon(icon);
  const RowText t = layout_row(ui.ctx(), theme, with_icon, title, subtitle, width);
  ui::Response r = ui.allocate_response({width, t.height}, ui::Sense::hover());
  if (!detail::visible_in(ui, r.rect)) return r;
  const ui::Painter painter = ui.painter();
  // Icon cell and text column each centred on the row, as in a horizontal layout.
  float x = r.rect.min.x;
  const float cy = r.rect.center().y;
  if (with_icon) {
    const ui::Vec2 centre{x + kIconCell * 0.5f, cy};
    const ui::Vec2 half{kIconSide * 0.5f, kIconSide * 0.5f};
    paint_icon(icon, painter, {centre - half, centre + half}, theme.accent_text);
    x += kIconCell + kIconGap;
  }
  float column_height = t.title ? t.title->size.y : 0.0f;
  if (t.subtitle) column_height += kSubtitleGap + t.subtitle->size.y;
  float y = cy - column_height * 0.5f;
  if (t.title) {
    painter.galley({x, y}, t.title);
    y += t.title->size.y + kSubtitleGap;
  }
  if (t.subtitle) painter.galley({x, y}, t.subtitle);
  return r;
}

void toolbar_divider(ui::Ui& ui) {
  const ui::Rect cell = ui.allocate_space({13.0f, 18.0f});
  if (!ui.is_visible() || !ui.clip_rect().intersects(cell)) return;
  const Theme theme = Theme::for_ui(ui);
  const float x = cell.center().x;
  ui.painter().rect_filled({{x - 0.5f, cell.min.y + 1.0f}, {x + 0.5f, cell.max.y - 1.0f}},
                           ui::CornerRadius{}, theme.border);
}

}  // namespace ostrel
