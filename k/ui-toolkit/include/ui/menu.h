#pragma once
// Menus: a bar of top-level menu buttons, their popups and nested submenus. A menu
// configuration travels with the region of a menu container (the bar, each popup) and is
// found from the nearest enclosing menu, popup or root region.
//
// [ui thread]

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

#include "ui/area.h"
#include "ui/menu_state.h"
#include "ui/ui.h"

namespace ui {

struct MenuConfig {
  // Applied to a copy of the opener's style before a popup's rows are drawn.
  std::function<void(Style&)> style;
  PopupCloseBehavior close_behavior = PopupCloseBehavior::close_on_click;
  bool is_bar = false;
};

using MenuConfigPtr = std::shared_ptr<const MenuConfig>;

// The configuration in force in `ui`: carried by it or the nearest enclosing region that
// carries one, stopping at the first menu, popup or root region; the default otherwise.
MenuConfig menu_config_of(const Ui& ui);

// The look every menu popup starts from, before its configuration's style: tight button
// padding (2, 0), no background strokes on inactive, hovered, active and open widgets, no
// weak fill on inactive ones (rows show a fill only when hovered or open).
void menu_style(Style& style);

// A menu bar: a row of the full available width and the style's interaction height,
// of menu kind, carrying `config` (with is_bar set).
Response menu_bar(Ui& ui, MenuConfig config, const std::function<void(Ui&)>& add);

// The popup of a top-level menu opened from `opener` (popup id: opener id + "popup"),
// shown below it while open. Rows are laid out top-down, stretched to the style's menu
// width. Escape (unless the contents consumed it) and clicks close it by the
// configuration's close behaviour; clicks on the opener or on a submenu row never do.
std::optional<AreaResponse> menu_popup(Ui& ui, const Response& opener,
                                       const std::function<void(Ui&)>& add);
// The same with a configuration of the caller's instead of the one in force in `ui` (a
// menu button that brings its own style). With `force_shown` the popup is shown even
// while it is not the open popup (a menu laid out once before it opens, so that it
// appears at its measured size).
std::optional<AreaResponse> menu_popup(Ui& ui, const MenuConfig& config, const Response& opener,
                                       const std::function<void(Ui&)>& add,
                                       bool force_shown = false);

// A button that toggles its menu popup. Returns the button's response and whether the
// popup was shown.
std::pair<Response, bool> menu_button(Ui& ui, std::string_view label,
                                      const std::function<void(Ui&)>& add);

// The submenu of `row` (id: row id + "submenu"), to the right of the row. It opens when
// the row is clicked, or hovered while no submenu of the enclosing menu is open; it
// closes when the pointer goes to another part of the enclosing menu, except while the
// pointer heads for it (inside the triangle from where it left the row to the submenu's
// near edge) for up to 300 ms; closing that way asks for a repaint, so that another row
// under a resting pointer opens its submenu in the next pass. The enclosing menu records
// it as its open item. Clicks are decided by the top-level popup: a click on a submenu row
// keeps the chain open, other clicks inside close the whole chain (close on click).
std::optional<AreaResponse> submenu(Ui& ui, const Response& row,
                                    const std::function<void(Ui&)>& add);
// The same with a configuration of the caller's: its style draws the submenu and its
// close behaviour travels on to the submenu's own submenus.
std::optional<AreaResponse> submenu(Ui& ui, const MenuConfig& config, const Response& row,
                                    const std::function<void(Ui&)>& add);

// ---- the menus' open-submenu records (MenuState under menu_state_id) ----

// The submenu `menu` holds open in this pass: none when the menu itself was not shown in
// the previous pass, or the submenu was not shown in this or the previous one (the stale
// item is cleared).
std::optional<Id> menu_open_item(Context& ctx, Id menu);
// Makes `item` the menu's open submenu, or closes it (none). The menu's last visible pass
// stays as it is.
void set_menu_open_item(Context& ctx, Id menu, std::optional<Id> item);
// Records the menu as shown in the current pass, so that a submenu opened from the
// keyboard before its first layout counts as open.
void mark_menu_shown(Context& ctx, Id menu);

// The context menu of a widget (popup id: context_menu_id). A secondary click or a long
// touch on the widget, or the Menu key while it has keyboard focus, opens a menu popup at
// the pointer;
// clicking one of its rows closes it, as do Escape and a click outside. Like every popup
// it is the only one open in its context: opening it closes any other, and when two
// widgets ask in the same pass the later one opens. It opens at the end of the pass (run
// again when the frame allows). From its first call on the widget takes clicks, so that a
// label can have one too. `add` draws the rows; shown: the menu's area.
std::optional<AreaResponse> context_menu(const Response& widget,
                                         const std::function<void(Ui&)>& add);
inline Id context_menu_id(Id widget) {
  return widget.with("context_menu");
}
bool is_context_menu_open(const Response& widget);
// Opens the context menu asked for in this pass (the context calls it after the build).
void open_requested_context_menu(Context& ctx);

// Whether `ui` lies in a menu container (a menu bar or a menu popup).
bool is_in_menu(const Ui& ui);

// The id of the enclosing menu popup of `ui` (null when there is none).
Id enclosing_menu_id(const Ui& ui);

// The region a widget of `ui` belongs to as a menu: the nearest one, `ui` itself included,
// that is the root, a menu bar or popup, or carries a menu configuration. Its id names the
// menu (a popup's id, a bar's container) or, for the root, no menu at all.
const Ui& menu_root(const Ui& ui);

// Closes the open menu with all its submenus.
void close_menu(Context& ctx);

}  // namespace ui
