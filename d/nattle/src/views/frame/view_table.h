#pragma once
// The one table through which the editor frame reaches every view inside it. The
// frame pass owns the order (menu bar, transport, status bar, body, dialogs) and the
// pane splits; each entry draws one view into the ui it is given and pushes the
// user's intentions onto the frame's action list. An empty entry draws nothing, so
// the frame runs before every view exists, and tests put recording entries in.
//
// [ui thread]

#include <functional>
#include <vector>

#include "nattle/views/shortcuts.h"
#include "views/editor_records.h"
#include "views/frame/view_model.h"

namespace ui {
class Ui;
}

namespace nattle::views {

struct EditorState;
struct ViewTable;

// What every view gets: the frame's snapshot, the state (views write only their own
// `UiFlags`, the preset name field and the toolkit memory; everything else goes
// through actions), the frame's action list in push order, and the table (so that the
// body can call the panes, which call the other views).
struct ViewFrame {
  const ViewModel& model;
  EditorState& state;
  std::vector<EditorAction>& actions;
  const ViewTable& views;

  void push(EditorAction action) { actions.push_back(std::move(action)); }
};

using ViewEntry = std::function<void(ui::Ui&, ViewFrame&)>;

struct ViewTable {
  // The menu bar across the top of the window.
  ViewEntry menu_bar;
  // "ntl.transport", 44 points high; drawn only outside host-input mode.
  ViewEntry transport_panel;
  // The central area under the status bar: the editor body with its library split.
  // It ends in show_meter_and_detail_panes (or show_panes_in_rect for the library's
  // second pane). Empty: the frame calls show_meter_and_detail_panes itself.
  ViewEntry body;
  // The preset library pane the body places beside the panes.
  ViewEntry library;
  // The meters pane of the "ntl.meters" split.
  ViewEntry meters;
  // The controls pane of the "ntl.detail" split (section plate and tabs).
  ViewEntry controls;
  // The detail bar's content in A/B scene mode (scene bar with the blend slider), in
  // the 38-point bar's rectangle.
  ViewEntry scene_bar;
  // The report view under the detail bar; true when it took the whole area (then no
  // plot is drawn). Empty: false.
  std::function<bool(ui::Ui&, ViewFrame&)> report;
  // The response plot below the detail bar; `enabled` false while a file job runs
  // outside A/B scene mode.
  std::function<void(ui::Ui&, ViewFrame&, bool enabled)> plot;
  // The editor dialogs drawn before the preset dialogs: welcome, failures, unsaved
  // changes, restore, settings, export, about.
  ViewEntry dialogs;
  // The notices dialog, then the keyboard shortcuts dialog.
  ViewEntry notices;
  ViewEntry shortcuts;
  // The command layer behind the keyboard shortcuts: whether a row's command may run
  // now (empty: always) and running it. Empty run_command: the keys do nothing.
  std::function<bool(const ShortcutEntry&, const ViewFrame&)> command_enabled;
  std::function<void(EditorCommand, ViewFrame&)> run_command;
};

// The table of the views that exist; the others are empty.
ViewTable editor_view_table();

}  // namespace nattle::views
