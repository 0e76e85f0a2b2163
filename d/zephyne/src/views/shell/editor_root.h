#pragma once
// The drum editor's window contents: the top row (brand label and menu bar), the
// status bar with the status and tempo lines, and the page. The menus are data first
// (editor_menus), so what each entry does and when it is enabled can be read without
// drawing.
//
// [ui thread]

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ostrel/primitives/icon.h"
#include "state/editor/editor_state.h"
#include "ui/shortcut.h"
#include "ui/ui.h"

namespace zephyne::editor {

// Points: a menu panel is never narrower, and widens to its widest row.
inline constexpr float kMenuMinWidth = 232.0f;
// Points of row the title needs after the product name before it is shown at all.
inline constexpr float kBrandTitleMinRoom = 40.0f;

struct MenuEntry {
  std::string text;
  bool enabled = false;
  bool marked = false;  // the selection mark
  ostrel::Icon icon = ostrel::Icon::None;
  // Shown at the row's right; the frame binds it to the entry (run_menu_shortcuts).
  std::optional<ui::KeyboardShortcut> shortcut;
  std::optional<EditorCommand> command;  // pushed when chosen
  bool resets_zoom = false;              // chosen: the score zoom goes back to 100 %
  bool clears_selection = false;         // chosen: the selection (and its hit bar) closes
  std::vector<MenuEntry> submenu;        // a submenu row when not empty
};

struct Menu {
  std::string title;
  std::vector<MenuEntry> entries;
};

// File, Edit, Playback, View and Help for the editor's current snapshot and looks, in
// the editor's language.
std::vector<Menu> editor_menus(const EditorState& state);

// What choosing `entry` does: its command is appended, a zoom reset or the selection's
// clearing is applied.
void choose_entry(const MenuEntry& entry, EditorState& state, std::vector<EditorCommand>& commands);

// The entries a key press can choose: every entry of the menus with a shortcut, with
// its enabled rule, then the shortcut sheet's keys for the selected hits (articulation,
// nudge, kit piece, velocity, closing the hit bar), enabled while hits are selected.
std::vector<MenuEntry> shortcut_entries(const std::vector<Menu>& menus, const EditorState& state);

// Chooses the entry of each shortcut pressed in this frame, once per press; run after
// the page body and before the modals. An open dialog, an open popup or a focused text
// field keeps the keys, and a disabled entry's key does nothing.
void run_menu_shortcuts(ui::Context& ctx, const std::vector<Menu>& menus, EditorState& state,
                        std::vector<EditorCommand>& commands);

// What follows the product name in the brand label: "· " and the title, with " •"
// when the title is flagged.
std::string brand_title_text(std::string_view title, bool flagged);

// Draws the frame; the commands of the entries and buttons used are appended.
void show_editor_root(ui::Ui& ui, EditorState& state, std::string_view host_kind,
                      std::vector<EditorCommand>& commands);

}  // namespace zephyne::editor
