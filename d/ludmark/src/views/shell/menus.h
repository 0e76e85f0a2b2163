#pragma once
// The pitch editor's menu bar: File, Edit, Tune, Playback, View (with the Appearance
// and Language submenus) and Help. Each menu is first built as a list of rows (text,
// icon, enabled and checked flags, and what the row does), so the enabling rules can
// be read without drawing; `menu_bar` draws the lists through the kit's menus.
// A row never touches the engine: it appends an EditorCommand, writes a view-state
// flag or display setting, or both.
//
// [ui thread] Called by the editor frame once per frame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/primitives/icon.h"
#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

inline constexpr std::uint32_t kFileHostMode = 2;

// What a row writes into the view state when it is activated (besides its command).
enum class RowEffect : std::uint8_t {
  None,
  RequestExport,
  RequestSettings,
  RequestShortcuts,
  RequestAbout,
  ToggleWaveform,
  ToggleLanes,
  ToggleReferences,
  ToggleFollow,
  SetAppearance,  // value: the appearance byte
  SetLanguage,    // value: the language index
};

struct MenuRow {
  enum class Kind : std::uint8_t { Item, Separator, Submenu };
  Kind kind = Kind::Item;
  std::string label;
  ostrel::Icon icon = ostrel::Icon::None;
  bool enabled = true;
  bool checked = false;
  std::optional<EditorCommand> command;
  RowEffect effect = RowEffect::None;
  std::uint8_t value = 0;
  std::vector<MenuRow> submenu;
};

// Whether the engine's undo history can step back or forward. The editor frame
// copies them from the snapshot's `can_undo` and `can_redo`; menus and shortcuts
// take them beside it.
struct UndoAvailability {
  bool can_undo = false;
  bool can_redo = false;
};

// The six menus of the bar in order, with their titles.
struct EditorMenu {
  std::string title;
  std::vector<MenuRow> rows;
};
std::vector<EditorMenu> editor_menus(const EditorSnapshot& snapshot, UndoAvailability history,
                                     const WorkspaceViewState& view);

// What activating the row does: writes its effect into `view` at once and appends its
// command. A disabled row does nothing.
void activate_menu_row(const MenuRow& row, WorkspaceViewState& view, PendingCommands& commands);

// Draws the menu bar inside the kit's menu bar; at most one row acts per frame
// (activation closes the menu).
void menu_bar(ui::Ui& ui, const EditorSnapshot& snapshot, UndoAvailability history,
              WorkspaceViewState& view, PendingCommands& commands);

}  // namespace ludmark::editor
