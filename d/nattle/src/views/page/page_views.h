#pragma once
// The page's entries of the editor frame's view table: the title bar in place of
// the menu bar, the body with the library split, the overlays and the information
// dialogs, the library and the command layer behind the menus, the toolbar and the
// keys. [ui thread]

#include "views/commands/command_frame.h"
#include "views/frame/frame_keyboard.h"
#include "views/frame/view_table.h"
#include "views/page/page.h"

namespace nattle::views {

// Fills `table`'s menu_bar, body, library, plot, dialogs and notices entries and its command
// layer, keeping every other entry.
void add_page_views(ViewTable& table);
// The same with the title row's hooks given (tests put plain ones in).
void add_page_views(ViewTable& table, PageHooks hooks);

// The command layer's hooks of the menus and the title row.
PageHooks command_page_hooks();

// A toolbar of plain command buttons for host-input mode (Undo, Redo, Match level,
// Bypass), running through the table's command layer.
void plain_toolbar(ui::Ui& ui, ViewFrame& frame);

}  // namespace nattle::views
