#pragma once
// The standalone window's top bar: one 26-point row with the product title (a click
// opens the About dialog), the views' status strip filling the rest, and the kit's
// window buttons at the right when the window draws its own.
//
// [ui thread]

#include <functional>

#include "base/language.h"
#include "state/editor/app_command.h"
#include "state/editor/painter.h"

namespace ui {
class Ui;
class Context;
}  // namespace ui

namespace tamblin::views {

inline constexpr float kTopBarHeight = 26.0f;
inline constexpr float kTopBarTitleSize = 12.5f;

struct TopBarView {
  base::Language language;
  bool window_controls = false;  // the window shows the kit's own buttons
  bool maximized = false;
  bool window_active = true;
};

// Draws the bar at the top of `ui`. A click on the title sets the workspace's about
// flag and appends ShowAbout {true}; the close button appends Quit. `status_strip`
// draws the views' status strip into the room right of the title. With the window
// buttons (an undecorated window) the strip's room is the window's drag area too.
void show_top_bar(ui::Ui& ui, const TopBarView& view, editor::WorkspaceState& workspace,
                  editor::CommandList& commands,
                  const std::function<void(ui::Ui&)>& status_strip);

// The standalone window's bar as a top panel of the context, above the title row: the
// status strip shows the running job's step, else the last thing done, else the
// notice; the window buttons are the kit's own.
void show_window_top_bar(ui::Context& ctx, const editor::WorkspaceModel& model,
                         editor::WorkspaceState& workspace, editor::CommandList& commands);

}  // namespace tamblin::views
