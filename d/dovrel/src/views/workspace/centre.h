#pragma once
// The editor's central page: the toolbar, then on the capture page the analysis's
// progress strip and the failed-job notice, on both pages the editor's error notice,
// then the page's panes.
//
// [ui thread]

#include <functional>

#include "state/editor_state.h"
#include "state/workspace_action.h"

namespace ui {
class Ui;
}

namespace dovrel {

// The toolbar drawn at the top of the centre; empty: none.
using CentreToolbar =
    std::function<void(ui::Ui&, const WorkspaceFrameInput&, EditorState&, ActionList&)>;

void show_workspace_centre(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                           ActionList& commands, const CentreToolbar& toolbar = {});

}  // namespace dovrel
