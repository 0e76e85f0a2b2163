#pragma once
// Finding the note or warp marker under the pointer, and the time drag of one note
// (a move, or a stretch at either edge) with its joined neighbours: begin, the
// per-frame constraints and snapping, where unedited times show while it runs, and the
// edge marks painted for it.
//
// Neighbours within 8 ms of a note's edge are joined and follow the edge. A note or a
// joined neighbour keeps max(¼ length, 4 ms) to max(4 x length, that) of its length at
// the press; snapping catches within 8 points.
//
// [ui thread] for the painters; the rest is pure.

#include <optional>
#include <span>

#include "ostrel/pitch/canvas/canvas_view.h"
#include "ui/painter.h"

namespace ostrel::pitch {

// The note under (x, y): the last note whose displayed rectangle contains the point,
// selected notes first with 4 / 6 points of tolerance, then all with 3 / 5.
std::optional<NoteId> note_at_point(float x, float y, std::span<const CanvasNote> notes,
                                    const CanvasLayout& layout, const NoteSelection& selection,
                                    const std::optional<DragPreview>& preview,
                                    const ScaleMask& scale);

// The first warp marker within 8 points of x on the marker row (10 points either side).
std::optional<CanvasWarpMarker> warp_marker_at(float x, float y, float marker_row_y,
                                               std::span<const CanvasWarpMarker> markers,
                                               const CanvasLayout& layout);

// The neighbours a drag of `note` joins (within 8 ms), if any.
std::optional<DragPreview::Neighbour> joined_left(std::span<const CanvasNote> notes,
                                                  const CanvasNote& note);
std::optional<DragPreview::Neighbour> joined_right(std::span<const CanvasNote> notes,
                                                   const CanvasNote& note);

// A time drag of the warp tool: an edge drag within clamp(¼ width, 7, 18) points of an
// edge of `rect`, else a move.
DragPreview::Time begin_retime(std::span<const CanvasNote> notes, const CanvasNote& note,
                               ui::Rect rect, float x, float y, bool ripple);
// An edge drag of the select tool: no joined neighbours; it may still turn into a pitch
// drag until it is known to be horizontal.
DragPreview::Time begin_edge(std::span<const CanvasNote> notes, const CanvasNote& note,
                             bool left_edge, float x, float y, std::vector<NotePitch> group,
                             bool ripple);
// Computes the new times for the pointer at (x, y) and pushes a live Retime.
void update_time(DragPreview::Time& drag, float x, float y, const CanvasLayout& layout,
                 double take_length, bool snap_off, bool ripple, CanvasEvents& events);

// Where time t of the unedited material shows while the drag runs (t itself for any
// other preview).
double map_time_through_drag(double t, const std::optional<DragPreview>& preview);

// The edge lines and snap guides of a time drag of this note.
void paint_time_drag_marks(const ui::Painter& painter, const CanvasLayout& layout, ui::Rect rect,
                           NoteId note, const std::optional<DragPreview>& preview, bool dark);
// Hover feedback before a drag: which edge a press would take, and whether it joins
// or ripples.
void paint_edge_hover_marks(const ui::Painter& painter, std::span<const CanvasNote> notes,
                            std::uint8_t tool, bool busy, bool ripple_modifier,
                            std::optional<ui::Vec2> pointer, std::optional<NoteId> hovered,
                            std::optional<ui::Rect> hovered_rect, bool dark);

}  // namespace ostrel::pitch
