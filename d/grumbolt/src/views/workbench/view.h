#pragma once
// The root of the bass editor's window: the title bar with its menus on top, the status
// bar at the bottom and, between them, the workbench: deck bar, job progress strip,
// error banner, then the timeline area alone or above the piano roll in a draggable
// split. The dialogs are drawn last, over everything. Views push commands; only the
// split's share is written directly, into the editor state.
//
// [ui thread]

#include <vector>

#include "state/editor/edits.h"
#include "ui/ui.h"
#include "views/dock/pianoroll.h"
#include "views/shell/bar_inputs.h"
#include "views/timeline/interact.h"

namespace ostrel {
struct Theme;
}

namespace grumbolt {

inline constexpr float kMinSplitHeight = 250.0f;  // below this the piano roll is not shown
inline constexpr float kSplitHandle = 8.0f;
inline constexpr float kMinRollSplit = 0.35f;
inline constexpr float kMaxRollSplit = 0.72f;

// The heights of the split for the height h left for the main area, in points.
struct RollSplit {
  float m = 0.0f;         // shared between the panes, without the handle
  float lo = 0.0f;        // the timeline area's least height
  float lo2 = 0.0f;       // the piano roll's least height
  float hi = 0.0f;        // the timeline area's greatest height
  float timeline = 0.0f;  // the timeline area's height for the stored share
};
RollSplit roll_split_layout(float h, float stored_split);
// The share stored after the frame for the timeline height the pane ended with.
float stored_roll_split(float timeline_height, float m);

// Everything one frame of the editor root reads and the memory its views keep.
struct WorkbenchFrame {
  const EditorState::Frame& frame;
  const TimelineInput& timeline;
  const BarInputs& bars;
  EditSession& session;  // the selection and the dialog flags
  EditorState& state;    // the language, the piano-roll split
  TimelineInteraction& timeline_interaction;
  RollGesture& roll;
};

// Draws the whole window for one frame and returns the commands pushed, in push order.
std::vector<EditorCommand> show_editor_frame(ui::Ui& root, const WorkbenchFrame& f);
void show_workbench(ui::Ui& ui, const WorkbenchFrame& f, std::vector<EditorCommand>& commands,
                    const ostrel::Theme& theme);
// The area below the deck, progress and error lines: the timeline area above the piano
// roll when the roll is on and the height left is at least 250 points, else the
// timeline area alone.
void show_main_area(ui::Ui& ui, const WorkbenchFrame& f, std::vector<EditorCommand>& commands,
                    const ostrel::Theme& theme);
// The note inspector strip, a divider line and the timeline canvas.
void show_timeline_area(ui::Ui& ui, const WorkbenchFrame& f, std::vector<EditorCommand>& commands,
                        const ostrel::Theme& theme);

}  // namespace grumbolt
