#pragma once
// The note context menu the piano roll opens on a secondary click on a note: a title,
// audition, set playhead, and on an editable score split, merge, cut, copy, duplicate
// and delete. Each row appends roll events (the editor state turns them into
// EditorActions after the frame) and closes the menu.
//
// [ui thread] show_note_context_menu; note_menu_rows is pure.

#include <string>
#include <vector>

#include "base/language.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/studio/piano_roll/model.h"

namespace ui {
class Ui;
struct Response;
}  // namespace ui

namespace brisquel::views {

struct NoteMenuRow {
  bool separator = false;
  std::string text;
  ostrel::Icon icon = ostrel::Icon::None;
  bool destructive = false;
  std::vector<ostrel::studio::RollEvent> events;
};

struct NoteMenu {
  std::string title;
  std::vector<NoteMenuRow> rows;
};
NoteMenu note_menu_rows(const ostrel::studio::NoteContext& note, base::Language language);

void show_note_context_menu(ui::Ui& ui, const ui::Response& roll,
                            const ostrel::studio::NoteContext& note,
                            std::vector<ostrel::studio::RollEvent>& events);

}  // namespace brisquel::views
