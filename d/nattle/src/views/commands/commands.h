#pragma once
// The twenty editor commands over the one shortcut table: what each does, when it is
// enabled or checked, its menu row, its shortcut text, the frame's keyboard handling
// with its gate, and the Help menu and shortcuts-dialog lists. [ui thread]

#include <string>
#include <utility>
#include <vector>

#include "nattle/views/shortcuts.h"
#include "ostrel/primitives/icon.h"
#include "views/commands/command_frame.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace nattle::views {

// The first table row of a command; none in host-input mode for a blocked command.
const ShortcutEntry* find_command(EditorCommand command, bool host_input);

// Appends the command's action, or sets its flag (Settings).
void run_command(EditorCommand command, const CommandFrame& frame, UiFlags& flags,
                 ActionList& actions);
bool command_enabled(const ShortcutEntry& entry, const CommandFrame& frame);
bool command_checked(EditorCommand command, const CommandFrame& frame);
// A command's own label in `language` (Settings, Undo and Redo are kit words).
std::string command_text(EditorCommand command, ostrel::Language language);
// The label and icon as the row shows them this frame (Dod Ederez and Play vary).
std::string command_label(EditorCommand command, const CommandFrame& frame, const UiFlags& flags);
ostrel::Icon command_icon(EditorCommand command, const CommandFrame& frame);

// The shortcut as menus and the shortcuts dialog write it.
std::string shortcut_text(const ShortcutEntry& entry, ostrel::Language language);

// A command's row inside an open menu; activating it closes the menu and runs it.
void draw_command_row(EditorCommand command, ui::Ui& ui, const CommandFrame& frame, UiFlags& flags,
                      ActionList& actions);

// The editor's one keyboard handler, once per frame after the dialogs and overlays:
// - nothing while a dialog, sheet, question, load title or toolkit popup is open;
// - while Dod Ederez runs (its panel open, its analysis or a preview), a plain Escape
//   appends LeaveMixAssist and no shortcut runs in that frame;
// - a focused text field keeps Escape and the rows without the command modifier;
// - Space on a focused button presses the button instead of Play or pause;
// - then the table, with exact modifiers and the host-input rows left to the host.
// `commands` run the rows; without a `run` the rows are left in the input.
void handle_shortcuts(ui::Context& ctx, const CommandFrame& frame, UiFlags& flags,
                      ActionList& actions, const ShortcutCommands& commands);
// The same over this command layer: command_enabled and run_command.
void handle_shortcuts(ui::Context& ctx, const CommandFrame& frame, UiFlags& flags,
                      ActionList& actions);

// The Help menu: Keyboard shortcuts and About.
void draw_help_menu_rows(ui::Ui& ui, bool& about_open, bool& shortcuts_open,
                         ostrel::Language language);

// (shortcut text, label) of each row of `group` that exists in this mode.
std::vector<std::pair<std::string, std::string>> shortcut_group_entries(ShortcutGroup group,
                                                                        const CommandFrame& frame);

}  // namespace nattle::views
