#pragma once
// The body of every kit popup menu and submenu: one call per pass inside the menu's
// popup, around the code that draws the menu's rows. It restarts the menu's navigation
// record, runs the rows (each registers itself and reports its natural width), lays every
// row out at the widest width of the menu (at least 232; a change asks for another pass:
// "align menu row widths") and handles the menu's keys: Escape closes the menu, Home, End
// and the vertical arrows move the focus among the enabled rows with wrap-around,
// ArrowLeft closes a submenu or steps the menu bar back, ArrowRight steps it on, and a
// focus step asked before the rows existed is carried out once they do.
//
// Before the call the caller applies menu_style_apply to the menu region's style and sets
// its minimum width to menu_min_width(context.menu), so every row sees the aligned width.
// Rows call record_menu_row_width with their natural width and register_menu_item with
// their response, and lay themselves out at max(natural width, available width).
//
// [ui thread]

#include <functional>

#include "ostrel/menu/behavior_state.h"

namespace ui {
class Ui;
}

namespace ostrel {

void menu_body(ui::Ui& ui, const MenuContext& context,
               const std::function<void(ui::Ui&)>& contents);

struct Theme;

// A popup's whole contents as every menu shows them: menu_style_apply under `theme`, the
// minimum width menu_min_width(context.menu) or `least_width` when wider (points), then
// menu_body around `rows`.
void menu_popup_body(ui::Ui& ui, const Theme& theme, const MenuContext& context,
                     const std::function<void(ui::Ui&)>& rows, float least_width = 0.0f);

}  // namespace ostrel
