#pragma once
// The strip under the pitch canvas that shows one note property as a bar per note on
// the canvas's time axis, sets it by clicking or dragging vertically within a note's
// span, and chooses the property with tabs at its left. It never edits the project: it
// returns LaneEvents. Its only state between frames is the live drag, in the toolkit's
// per-id memory.
//
// [ui thread]

#include <array>
#include <string>
#include <vector>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ui/id.h"

namespace ui {
class Ui;
}

namespace ostrel::pitch {

// The live lane drag, stored under base_id + "active-lane-drag".
struct LaneDrag {
  std::vector<NoteValue> start_values;
  NoteId anchor = 0;
  float anchor_start = 0.0f;
  float delta = 0.0f;
  PropertyKind kind = PropertyKind::Gain;
};

struct ExpressionLane {
  double visible_start = 0.0;  // seconds
  double visible_span = 1.0;
  std::array<std::string, 5> labels = {"Gain", "Formant", "Vibrato", "Drift", "Fine"};
  std::vector<CanvasNote> notes;
  double playhead = 0.0;
  ui::Id base_id = ui::Id::from("ludmark-expression-lane");
  NoteSelection selection;
  float key_width = 64.0f;
  PropertyKind kind = PropertyKind::Gain;
  bool editable = true;

  // The lane with the playhead at max(seconds, 0); NaN is stored as 0.
  ExpressionLane with_playhead(double seconds) const;
  std::vector<LaneEvent> show(ui::Ui& ui) const;
};

}  // namespace ostrel::pitch
