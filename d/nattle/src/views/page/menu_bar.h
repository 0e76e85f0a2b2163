#pragma once
// The editor's menu bar: five titles, each opening its menu of kit rows (menu_rows.h
// decides the rows), two submenus (recent projects, level targets). Rows of the
// command table and the Help rows are drawn by the command layer through hooks.
// [ui thread]

#include <functional>
#include <span>

#include "nattle/views/shortcuts.h"
#include "views/frame/view_table.h"
#include "views/page/menu_rows.h"

namespace nattle::views {

// What the menus leave to other views.
struct MenuHooks {
  // One command row inside an open menu: label, icon, shortcut, state; activating it
  // closes the menu and runs the command.
  std::function<void(EditorCommand, ui::Ui&, ViewFrame&)> command_row;
  // The Help menu's rows ("Keyboard shortcuts", "About …").
  std::function<void(ui::Ui&, ViewFrame&)> help_rows;
  // The "Adjust level" submenu's content: the meters' loudness targets.
  std::function<void(ui::Ui&, ViewFrame&)> level_targets;
};

// Plain rows from the shortcut table, the two Help rows setting their flags and no
// level targets: enough for an editor in which the command layer has not registered.
MenuHooks plain_menu_hooks();

// The bar's five menu buttons in `ui` (kit menu-bar behaviour).
void draw_menu_bar(ui::Ui& ui, ViewFrame& frame, const MenuHooks& hooks);

// The rows of one open menu, with the kit's menu body around them.
void draw_menu_rows(ui::Ui& ui, std::span<const MenuRow> rows, ViewFrame& frame,
                    const MenuHooks& hooks);

}  // namespace nattle::views
