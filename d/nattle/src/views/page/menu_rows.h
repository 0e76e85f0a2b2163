#pragma once
// The rows of the editor's File, Edit, Listen and View menus as values: which rows
// exist in this frame, which are enabled or checked and what each one does. The menu
// bar draws these lists; command rows take their label, shortcut and state from the
// command layer when they are drawn. [ui thread]

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/language.h"
#include "fx/mixbus/mix_chain.h"
#include "nattle/views/shortcuts.h"
#include "views/editor_records.h"

namespace nattle::views {

struct ViewModel;
struct EditorState;

// What the menus read of the frame.
struct MenuFacts {
  bool host_input = true;
  bool live_input = false;
  bool reference = false;     // a reference track is loaded
  bool busy = false;          // a background job runs
  bool preview = false;       // a Dod Ederez preview runs
  bool own_version = true;    // during a preview: the user's own mix is heard
  float blend = 0.0f;         // the program's A/B blend, 0 = A, 1 = B
  bool adjust_level = false;  // the loudness targets may be offered
  std::size_t recent = 0;     // entries of the recent-projects list
  bool library_hidden = false;
  bool loudness_hidden = false;
  fx::mixbus::ListenMode listen_mode = fx::mixbus::ListenMode::Normal;
};

MenuFacts menu_facts(const ViewModel& model, const EditorState& state);

enum class MenuRowKind : std::uint8_t {
  Command,  // a row of the command table
  Action,   // appends `action`
  Submenu,  // opens `submenu`
  Separator,
  ToggleLibrary,   // inverts UiFlags::library_hidden
  ToggleLoudness,  // inverts UiFlags::loudness_hidden
};

enum class Submenu : std::uint8_t { RecentProjects, AdjustLevel };

struct MenuRow {
  MenuRowKind kind = MenuRowKind::Separator;
  EditorCommand command = EditorCommand::OpenAudio;  // Command
  std::string_view label;                            // the catalog key (page_text)
  ostrel::Icon icon = ostrel::Icon::None;
  bool enabled = true;
  bool checked = false;
  EditorAction action;                        // Action
  Submenu submenu = Submenu::RecentProjects;  // Submenu
};

std::vector<MenuRow> file_menu_rows(const MenuFacts& facts);
std::vector<MenuRow> edit_menu_rows(const MenuFacts& facts);
std::vector<MenuRow> listen_menu_rows(const MenuFacts& facts);
std::vector<MenuRow> view_menu_rows(const MenuFacts& facts);

// The five titles' keys left to right: Presets in host-input mode, else File; then
// Edit, Listen, View and Help.
std::vector<std::string_view> menu_title_keys(bool host_input);

// The text of a page key in `language`: the kit's areas (menu titles, about, transport,
// search, window) from the kit's word catalog, every other key from the plug-in's.
std::string page_text(base::Language language, std::string_view key);

}  // namespace nattle::views
