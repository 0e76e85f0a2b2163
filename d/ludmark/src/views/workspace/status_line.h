#pragma once
// The status line at the bottom of the workspace: at the left what the editor is doing
// (a job with its progress, the current note, or the scale and detected key), at the
// right the detector, sample rate, note count and time zoom.
//
// [ui thread] status_line; the texts are pure.

#include <string>

#include "state/editor_snapshot.h"
#include "state/view_state.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

struct StatusTexts {
  std::string left;
  std::string right;
};
StatusTexts status_texts(const EditorSnapshot& snapshot, const WorkspaceViewState& view);

// The kit's status bar "ludmark-status" with both texts; posts nothing.
void status_line(ui::Ui& ui, const EditorSnapshot& snapshot, const WorkspaceViewState& view);

}  // namespace ludmark::editor
