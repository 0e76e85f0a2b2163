#pragma once
// The release of a gesture on the note area: the pending marquee, draw stroke or drag
// preview leaves the view and becomes final events.
//
// [ui thread] (the view); the list builders are pure.

#include <span>
#include <vector>

#include "ostrel/pitch/canvas/canvas_view.h"

namespace ostrel::pitch {

// Takes the first pending gesture (marquee, then draw stroke, then drag) out of the view
// and pushes its final events.
void commit_gesture(const CanvasLayout& layout, std::span<const CanvasNote> notes,
                    const NoteSelection& selection, const ScaleMask& scale, CanvasView& view,
                    CanvasEvents& events);

// start + delta limited to 24..96, snapped to the scale when asked (and limited again).
std::vector<NotePitch> final_pitches(std::span<const NotePitch> start, float delta, bool snap,
                                     const ScaleMask& scale);
// start + delta quantized for the kind.
std::vector<NoteValue> final_property_values(std::span<const NoteValue> start, float delta,
                                             PropertyKind kind);

}  // namespace ostrel::pitch
