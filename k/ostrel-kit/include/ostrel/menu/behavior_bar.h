#pragma once
// The menu bar: a row of top-level menu buttons (menu_button, behavior_menu.h) that
// switches the open menu when the pointer moves onto another top-level button, and
// steps the keyboard focus along the buttons with ArrowLeft and ArrowRight (wrapping at
// both ends; with a menu open the neighbour's menu opens in its place).
//
// A hover switch is made before the menus are drawn while the toolkit may still run
// another pass in the frame (speculative): the newly hovered menu is then measured in a
// pass that is run again, and shows at its size in the same frame. With no pass left it
// waits until the menus are drawn (deferred) and the menu shows one frame later. Only a
// pass that carries nothing but pointer motion switches. A speculative switch onto a
// menu that turns out disabled in the same pass is taken back: the old menu reopens
// with its submenus, the pass is run again ("menu hover target became disabled this
// pass") and the keyboard focus goes back where it was in the next pass.
//
// The bar keeps its MenuBarNavigation under menu_bar_navigation_id of its container.
//
//   menu_bar_setup(ui, [&](ui::Ui& bar) {
//     menu_button(bar, texts.file, file_menu);
//     …
//   });
//
// [ui thread]

#include <functional>

#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

// The bar in `ui`: the bar's look of the region's Theme, a container of the full width
// and the bar's height carrying the menu configuration (every popup styled with the
// same Theme), and menu_bar_body around `menus`, which draws the top-level buttons.
ui::Response menu_bar_setup(ui::Ui& ui, const std::function<void(ui::Ui&)>& menus);

// One pass of the bar inside its container `bar`: hover switching, keyboard stepping,
// the buttons (`menus`) and taking back a switch onto a menu disabled in this pass.
void menu_bar_body(ui::Ui& bar, const std::function<void(ui::Ui&)>& menus);

}  // namespace ostrel
