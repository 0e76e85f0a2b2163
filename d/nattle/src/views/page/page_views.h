#pragma once
// The page's entries of the editor frame's view table: the title bar in place of
// the menu bar, the body with the library split, the information dialogs; plain
// stand-ins where the command layer and the library have not registered. [ui thread]

#include "views/frame/view_table.h"
#include "views/page/page.h"

namespace nattle::views {

// Fills `table`'s menu_bar, body and notices entries (and an empty library pane's
// stand-in when it has none), keeping every other entry.
void add_page_views(ViewTable& table, PageHooks hooks = {});

// A toolbar of plain command buttons for host-input mode (Undo, Redo, Match level,
// Bypass), running through the table's command layer.
void plain_toolbar(ui::Ui& ui, ViewFrame& frame);

}  // namespace nattle::views
