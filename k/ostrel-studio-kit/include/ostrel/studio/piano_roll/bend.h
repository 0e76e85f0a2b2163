#pragma once
// The bend curve drawn over a note's bar: its pitch-bend points clipped to the visible part
// of the note, reduced to at most four points per physical pixel column, as one open line
// of straight segments or steps around the row's centre.
//
// [ui thread]

#include <span>

#include "ostrel/studio/piano_roll/model.h"
#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

// Paints the curve of `points` (times from `note_start`) over the note rectangle; true
// when a curve was drawn. A flat curve (every bend within 0.01 semitone of 0), a note out
// of the clip and a grid under 4 points tall draw nothing.
bool paint_bend_curve(const ui::Painter& painter, const RollGeometry& geometry, ui::Rect note,
                      std::span<const BendPoint> points, double note_start, bool steps,
                      ui::Color32 colour);

}  // namespace ostrel::studio
