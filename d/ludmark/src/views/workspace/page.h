#pragma once
// One whole editor frame: the keyboard shortcuts, the title bar with the menus, the
// status line, the central page (toolbar row, job progress and error rows, and the main
// split between the stage and the inspector pane), the file-drop layer, the floating
// toast, the start screen and the modal dialogs, in this order. Every piece appends
// what the user asked for to one pending-command list; nothing here changes the engine.
//
// [ui thread] Called by the editor application once per repaint.

#include <cstdint>
#include <optional>
#include <string>

#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"
#include "ui/geometry.h"
#include "ui/style.h"
#include "views/shell/menus.h"
#include "views/workspace/modals_host.h"

namespace ui {
class Ui;
}

namespace ludmark::editor {

// The job row as the editor application words it for the frame: the label (absent
// when no job runs) and the progress values handed to the progress strip.
struct JobLabel {
  std::optional<std::string> text;
  ProgressKind kind = ProgressKind::None;
  float fraction = 0.0f;
  float seconds = 0.0f;  // shown unless the kind is None
};

// What the frame reads besides the snapshot and the editor state.
struct WorkspaceFrameInputs {
  JobLabel job;
  // The current notice's accent (1 green, 2 amber, 3 red, else the theme accent); the
  // text is the editor state's notice.
  std::uint8_t notice_kind = 0;
  UndoAvailability history;
  ModalInputs modals;
};

// The whole frame into `ui` (the root of the frame); the commands the user asked for,
// in drawing order. When the toolkit runs the frame again (a discarded pass), that
// pass answers nothing and its commands come with the next pass's, so a caller may
// append every pass's answer or keep the last.
PendingCommands workspace_frame(ui::Ui& ui, const EditorSnapshot& snapshot, EditorState& state,
                                const WorkspaceFrameInputs& inputs);

// The central page below the status line: toolbar row, then (outside file mode) the job
// row and the error banner, each followed by `gap` points, then the main split.
void page_body(ui::Ui& ui, const EditorSnapshot& snapshot, EditorState& state,
               const WorkspaceFrameInputs& inputs, PendingCommands& commands, float gap);

// The main split's inspector width for a page `available` points wide: the stored
// width clamped to the minimum (292 in file mode, else 284) and then to the limit
// (0.48 of the page, within 284..620), so the minimum wins on a very narrow page. A
// stored width that is not finite reads as the minimum.
struct InspectorWidth {
  float limit = 0.0f;
  float minimum = 0.0f;
  float width = 0.0f;
};
InspectorWidth inspector_width(float available, float stored, bool file_mode);

// The inner margins of the inspector pane for an available width `a`.
ui::Margin inspector_margins(float a);

// The floating toast's frame for a window of `window` points: its width and where its
// bottom centre sits relative to the window's bottom centre.
struct ToastPlacement {
  float width = 0.0f;
  ui::Vec2 offset;
};
ToastPlacement toast_placement(ui::Vec2 window, float inspector_width, bool lanes_shown,
                               float lane_height);
// The accent of a notice kind (the theme's accent for kinds other than 1..3).
ui::Color32 notice_accent(std::uint8_t kind, ui::Color32 theme_accent);

}  // namespace ludmark::editor
