#pragma once
// The velocity lane under the note grid: one stem per visible note, as tall as its MIDI
// velocity, on the grid's time axis. Hover reads a value, a click selects and auditions,
// a drag changes the velocity of the note or of the whole selection it belongs to; the
// lane can collapse to its header. It appends RollEvents and never edits a note.
//
// [ui thread]

#include <vector>

#include "ostrel/studio/piano_roll/model.h"
#include "ui/id.h"

namespace ui {
class Ui;
}

namespace ostrel::studio {

struct VelocityLaneInput {
  NoteSelection selection;
  ui::Id widget_id;
  NoteSource notes;
  double playhead = 0.0;     // s
  double beat_origin = 0.0;  // s
  float gutter_width = 0.0f;  // points: the units cell under the key gutter
  float right_inset = 0.0f;   // points kept free right of the time strip
  bool editable = true;
  bool velocity_colors = false;
  bool velocity_collapsible = true;
};

// The y of a velocity in a value area from `top` to `bottom`: 0 and 1 on the bottom edge,
// 127 on the top.
float velocity_y(std::uint8_t velocity, float top, float bottom);

// Allocates the lane row (at least 120 points wide, `lane_height` tall), paints it and
// appends its events.
void show_velocity_lane(ui::Ui& ui, const VelocityLaneInput& in, PianoRollState& state,
                        const RollViewport& view, float lane_height,
                        std::vector<RollEvent>& events);

}  // namespace ostrel::studio
