#pragma once
// The editor's menu bar (File, Edit, Playback, View, Help) and its menus, rebuilt every
// frame a menu is open from the frame input and the editor state. A row either queues a
// `WorkspaceAction` (carried out after the frame) or changes an editor-state field at
// once (view toggles, appearance, language, dialog flags, the chord being edited), so a
// row drawn later in the same frame already sees the change. Choosing any row closes
// the whole menu chain.
//
// [ui thread] the show_ functions; the row builders are pure.

#include <optional>
#include <string_view>
#include <vector>

#include "ostrel/components/menu_item.h"
#include "ostrel/i18n/catalog.h"
#include "ostrel/menu/behavior_state.h"
#include "state/editor_state.h"
#include "state/workspace_action.h"

namespace ui {
class Ui;
}
namespace ostrel {
struct Theme;
}

namespace dovrel {

// What every menu of a frame reads, computed once by the bar.
struct MenuInputs {
  const WorkspaceFrameInput* frame = nullptr;
  ostrel::Language language;    // at the start of the frame: the Language submenu's check
  bool chinese = false;         // zh-CN or zh-Hant
  bool editing_allowed = true;  // the workspace page, or no capture analysis running
  bool has_notes = false;
};
MenuInputs menu_inputs(const WorkspaceFrameInput& frame, const EditorState& state);

// What a row changes at once in the editor state.
enum class MenuChoice : std::uint8_t {
  None,
  Settings,
  ChordAtPlayhead,
  ToggleChords,
  ToggleKeyboard,
  ToggleFollow,
  Appearance,  // value: 0 system, 1 light, 2 dark
  Language,    // value: the language's byte
  Shortcuts,
  About,
};

struct MenuRow {
  enum class Kind : std::uint8_t { Row, Separator, AppearanceMenu, LanguageMenu };
  Kind kind = Kind::Row;
  ostrel::MenuItem item;
  std::optional<WorkspaceAction> action;
  MenuChoice choice = MenuChoice::None;
  std::uint8_t value = 0;
};
using MenuRows = std::vector<MenuRow>;

// The capture page's first File row: fixed texts, Chinese for a Chinese interface.
std::string_view transcribe_row_text(bool has_notes, bool chinese);

MenuRows file_menu_rows(const MenuInputs& in, const ostrel::Catalog& catalog);
MenuRows edit_menu_rows(const MenuInputs& in, const ostrel::Catalog& catalog);
MenuRows playback_menu_rows(const MenuInputs& in, const ostrel::Catalog& catalog);
// Check marks as the state stands now; show_menu_rows refreshes them row by row.
MenuRows view_menu_rows(const EditorState& state, const ostrel::Catalog& catalog);
MenuRows appearance_menu_rows(const EditorState& state, const ostrel::Catalog& catalog);
MenuRows language_menu_rows(const MenuInputs& in);
MenuRows help_menu_rows(const ostrel::Catalog& catalog);

// The chord editor's target at the playhead: the tick (at most the end tick − 1 when the
// end tick is above 0) and the chord sounding there, or an empty text.
ChordEdit menu_chord_target(const Project& project, double playhead_seconds);

// Carries out a row's direct change.
void apply_menu_choice(MenuChoice choice, std::uint8_t value, const WorkspaceFrameInput& frame,
                       EditorState& state);

// Shows the row; true (and the whole menu chain closed) when it was activated.
bool menu_row_activated(ui::Ui& ui, const ostrel::MenuItem& row);
// A command row: the action is queued only when the row was activated.
void menu_command_row(ui::Ui& ui, std::string_view label, ostrel::Icon icon, bool enabled,
                      WorkspaceAction action, ActionList& commands);

// Draws `rows` in a popup; toggles and appearance rows show the state as it is when
// each is drawn.
void show_menu_rows(ui::Ui& ui, const MenuRows& rows, const MenuInputs& in, EditorState& state,
                    ActionList& commands);

// The five menus in the editor's title bar.
void show_menu_bar(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                   ActionList& commands);

}  // namespace dovrel
