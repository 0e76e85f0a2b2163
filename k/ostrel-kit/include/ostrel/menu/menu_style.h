#pragma once
// The look of the kit's menus and the menu configuration it hands the toolkit. The kit
// draws no popup windows of its own: every menu is a toolkit popup or submenu, styled by
// a function that carries a copy of the Theme resolved where the menu's button stands.
// The functions are made afresh every pass, so a Theme change reaches the bar and every
// popup in the next pass.
//
// [ui thread] (the style functions themselves run anywhere)

#include <functional>

#include "ui/menu.h"
#include "ui/style.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct Theme;

// The menu look on top of the toolkit's menu style: rows 28 high, padding (8, 4), 2
// between rows, margin 6, width 232, corner radius 6 (0 with square corners), fill
// `raised` with a 1-point `border` stroke, the shadow of the appearance, `accent_soft`
// under hovered (radius 3) and open rows.
void menu_style_apply(ui::Style& style, const Theme& theme);
// The bar's look: the Theme's palette, buttons 26 high with corner radius 4.
void menu_bar_style_apply(ui::Style& style, const Theme& theme);

// The Theme's palette, then the menu look: the style of every kit popup menu.
std::function<void(ui::Style&)> menu_popup_style(const Theme& theme);
// The bar's style.
std::function<void(ui::Style&)> menu_bar_style(const Theme& theme);

// The configuration a menu button hands the toolkit's popup or submenu: the close
// behaviour in force where the button stands, the popup style of the button's Theme, not
// a bar's.
ui::MenuConfig menu_popup_config(const ui::Ui& ui);

}  // namespace ostrel
