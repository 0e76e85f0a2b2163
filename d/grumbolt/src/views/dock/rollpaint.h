#pragma once
// Painting of the piano-roll dock in one pass per frame, from its layout, the frame's
// inputs, the selection and the gesture only: lanes, keys and pitch rows, the bar and
// beat grid, notes with their velocity stems, drag previews, the playhead and the lane
// labels, in that order.
//
// [ui thread]

#include <cstdint>
#include <optional>

#include "ostrel/theme/theme.h"
#include "ui/painter.h"
#include "views/dock/pianoroll.h"

namespace grumbolt {

// The tempo the grid assumes: the session's when set, finite and above 20 BPM, else 120.
float roll_grid_tempo(const std::optional<float>& tempo);
// The pitch the rows and keys highlight: while playing the last note sounding at the
// playhead, while stopped the selected note's when exactly one is selected.
std::optional<std::int32_t> active_roll_pitch(const RollFrame& frame);
// A note's fill: lightened 28 % toward white while it sounds, else the colour at 100 %
// (selected) or 88 %.
ui::Color32 roll_note_fill(ui::Color32 colour, bool sounding, bool selected);

void paint_piano_roll(const ui::Painter& painter, const RollLayout& layout, const RollFrame& frame,
                      const RollGesture& gesture, const ostrel::Theme& theme);

}  // namespace grumbolt
