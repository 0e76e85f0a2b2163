#pragma once
// The editor's title bar: the product icon (a click opens the about dialog), the
// product name, the project title with its modified mark, the menu bar, and on the
// workspace page the window's chrome (drag, double-click maximize, window controls).
// The capture page sits inside the host's window: no chrome there, only the controls'
// empty room.
//
// [ui thread] show_title_bar, show_window_title; the title text is pure.

#include <string>

#include "ostrel/shell/window_controls.h"
#include "state/editor_state.h"
#include "state/workspace_action.h"

namespace ui {
class Ui;
}

namespace dovrel {

// The longest title shown whole; a longer one is cut with "…" and gets a tooltip.
inline constexpr float kTitleTextWidth = 134;

// "· " and the project title, then " •" for a modified project on the workspace page.
std::string window_title_text(const WorkspaceFrameInput& frame);

// What the editor knows of its window: the owner's move callback (none: the toolkit's
// window drag), whether it is maximized and active.
struct TitleBarWindow {
  ostrel::WindowHost* host = nullptr;
  bool maximized = false;
  bool active = true;
};

// The icon, the name and the title text in `ui`; sets `icon_clicked` on a primary click
// of the icon.
void show_window_title(ui::Ui& ui, const WorkspaceFrameInput& frame, bool& icon_clicked);

// The whole bar at the top of the window, before the page. A click on the icon opens
// the about dialog; on the workspace page a window control's use queues OpenDocument
// with the title bar's source.
void show_title_bar(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                    ActionList& commands, const TitleBarWindow& window = {});

}  // namespace dovrel
