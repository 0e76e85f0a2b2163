#pragma once
// The drum editor's window contents: the top row with the menu bar, the score's title
// and hit count in the page, and the status bar with the status and tempo lines. The
// menus are data first (editor_menus), so what each entry does and when it is enabled
// can be read without drawing.
//
// [ui thread]

#include <optional>
#include <string>
#include <vector>

#include "state/editor/editor_state.h"
#include "ui/ui.h"

namespace zephyne::editor {

struct MenuEntry {
  std::string text;
  bool enabled = false;
  std::optional<EditorCommand> command;  // none: the entry does nothing
};

struct Menu {
  std::string title;
  std::vector<MenuEntry> entries;
};

// File, Edit, Playback, View and Help for the editor's current snapshot, in English or
// Simplified Chinese.
std::vector<Menu> editor_menus(const EditorState& state, bool chinese);

// Draws the frame; the commands of the entries and buttons used are appended.
void show_editor_root(ui::Ui& ui, EditorState& state, std::string_view host_kind,
                      std::vector<EditorCommand>& commands);

}  // namespace zephyne::editor
