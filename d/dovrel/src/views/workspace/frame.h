#pragma once
// One editor frame of the transcription workspace: the title bar with the menus, the
// status bar, the central page in a frame of the theme's background, then the dialogs
// above everything. Every request the views make during the frame comes back as the
// frame's action list, in the order pushed: top bar, page, dialogs.
//
// [ui thread] Stateless between frames.

#include "state/editor_state.h"
#include "state/workspace_action.h"
#include "ui/style.h"

namespace ui {
class Ui;
}

namespace dovrel {

// The central page's inner margins in points: 8 left and right, 6 top and bottom.
inline constexpr ui::Margin kPageMargin = {8.0f, 8.0f, 6.0f, 6.0f};

ActionList draw_workspace(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state);

}  // namespace dovrel
