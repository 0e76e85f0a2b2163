#pragma once
// The editor's keyboard shortcuts: one dispatcher, run once per frame after the views
// are drawn, that turns the frame's key presses into the same commands the menus send;
// the keys of a focused popover slider; and the rows of the shortcuts sheet at the end
// of the About dialog. Key presses are read, not consumed (the dispatcher runs last),
// except by the popover slider, which keeps its keys from the toolkit's focus moves.
//
// [ui thread]

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/language.h"
#include "state/editor/app_command.h"
#include "state/editor/painter.h"
#include "tamblin/loop_region.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace tamblin::editor {

// What the dispatcher reads of the frame besides its keys.
struct ShortcutConditions {
  bool insert_slot_active = false;  // a companion slot's window is open (never in the plug-in)
  bool job_idle = true;
  bool song_loaded = false;
  bool stems_ready = false;  // all six stems available
  bool hosted = true;
  double speed = 1.0;
  std::optional<LoopRegion> loop;
};
ShortcutConditions shortcut_conditions(const WorkspaceModel& model);

// Whether the main view runs the dispatcher this frame: not while a text field holds
// the keyboard (`text_input_focused`, which the view knows of its own fields), a modal
// view (settings, about) is open, or any popup (a menu or popover) is open.
bool shortcuts_active(ui::Context& ctx, const WorkspaceState& workspace, bool text_input_focused);

// Command shortcuts first (fresh presses, the first that fires ends the dispatch), then,
// when none fired, the plain keys of a loaded song (repeats included, each press
// appends). Ctrl+, also sets `settings_open` at once.
void dispatch_editor_shortcuts(ui::Context& ctx, const ShortcutConditions& conditions,
                               CommandList& commands, WorkspaceState& workspace);

// The speed after one "-" / "=" step: clamped to 0.25..2.0, then rounded to two
// decimals (half away from zero).
double stepped_speed(double speed, double delta) noexcept;

// A focused popover slider's keys: (handled, delta). Steps of 0.01 (0.002 with Shift),
// page keys 0.05, Home -10 and End +10 (the slider's minimum and maximum); nothing
// while Alt or Ctrl is held. The key taken is consumed.
std::pair<bool, double> popover_slider_keys(ui::Context& ctx);

// One row of the shortcuts sheet.
struct ShortcutRow {
  std::string keys;
  std::string description;
};
// The eight rows; the plug-in's file row names only open, save and settings.
std::vector<ShortcutRow> shortcut_sheet_rows(base::Language language, bool plugin);
// The sheet inside the About dialog: a 12-point gap, the "Keyboard Shortcuts" heading
// and a two-column grid ("tmb-shortcuts-grid") of key caps and descriptions.
void show_shortcuts_sheet(ui::Ui& ui, base::Language language, bool plugin);

}  // namespace tamblin::editor
