#pragma once
// Every modal window of the editor, drawn after the workspace in this order: About,
// keyboard shortcuts, close-confirm, settings, export and the preset-name sheet. The
// menus and the brand mark ask for a dialog through the view state's requests, which
// the host takes into the open flags first, so a dialog asked for shows in the same
// frame. Each dialog clears its own flag and posts the user's decision.
//
// [ui thread]

#include <string>
#include <string_view>

#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/global_tuning.h"
#include "state/view_state.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

// The name with white space cut at both ends; empty means the name cannot be saved.
std::string_view trimmed_preset_name(std::string_view name);

// What the host reads besides the snapshot: the project's tuning (posted with a new
// preset) and the current track's render engine (for the settings sheet).
struct ModalInputs {
  GlobalTuning tuning;
  std::uint8_t render_engine = 0;
};

void about_and_shortcuts(ui::Ui& ui, WorkspaceViewState& view);
void preset_name_modal(ui::Ui& ui, WorkspaceViewState& view, const GlobalTuning& tuning,
                       PendingCommands& commands);
void modals_host(ui::Ui& ui, const EditorSnapshot& snapshot, const ModalInputs& inputs,
                 WorkspaceViewState& view, PendingCommands& commands);

}  // namespace ludmark::editor
