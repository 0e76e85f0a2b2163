#pragma once
// The editor's workspace: under the title row, the display strip, then the timeline
// pane (toolbar and timeline) over the console, both splits resizable and kept as
// fractions so a resized window keeps its proportions; files dropped on the window
// open as audio or as a project. The geometry is worked out by pure functions, so the
// rules can be tested without drawing.
//
// [ui thread] The layout functions are pure and run anywhere.

#include <array>
#include <optional>
#include <span>
#include <string>

#include "state/editor/app_command.h"
#include "state/editor/painter.h"
#include "tamblin/harmony_guide.h"
#include "ui/geometry.h"

namespace ui {
class Ui;
}

namespace tamblin::views {

// Points.
inline constexpr float kSplitHandle = 8.0f;
inline constexpr float kCompactWindowBelow = 670.0f;
inline constexpr float kPluginConsoleMin = 144.0f;
inline constexpr float kStandaloneConsoleMin = 174.0f;

// The display strip's rectangles for a strip allocated at `strip`.
struct DisplayStripLayout {
  ui::Rect inner;
  float gap = 0.0f;
  std::array<ui::Rect, 5> cells;        // chord, key, tempo, time, output
  std::array<float, 4> divider_x{};     // between neighbouring cells
};
// 64 points high under a 670-point available height, else 74.
float display_strip_height(float available_height) noexcept;
DisplayStripLayout display_strip_layout(ui::Rect strip, bool compact) noexcept;

// The smallest timeline pane: 204 with stem lanes over separated stems and chords,
// 174 without chords, 152 for the mix lane; 31 more while a job runs (its progress).
float timeline_min_height(bool stem_lanes_shown, bool chord_cells, bool job_running) noexcept;
float console_min_height(bool plugin) noexcept;

// What a file drop may do in this frame.
struct DropDecision {
  bool shortcuts = false;  // the keyboard shortcuts run
  bool accept = false;     // a dropped file opens
  bool overlay = false;    // the drop overlay is wanted (files hover over the window)
};
DropDecision drop_decision(bool ui_enabled, bool dialog_open, bool popup_open, bool job_running,
                           bool files_hovering) noexcept;

// OpenProjectPath for a project file ("wendra" or "json", any case), else OpenAudioPath.
editor::AppCommand drop_command(std::string path);

// The strip at the top of the body: chord, key, tempo, time and output cells; `chords`
// are this frame's chord cells (the current one marked).
void show_display_strip(ui::Ui& ui, const editor::WorkspaceModel& model,
                        std::span<const GuideItem> chords);

// The central region: display strip, then the timeline / console split
// ("tmb-timeline-console-split"); the splits' fractions are written back.
void show_workspace_body(ui::Ui& ui, const editor::WorkspaceModel& model,
                         editor::WorkspaceState& workspace, editor::CommandList& commands);

}  // namespace tamblin::views
