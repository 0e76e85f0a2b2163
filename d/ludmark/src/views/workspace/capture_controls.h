#pragma once
// Small controls of the transport group, the stage's tool row and the scale popover:
// the plug-in's capture and transcribe buttons, the time readout, the level meters,
// the note-edit and reference-guide menus, the pan thumb, the dynamics legend, two
// frame hosts and the scale's pitch-class flags. They read the frame's snapshot and
// view state and report actions as EditorCommands.
//
// [ui thread] the views; capture texts, meter and thumb geometry and the flags are pure.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "base/language.h"
#include "ostrel/pitch/canvas/canvas_view.h"
#include "ostrel/primitives/icon.h"
#include "ostrel/theme/theme.h"
#include "state/editor_command.h"
#include "state/editor_snapshot.h"
#include "state/view_state.h"
#include "ui/geometry.h"
#include "ui/response.h"

namespace ludmark {
struct Project;
}
namespace ui {
class Ui;
}

namespace ludmark::editor {

// The capture buttons' texts in `language` (English or Simplified Chinese).
struct CaptureTexts {
  std::string transcribe;
  std::string stop;     // "Stop 12.3s"
  std::string capture;  // the wide toolbar's label
  std::string capture_tip;
};
CaptureTexts capture_texts(base::Language language, const EditorSnapshot& snapshot, bool narrowest);
// Busy kind 6 and nothing pending.
bool capture_ready(const EditorSnapshot& snapshot);

// Transcribe, then stop (while capturing) or capture: a glyph button in the narrow
// toolbar, a labelled button otherwise.
void capture_controls(ui::Ui& ui, const EditorSnapshot& snapshot, base::Language language,
                      bool narrow, bool narrowest, PendingCommands& commands);

// The rounded box with the current time (and, unless narrow, "/" and the total).
ui::Response time_readout(ui::Ui& ui, const ostrel::Theme& theme, double current, double total,
                          bool narrow, bool playing, float height);

// One meter bar: its fill length over `track_length` and its colour.
struct MeterFill {
  float length = 0.0f;  // 0: nothing drawn
  ui::Color32 colour;
};
MeterFill meter_fill(const ostrel::Theme& theme, float level, float track_length, bool capturing);
// A 58-point box with the left level above the middle and the right below it.
ui::Response level_meters(ui::Ui& ui, const ostrel::Theme& theme, float left, float right,
                          bool capturing, float height);

// The six rows of the note-edit menu (texts in the view's language, icon, command,
// enabled), in order.
struct NoteEditRow {
  std::string text;
  ostrel::Icon icon = ostrel::Icon::None;
  EditorCommand command;
  bool enabled = false;
};
std::array<NoteEditRow, 6> note_edit_rows(const EditorSnapshot& snapshot,
                                          const WorkspaceViewState& view);
// The menu button "pitch-stage-note-edits" with those rows; a chosen row pushes its
// command and closes the menu.
void note_edits_menu(ui::Ui& ui, const EditorSnapshot& snapshot, const WorkspaceViewState& view,
                     PendingCommands& commands);

// The button (a glyph button when compact) that opens "pitch-ref-guide-menu": the hint,
// open MIDI or vocal guide, align, show overlay (flips the view's flag), clear.
void reference_guide_menu(ui::Ui& ui, bool guide_loaded, bool compact, WorkspaceViewState& view,
                          PendingCommands& commands);

// The thumb of the pan box at `left` for a time view over `total` seconds.
struct PanThumb {
  float width = 52.0f;
  float x = 0.0f;       // the thumb's left edge
  bool active = false;  // zoomed in past 1.02 with room to scroll
};
PanThumb pan_thumb_geometry(float left, double total, const ostrel::pitch::TimeView& view);
// The 52 x 16 box "pitch-toolbar-pan-thumb"; a click or drag moves the view's start.
ui::Response pan_thumb(ui::Ui& ui, double total, ostrel::pitch::TimeView& view);

// The 84 x 18 legend: "pp", four swatches of the canvas's loudness ramp, "ff".
ui::Response dynamics_legend(ui::Ui& ui, ui::Color32 text, bool dark);

// The frames that host the stage tool row's view actions and the stage header row.
ui::Response view_actions_frame(ui::Ui& ui, const std::function<void(ui::Ui&)>& contents);
ui::Response stage_header_frame(ui::Ui& ui, const std::function<void(ui::Ui&)>& contents);

// Twelve membership flags (C..B) and the tonic: all set and tonic 0 without a scale.
struct ScalePitchFlags {
  std::array<bool, 12> flags{};
  std::uint8_t tonic = 0;
};
ScalePitchFlags scale_pitch_flags(const Project* project);

}  // namespace ludmark::editor
