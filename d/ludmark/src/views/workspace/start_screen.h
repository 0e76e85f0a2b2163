#pragma once
// The start screen of the editor in file mode: the kit's startup dialog with the
// product's name, subtitle, version, three ways to begin, a demo and a close button.
// Each outcome hides the screen and appends the matching command, or only hides it.
//
// [ui thread]

#include "ostrel/dialogs/startup.h"
#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

inline constexpr std::string_view kProductVersion = "0.1.4";

// What the dialog's outcome does: "audio", "project" and "mic" hide the screen and
// ask to choose a vocal file, a project or to record; demo and close only hide it; a
// recent path asks to open it (a project when it ends in ".ludmark"). Unknown action
// ids and paths not in the recent list change nothing.
void apply_start_decision(const ostrel::StartupDecision& decision, const EditorSnapshot& snapshot,
                          WorkspaceViewState& view, PendingCommands& commands);

// Draws the screen while the view state's start-screen flag is set.
void start_screen(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                  PendingCommands& commands);

}  // namespace ludmark::editor
