#pragma once
// The workspace's top pane: the take's waveform on the piano roll's timeline (the two
// share one window: zooming or scrolling either moves both), a zoom overlay, the time
// ruler and a chord lane that seeks and opens the chord editor. While a job runs the
// waveform gives way to a card with the job's progress and a cancel button.
//
// [ui thread] show_waveform_view, take_wheel_zoom; the rest is pure.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "state/editor_state.h"
#include "state/workspace_action.h"
#include "ui/geometry.h"
#include "ui/input.h"

namespace ui {
class Ui;
}

namespace dovrel {

// A frame's wheel and pinch gestures read as timeline zoom and horizontal travel.
struct WheelZoom {
  double factor = 1;
  float delta = 0;  // points
};

// Walks `events` in order and removes the pinches and the moving wheel events it reads;
// the rest stay in order. Wheel deltas are converted to points first (lines × the line
// distance, pages × the reference height). Ctrl zooms by 1.18 per line (at most 12
// lines a frame), Shift scrolls by dx + dy, else the larger axis decides. Gestures that
// are not finite are left alone.
WheelZoom wheel_zoom_filter(std::vector<ui::Event>& events, float line_distance, ui::Rect reference);

// wheel_zoom_filter over this frame's input; nothing (1, 0) while a pointer button is
// held down.
WheelZoom take_wheel_zoom(ui::Ui& ui, float line_distance, ui::Rect reference);

// A job in phases 0..4 hides the waveform; writing a file (5) does not.
bool job_shows_card(const std::optional<JobStatus>& job);
std::string_view job_status_key(std::uint8_t phase);

// The zoom controls' zone: the lane's rightmost 112 × 26 points, 2 below its top (or
// centred in a lane under 40 points).
ui::Rect zoom_overlay_zone(ui::Rect lane);

// The lane's text without audio: the score's timeline, or where to drop a file.
std::string_view waveform_placeholder_key(const Project& project);

// Whole milliseconds: negative or not a number 0, past the range the largest value.
std::uint64_t saturating_ms(double seconds);

// The lane's height for a pane of `available` points: what the ruler, chord lane and two
// control rows leave, at least 32.
float waveform_lane_height(float available, float control_height);

void show_waveform_view(ui::Ui& ui, const WorkspaceFrameInput& frame, EditorState& state,
                        ActionList& commands);

}  // namespace dovrel
