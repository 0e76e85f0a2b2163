#pragma once
// The painters inside the piano roll's pitch viewport: pitch rows and the time grid behind
// the notes, the notes in their selected, dragged, playing and velocity states (with the
// dense overview beneath them), the gestures' marquee, guides and drawn note, the
// playhead, and the piano keys of the gutter. They only read.
//
// [ui thread]

#include <cstdint>
#include <optional>
#include <string>

#include "ostrel/studio/piano_roll/gestures.h"
#include "ostrel/studio/piano_roll/model.h"
#include "ostrel/studio/piano_roll/overview.h"
#include "ui/painter.h"

namespace ostrel {
struct Theme;
}

namespace ostrel::studio {

// "C4" for 60, "C♯4" for 61, "A0" for 21.
std::string note_name(std::uint8_t pitch);

// Rows (black-key fills, the hovered row, row and octave lines), snap, beat and bar lines
// or the time grid's ticks, and the gesture's guide line.
void paint_grid_background(const ui::Painter& painter, const Theme& theme,
                           const RollGeometry& geometry, std::optional<std::uint8_t> hover_pitch,
                           const PianoRollState& state, bool guide, double guide_time);

// What paint_notes reads of the PianoRoll.
struct NotesFrame {
  NoteSource notes;
  NoteSelection selection;
  double playhead = 0.0;
  bool editable = true;
  bool bend_steps = false;
  bool velocity_colors = false;
};

// Every note of the clip region with the gesture previews, then the grip guide, the
// marquee, the note being drawn and the playhead.
void paint_notes(const NotesFrame& frame, const ui::Painter& painter, const Theme& theme,
                 const RollGeometry& geometry, const std::optional<DensePlan>& plan,
                 const GestureOutcome& outcome);

// One note: halo, fill, outline, start tick, bend, resize grips and label.
void paint_note(const ui::Painter& painter, const Theme& theme, const RollGeometry& geometry,
                const NoteDraw& note);

// The key gutter (geometry.keys_rect): keys pressed by the hover pitch and by playback,
// C labels on rows of at least 9 points.
void paint_keys(const ui::Painter& painter, const Theme& theme, const RollGeometry& geometry,
                std::optional<std::uint8_t> hover_pitch, const NoteSource& notes, double playhead);

}  // namespace ostrel::studio
