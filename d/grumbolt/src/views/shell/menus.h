#pragma once
// The bass editor's six menus (File, Edit, Playback, Analysis, View, Help) as rows
// rebuilt every frame from the bars' inputs, then drawn through the kit's menu bar.
// Choosing a row closes its popup and pushes its command; the dialog rows also set the
// dialog's flag. The frame binds the shortcuts the rows show (and the keys the shortcut
// sheet lists for a row's command): a press chooses the row as a click would.
//
// [ui thread] show_menu_bar, choose_menu_row and run_menu_shortcuts; the row builders
// are pure.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/primitives/icon.h"
#include "state/editor/editor_state.h"
#include "state/editor/edits.h"
#include "ui/shortcut.h"
#include "views/shell/bar_inputs.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace grumbolt {

// Which dialog flag a row sets besides its command.
enum class MenuDialog : std::uint8_t { None, Export, Shortcuts, About };

struct MenuRow {
  bool separator = false;
  std::string text;
  std::optional<ui::KeyboardShortcut> shortcut;
  ostrel::Icon icon = ostrel::Icon::None;
  bool enabled = true;
  bool ticked = false;
  std::optional<EditorCommand> command;
  MenuDialog dialog = MenuDialog::None;
  std::vector<MenuRow> submenu;  // not empty: the row opens these rows and has no command
};

std::vector<MenuRow> file_menu(const BarInputs& in);
std::vector<MenuRow> edit_menu(const BarInputs& in);
std::vector<MenuRow> playback_menu(const BarInputs& in);
std::vector<MenuRow> analysis_menu(const BarInputs& in);
std::vector<MenuRow> view_menu(const BarInputs& in);
std::vector<MenuRow> help_menu(const BarInputs& in);

inline constexpr std::size_t kMenuCount = 6;
// The menu titles in bar order.
std::array<std::string, kMenuCount> menu_titles(Locale language);

// The editor's dialog flags the menus set directly.
struct DialogFlags {
  bool& export_open;
  bool& shortcuts_open;
  bool& about_open;
};

// What choosing an enabled row does: its dialog flag set, its command pushed.
void choose_menu_row(const MenuRow& row, DialogFlags flags, std::vector<EditorCommand>& commands);

// The six titles' width in the kit's menu-bar text style, as the bar lays them out.
float menu_titles_width(ui::Ui& ui, Locale language);

// The rows a key press can choose: every row of the six menus with a shortcut, then
// the rows of the shortcut sheet's keys that no menu row shows, with their row's
// enabled rule.
std::vector<MenuRow> shortcut_rows(const BarInputs& in);

// Chooses the row of each shortcut pressed in this frame, once per press; run after the
// page body and before the dialogs. An open dialog, an open popup or a focused text
// field keeps the keys, and a disabled row's key does nothing.
void run_menu_shortcuts(ui::Context& ctx, const BarInputs& in, DialogFlags flags,
                        std::vector<EditorCommand>& commands);

// The second digit of a typed fret counts while it comes this soon after the first.
inline constexpr double kFretEntrySeconds = 1.0;
inline constexpr std::uint8_t kHighestFret = 24;

// The fret a typed digit asks for: with `entry`'s first digit pressed at most
// kFretEntrySeconds before `now` for the same `selection`, the two-digit fret when it is
// at most kHighestFret (the entry is then done); otherwise the digit alone, which becomes
// the new entry.
std::uint8_t enter_fret_digit(std::optional<FretEntry>& entry, std::uint8_t digit, double now,
                              const EditorSelection& selection);

// The shortcut sheet's keys for the selected notes, with the same gate as the menu rows'
// keys, run after them: a digit sets the fret (two digits in quick succession a
// two-digit fret), Up / Down move the notes one string up / down the rows (the fret
// kept), Left / Right move them by `step_ms`, the grid step. Without a selection the
// keys do nothing.
void run_selection_keys(ui::Context& ctx, const BarInputs& in, DialogFlags flags, double step_ms,
                        const EditorSelection& selection, std::optional<FretEntry>& entry,
                        std::vector<EditorCommand>& commands);

// The menu bar at the ui's cursor.
void show_menu_bar(ui::Ui& ui, const BarInputs& in, DialogFlags flags,
                   std::vector<EditorCommand>& commands);

}  // namespace grumbolt
