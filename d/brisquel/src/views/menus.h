#pragma once
// The melody editor's menu bar in its title bar: File, Edit, Transport and Settings.
// Each menu is first a list of entries (text, icon, shortcut shown as text, enabled
// and ticked rules, what it does), then drawn through the kit's menu bar and rows, so
// the rules read without drawing. Command rows append their action; tick rows flip a
// view setting of the editor state at once; nothing else is kept.
//
// [ui thread] EditorMenuBar::show; the entry builders are pure.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/language.h"
#include "ostrel/primitives/icon.h"
#include "state/editor/editor_action.h"
#include "state/editor/editor_state.h"
#include "ui/shortcut.h"

namespace ui {
class Ui;
}

namespace brisquel::views {

// The per-frame flags of the menus' enabling rules.
struct MenuFlags {
  bool busy = false;
  bool score_open = false;
  bool undo_enabled = false;
  bool redo_enabled = false;
  bool roll_editable = false;
  bool notes_available = false;
  bool selection_available = false;
  bool export_ready = false;
  bool playable = false;
  bool chinese = false;
  bool playing = false;
  bool has_notes = false;
  bool captured_track = false;
  bool snap_on = false;
  double resize_step = 0.01;  // seconds: one snap step, 0.01 with snap Off
  base::Language language;
};
MenuFlags menu_flags(const editor::WorkspaceView& view, const editor::EditorState& state);

// Which setting a tick row flips.
enum class MenuSetting : std::uint8_t { None, FollowPlayhead, VelocityColors, SmoothBends, About };

struct EditorMenuEntry {
  bool separator = false;
  std::string text;
  ostrel::Icon icon = ostrel::Icon::None;
  std::optional<ui::KeyboardShortcut> shortcut;
  bool enabled = true;
  bool tick = false;
  bool ticked = false;
  std::optional<editor::EditorAction> action;
  MenuSetting setting = MenuSetting::None;
};

struct EditorMenuBar {
  static std::vector<EditorMenuEntry> file_entries(const MenuFlags& f);
  static std::vector<EditorMenuEntry> edit_entries(const MenuFlags& f);
  static std::vector<EditorMenuEntry> transport_entries(const MenuFlags& f);
  static std::vector<EditorMenuEntry> settings_entries(const MenuFlags& f,
                                                       const editor::EditorState& state);
  // The four titles in bar order.
  static std::vector<std::string> titles(base::Language language);

  // The bar, 26 points high and as wide as its titles plus 14.
  static void show(ui::Ui& ui, const editor::WorkspaceView& view, editor::EditorState& state,
                   std::vector<editor::EditorAction>& actions);
};

// What activating an entry does: its action appended, or its setting flipped.
void activate_entry(const EditorMenuEntry& entry, editor::EditorState& state,
                    std::vector<editor::EditorAction>& actions);

}  // namespace brisquel::views
