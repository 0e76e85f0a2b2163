#pragma once
// The right-hand pane of the workspace: the note inspector, a rule, and the harmony
// panel below it.
//
// [ui thread]

#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"
#include "ui/geometry.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

// The rule colour darkened to 80 %: every channel, alpha included, becomes
// min(255, max(0, channel x 0.8 + 0.5)) truncated.
ui::Color32 darkened_rule(ui::Color32 rule);

void inspector_pane(ui::Ui& ui, const EditorSnapshot& snapshot, EditorState& state,
                    PendingCommands& commands, ui::Color32 rule);

}  // namespace ludmark::editor
