#pragma once
// The bar at the top of the workspace page: the preview transport (play, stop, go to
// start), the playhead readout (bar, tempo, meter, time) and the toolbar (export,
// follow, piano roll, redo, undo, quantize, grid, the preview's sound when wide,
// then capture and transcribe, or the capture's stop button while one runs). Every
// control reads the frame and the editor state afresh and answers by one action or one
// flag change.
//
// [ui thread] the views; the width classes and the readout texts are pure.

#include <string>

#include "state/editor_state.h"
#include "state/workspace_action.h"

namespace ui {
class Ui;
}

namespace dovrel {

// Width classes of the bar: narrow below 1160 points, compact below 820.
struct BarWidth {
  bool narrow = false;
  bool compact = false;
};
BarWidth bar_width(float width);

// What the readout shows at the playhead; empty texts are not drawn.
struct PlayheadReadout {
  std::string bar;    // "Bar 03"
  std::string tempo;  // "120 BPM · 4/4", or without the meter when narrow
  std::string time;   // "00:01.5 / 00:16.0", or the playhead alone when narrow
};
PlayheadReadout playhead_readout(const WorkspaceFrameInput& frame, const ostrel::Catalog& catalog,
                                 BarWidth width);

// The grid choices "1/8", "1/16", "1/32", "1/16T" and the position of a project's grid
// among them (1, "1/16", for any other value).
std::size_t grid_choice_index(Grid grid);

// The whole bar across the ui's width.
void show_transport_bar(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                        ActionList& actions);

}  // namespace dovrel
