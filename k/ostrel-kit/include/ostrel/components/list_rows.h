#pragma once
// The small pieces that menus, settings lists, pickers and toolbars share: a labeled row (an
// optional leading icon, a title and an optional subtitle, wrapped to the row width),
// measured first so that a list can reserve its height and then painted into it, and the
// thin separator lines between groups of rows and of toolbar buttons.
//
// [ui thread]

#include <optional>
#include <string_view>

#include "ostrel/primitives/icon.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct Theme;

// A line in `border` at 55 % across the available width, through the middle of its strip.
// Inside a menu the strip is 6 points high and, in the menu's sizing pass, of no width,
// so a separator never widens a menu; elsewhere it is 1 point high.
ui::Response menu_separator(ui::Ui& ui);

// The divider between groups of a toolbar row: a 13 x 18 cell with a 1-point vertical
// line in the theme's border colour at its centre, from 1 point below its top to 1
// point above its bottom.
void toolbar_divider(ui::Ui& ui);

// The height of a labeled row `width` points wide: the title (13 points) and the
// subtitle (11 points, 2 below) wrapped at max(width - 26, 40) with an icon, max(width,
// 40) without; at least 24 with an icon.
float measure_labeled_row(ui::Ui& ui, const Theme& theme, Icon icon, std::string_view title,
                          std::optional<std::string_view> subtitle, float width);
// Allocates width x the measured height and paints the row: the icon 15 x 15 at the
// centre of a 16 x 16 cell in `accent_text`, 10 points of spacing, then the text column.
ui::Response paint_labeled_row(ui::Ui& ui, const Theme& theme, Icon icon, std::string_view title,
                               std::optional<std::string_view> subtitle, float width);

}  // namespace ostrel
