#pragma once
// The menu button, through which every kit menu opens (the top-level menus of a menu bar
// and the submenu rows inside menus), and what runs inside each menu's popup.
//
// One call per pass draws the button and decides from where it stands what it is: in a
// menu bar (or anywhere outside a menu) a top-level button that toggles its popup, inside
// a menu popup a submenu row with the marker "⏵" that opens its submenu to the right. It
// opens the menu from the keyboard (a top-level button: ArrowDown at the first row,
// ArrowUp at the last, Enter or Space; a submenu row: ArrowRight, Enter or Space), takes
// the bar's open request and hover switch, shows the popup through the toolkit with the
// popup style of the button's Theme and paints the kit's focus ring on a focused,
// unhovered top-level button while its menu is closed. A disabled button closes its own
// popup and ignores every way of opening it.
//
//   menu_button(bar_ui, "File", [&](ui::Ui& menu, const Theme& theme, const MenuContext& mc) {
//     menu_popup_body(menu, theme, mc, [&](ui::Ui& rows) { … });
//   });
//
// [ui thread] The contents run inside the call, in passes where the popup is shown.

#include <functional>
#include <optional>
#include <string_view>

#include "ostrel/menu/behavior_state.h"
#include "ui/area.h"
#include "ui/menu.h"
#include "ui/response.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace ostrel {

struct Theme;

// The body of one menu, run in its popup's region with the Theme resolved where the
// menu's button stands and the menu's context.
using MenuContents = std::function<void(ui::Ui&, const Theme&, const MenuContext&)>;

// What runs inside every menu popup, before any row: in the invisible first layout of a
// popup that a speculative hover switch of the bar opened (bit 0 of `switch_kind`), the
// pass is discarded and run again ("measure the newly hovered menu"), so that the menu
// shows at its measured size in the frame the pointer reached its button. The body then
// runs under `theme` as a scoped theme, since the popup's region does not descend from
// the button's.
void menu_popup_contents(ui::Ui& ui, MenuBarSwitch switch_kind, const Theme& theme,
                         const MenuContext& context, const MenuContents& body);

struct MenuButtonResponse {
  ui::Response response;  // the button's
  bool shown = false;     // the menu's popup was shown in this pass (also its first layout)
};

MenuButtonResponse menu_button(ui::Ui& ui, std::string_view label, const MenuContents& contents);

// The popup of a top-level menu button, as menu_button shows it.
struct MenuButtonPopup {
  ui::Response opener;
  ui::MenuConfig config;
  bool force_open = false;  // laid out in this pass whether or not it is the open popup
};

// A click on the button (pointer or keyboard) toggles its popup; while clicked or open
// the popup comes to the top of its layers. Clicks on the button never close it.
MenuButtonPopup menu_button_popup(const ui::Response& button, ui::MenuConfig config,
                                  bool force_open);
// Shows the popup below its button with the configuration's style, when it is open or
// forced; the popup's region carries the configuration for its submenus.
std::optional<ui::AreaResponse> menu_popup_show(ui::Ui& ui, const MenuButtonPopup& popup,
                                                const std::function<void(ui::Ui&)>& contents);

// Brings `popup` and each submenu recorded open beneath it to the top of their layers and
// counts them as shown in this pass, so that a reopened chain shows again at once.
void menu_popup_raise_chain(ui::Context& ctx, ui::Id popup);

}  // namespace ostrel
