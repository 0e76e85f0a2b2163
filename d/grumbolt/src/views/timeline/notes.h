#pragma once
// The contents of the timeline's note context menu: audition, the same pitch on
// another string, the technique chips, duplicate and delete. Each row pushes its
// command and closes the menu; the commands act on the selection, which the right
// click made contain the note.
//
// [ui thread]

#include <vector>

#include "grumbolt/domain/note/editor_note.h"
#include "state/editor/edits.h"
#include "ui/ui.h"
#include "views/shell/catalog.h"

namespace grumbolt {

inline constexpr std::string_view kNoteContextMenuId = "gbt-note-context-menu";

// The menu rows; `close` is set when a row was used.
void note_context_menu(ui::Ui& menu, const EditorNote& note, Locale locale,
                       std::vector<EditorCommand>& commands, bool& close);
// Six chips in one row, the note's technique selected; a click sets the technique.
void technique_chips(ui::Ui& row, const EditorNote& note, Locale locale,
                     std::vector<EditorCommand>& commands, bool& close);

// Where the menu opens for a right click at `anchor` on a screen of `screen`: at least
// 8 right and 36 below the top-left corner and, where the screen allows, 216 before
// the right and 224 before the bottom edge.
ui::Vec2 note_menu_position(ui::Vec2 anchor, ui::Rect screen);

}  // namespace grumbolt
