#pragma once
// The pitch editor's editing surface: a piano-roll-like plane with time left to right
// and one row per semitone, drawn once per frame from a `CanvasInput` and the
// `CanvasView` the editor keeps. The canvas never edits the project: what the user's
// gestures ask for comes back as `CanvasEvent`s in the response.
//
//   CanvasResponse r = PitchCanvas::show(input, ui, view);
//   for (CanvasEvent& e : r.events) …
//
// [ui thread]

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ui/id.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel::pitch {

// The texts the canvas draws; English until the editor puts in its catalog's.
struct CanvasTexts {
  std::string ruler_caption = "PITCH";
  std::string empty_hint = "Drop a vocal take or load the studio demo to inspect pitch";
  // The note context menu's rows, in menu order.
  std::string snap_selected = "Snap to Scale";
  std::string reset_selected = "Reset Pitch Edit";
  std::string split_mid = "Split Note Here";
  std::string glue_selected = "Merge with Next Note";
  std::string octave_up = "Shift +1 Octave";
  std::string octave_down = "Shift \u22121 Octave";
  std::string copy_notes = "Copy Note Settings";
  std::string paste_notes = "Paste Note Settings";
  std::string delete_notes = "Delete Note";
  std::string reanalyze = "Reanalyze Region";
  // The lane names in property order.
  std::array<std::string, 5> lane_names = {"Gain", "Formant", "Vibrato", "Drift", "Fine"};
};

struct CanvasInput {
  ui::Id base_id;                            // every canvas id derives from it
  std::vector<CanvasNote> notes;             // in start order
  std::vector<PitchFrame> frames;            // the detected contour
  std::vector<PitchFrame> corrected_frames;  // the corrected curve
  std::vector<GuideTrack> guides;
  std::vector<VoiceNote> voices;  // notes of up to three further voices
  std::vector<CanvasWarpMarker> warp_markers;
  const SpectrumGrid* spectrum = nullptr;  // the editor's, drawn behind the rows when set
  std::optional<TimeRange> range;          // the time range the ruler shows and edits
  NoteSelection selection;
  ScaleMask scale = ScaleMask::chromatic();
  double total = 0.0;     // seconds, the take length
  double playhead = 0.0;  // seconds, at least 0
  float min_height = 0.0f;
  std::uint8_t snap_override = 2;      // 0 or 1 replace the view's snap default; 2 keeps it
  std::uint8_t property_override = 5;  // a kind replaces the view's property kind; 5 keeps it
  bool editable = true;
  bool paste_available = false;
  CanvasTexts texts;
};

struct CanvasResponse {
  std::optional<NoteId> hovered;
  CanvasEvents events;
  std::optional<float> pointer_pitch;  // over the note area only
  double visible_start = 0.0;
  double visible_end = 0.0;
  float key_column_width = 64.0f;
  // The interaction of the note area (context menus attach to it).
  ui::Response content;
  // Points the pan drag of this frame moved the pointer vertically.
  float vertical_pan = 0.0f;
};

class PitchCanvas {
 public:
  // Draws the whole canvas into `ui` and updates `view`.
  static CanvasResponse show(const CanvasInput& input, ui::Ui& ui, CanvasView& view);
};

}  // namespace ostrel::pitch
