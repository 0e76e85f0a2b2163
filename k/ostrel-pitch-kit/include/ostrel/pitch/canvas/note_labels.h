#pragma once
// The small chips above the notes: the note name (with its cents where they matter),
// then its gain and formant shift where there is room or the note is selected. A chip
// that would overlap one already placed this frame is left out, except a selected
// note's name chip; selected notes are labelled first.
//
// [ui thread]

#include <optional>
#include <span>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ostrel/pitch/canvas/pitch_names.h"
#include "ostrel/theme/theme.h"
#include "ui/painter.h"

namespace ostrel::pitch {

void paint_note_labels(const ui::Painter& painter, const CanvasLayout& layout, const Theme& theme,
                       std::span<const CanvasNote> notes, const NoteSelection& selection,
                       const std::optional<DragPreview>& drag, const ScaleMask& scale);

}  // namespace ostrel::pitch
