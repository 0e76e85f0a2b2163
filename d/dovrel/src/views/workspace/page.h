#pragma once
// The page's panes in the kit's split panes. The workspace page: the waveform over the
// score, the score over the piano roll with the mixer at its right, every size
// remembered in the editor state. The capture page: the score alone, or over the roll
// while the roll is shown and the page is high enough.
//
// [ui thread] the show_ functions; the sizes are pure.

#include <functional>

#include "state/editor_state.h"
#include "state/workspace_action.h"
#include "ui/geometry.h"

namespace ui {
class Ui;
}

namespace dovrel {

// One vertical score split for an available height: the usable height H (the page
// floored at 338 or 240 points, less the 8-point handle), the default and the two
// minimums.
struct ScoreSplitSpec {
  float usable = 0, default_size = 0, min_primary = 0, min_secondary = 0;
};
ScoreSplitSpec score_split_spec(float available_height, bool workspace);
// The size asked of the split for a stored fraction: within the minimums; not a number
// (the split's default) while the fraction is unset. An empty range is a broken invariant.
float requested_score_size(const ScoreSplitSpec& spec, float fraction);
float stored_score_fraction(const ScoreSplitSpec& spec, float size);
float stored_wave_height(float size);

inline constexpr float kCaptureRollMinHeight = 240;

// What the panes of a split share: the editor state and the action list, taken by one
// pane body at a time. A second take while held is a broken invariant.
struct PageCell {
  EditorState* state = nullptr;
  ActionList* commands = nullptr;
  bool held = false;
};
using PaneBody = std::function<void(ui::Ui&, const WorkspaceFrameInput&, EditorState&, ActionList&)>;

// Draws `body` in a child region claiming all of `rect`, clipped to it within the
// parent's clip (a coordinate that is not a number takes the parent clip's).
void show_page_pane(ui::Ui& ui, ui::Rect rect, PageCell& cell, const WorkspaceFrameInput& frame,
                    const PaneBody& body);

void show_mixer_pane(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                     ActionList& commands);
void show_mixer_split(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                      ActionList& commands);
void show_score_split(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                      ActionList& commands);
// The page's split tree by page mode, in the ui's available rectangle.
void show_page_layout(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                      ActionList& commands);

}  // namespace dovrel
