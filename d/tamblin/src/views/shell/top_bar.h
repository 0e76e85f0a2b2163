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
}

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
// draws the views' status strip into the room right of the title.
void show_top_bar(ui::Ui& ui, const TopBarView& view, editor::WorkspaceState& workspace,
                  editor::CommandList& commands,
                  const std::function<void(ui::Ui&)>& status_strip);

}  // namespace tamblin::views
