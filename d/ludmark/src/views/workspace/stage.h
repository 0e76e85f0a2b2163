#pragma once
// The stage, the left pane of the workspace page: the waveform overview strip, the tool
// row (tool buttons, ripple, note edits, view toggles, follow, reference guide and the
// view actions), and the pitch canvas, split with the expression lanes below it while
// they are shown. What the canvas and the lanes report becomes EditorCommands, or, for
// the selection, the active lane and the current note, a direct change of the view
// state; the canvas scrolls and zooms the view state's time view in place.
//
// The canvas's gesture memory (drags, marquee, context-menu target, vertical scroll)
// lives in the toolkit's per-id memory under the canvas id; the time view and the
// pitch-row height are the view state's, copied into it around every use.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ostrel/pitch/canvas/pitch_canvas.h"
#include "ostrel/primitives/icon.h"
#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"

namespace ui {
class Context;
class Ui;
}  // namespace ui

namespace ludmark::editor {

inline constexpr float kLaneHeightMin = 132.0f;
inline constexpr float kLaneHeightMax = 200.0f;
inline constexpr float kCanvasMinHeight = 210.0f;

// The stage's duration: the analysis duration, at least 0.5 s; 8 s without analysis.
double stage_duration(const EditorSnapshot& snapshot);

// While playing with follow on: when the playhead leaves the window [S, S + 0.88 L],
// the view starts at min(max(D - L, 0), max(P - 0.18 L, 0)).
void follow_playhead(const EditorSnapshot& snapshot, WorkspaceViewState& view, double duration);

// The clip carries a reference guide (the project has the current clip and it has one).
bool guide_loaded(const EditorSnapshot& snapshot);

// Runs `use` on the canvas's view state: the remembered gesture memory with the view
// state's time view, pitch rows, tool and display toggles put in, and the time view and
// pitch rows it leaves copied back.
void with_canvas_view(ui::Context& ctx, WorkspaceViewState& view,
                      const std::function<void(ostrel::pitch::CanvasView&)>& use);

// Widths of the tool row for `available` points.
struct ToolRowLayout {
  float width = 0.0f;         // at least 240
  bool narrow = false;        // < 1040: glyph view toggles
  bool compact = false;       // < 1180: compact reference-guide menu
  bool glyph_ripple = false;  // < 960
  bool note_edits = false;    // >= 580
};
ToolRowLayout tool_row_layout(float available);

// Zoom steps. A pitch-zoom click or Shift +/- scales the row height by kPitchZoomStep
// or its inverse; the time zoom buttons scale the visible span by kTimeZoomButtonStep
// or its inverse; the plain +/- keys by kTimeZoomKeyIn and kTimeZoomKeyOut.
inline constexpr float kPitchZoomStep = 1.16f;
inline constexpr double kTimeZoomButtonStep = 1.4;
inline constexpr double kTimeZoomKeyIn = 1.35;
inline constexpr double kTimeZoomKeyOut = 0.7407407;  // 1 / 1.35 to seven places

// The tool buttons' order and texts: one row per tool with a button (Glue has none).
struct ToolButton {
  Tool tool;
  std::string_view key;   // catalog key of its name
  std::string_view keys;  // the keys that choose it
  ostrel::Icon icon;
};
std::span<const ToolButton> tool_buttons();
// "Main Pitch & Length (1 / F1)" in English.
std::string tool_tooltip(base::Language language, const ToolButton& button);

// The time-zoom label of the view actions: "1.4×" below 10, "12×" from 10 up.
std::string zoom_label(double zoom);

// Routes the canvas's events of one frame, in order: a replaced selection is written
// (and its first note becomes the current note), ruler times, loop ranges and auditions
// become their commands, every other event is appended unchanged as a canvas edit.
void route_canvas_events(const ostrel::pitch::CanvasEvents& events, WorkspaceViewState& view,
                         PendingCommands& commands);
// A chosen lane becomes the active lane; a lane edit a LaneEdit command.
void route_lane_events(std::span<const ostrel::pitch::LaneEvent> events, WorkspaceViewState& view,
                       PendingCommands& commands);

// The index ranges [first, last) of the commands that the canvas and the lanes added to
// the list in this pass, taken (a second take finds none). Those widgets carry their
// own events into a pass that is run again, so a frame that carries its commands into
// the next pass must leave these out.
std::vector<std::pair<std::size_t, std::size_t>> take_widget_commands(ui::Context& ctx);

// The lane height drawn for a stored one (132..200; not finite: 132).
float lane_split_height(float stored);

// The canvas's input for this frame (texts, records, ranges and the editable flag).
ostrel::pitch::CanvasInput canvas_input(const EditorSnapshot& snapshot,
                                        const WorkspaceViewState& view, bool dark);

void stage_tool_row(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                    PendingCommands& commands, double duration, bool guide,
                    std::span<const ostrel::pitch::CanvasNote> notes);
void pitch_canvas_view(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                       PendingCommands& commands);
void expression_lanes(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                      PendingCommands& commands);
void stage_body(ui::Ui& ui, const EditorSnapshot& snapshot, WorkspaceViewState& view,
                PendingCommands& commands);

}  // namespace ludmark::editor
