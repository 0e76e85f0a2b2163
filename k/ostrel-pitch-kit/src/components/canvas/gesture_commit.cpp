/*
 * Turns a finished canvas gesture into events. commit_gesture takes the first active gesture it
 * finds, in the order marquee, draw stroke, drag, clears it from the view and pushes the matching
 * event. Pitch and property drags get their values from final_pitches and final_property_values,
 * which apply the drag's delta to the values noted at its start.
 */
#include "ostrel/pitch/canvas/gesture_commit.h"

#include <cmath>

#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/numeric.h"

namespace ostrel::pitch {

std::vector<NotePitch> final_pitches(std::span<const NotePitch> start, float delta, bool snap,
                                     const ScaleMask& scale) {
  std::vector<NotePitch> out;
  out.reserve(start.size());
  for (const NotePitch& s : start) {
    float p = clamp_value(s.pitch + delta, 24.0f, 96.0f);
    // Snapping can move a clamped pitch back out of range, hence the second clamp. Without snap,
    // 95.5 plus a delta of 2 gives 97.5 and ends at 96.
    if (snap) p = clamp_value(snap_to_scale(scale, p), 24.0f, 96.0f);
    out.push_back({s.id, p});
  }
  return out;
}

std::vector<NoteValue> final_property_values(std::span<const NoteValue> start, float delta,
                                             PropertyKind kind) {
  std::vector<NoteValue> out;
  out.reserve(start.size());
  for (const NoteValue& s : start) out.push_back({s.id, quantize(kind, s.value + delta)});
  return out;
}

void commit_gesture(const CanvasLayout& layout, std::span<const CanvasNote> notes,
                    const NoteSelection& selection, const ScaleMask& scale, CanvasView& view,
                    CanvasEvents& events) {
  if (view.marquee) {
    const Marquee m = *view.marquee;
    view.marquee.reset();
    const ui::Rect box{{std::fmin(m.x0, m.x1), std::fmin(m.y0, m.y1)},
                       {std::fmax(m.x0, m.x1), std::fmax(m.y0, m.y1)}};
    // With the lowest bit of mode set, the touched notes are added to the current selection;
    // otherwise they replace it, and a marquee that touches nothing selects nothing.
    NoteSelection chosen = (m.mode & 1u) ? selection : NoteSelection{};
    for (const CanvasNote& n : notes) {
      // Touching counts: the edges of both rectangles are included.
      if (note_blob_rect(n, layout, std::nullopt, scale).rect.intersects(box)) chosen.insert(n.id);
    }
    events.push_back({CanvasEvent::SelectNotes{std::move(chosen)}});
    return;
  }
  if (view.draw_stroke) {
    DrawStroke stroke = std::move(*view.draw_stroke);
    view.draw_stroke.reset();
    events.push_back({CanvasEvent::DrawPath{std::move(stroke.points), stroke.note, true}});
    return;
  }
  if (!view.drag) return;
  // The drag is moved out before the reset, because the branches below still read it. A kind with
  // no branch, such as Zoom, ends without an event.
  DragPreview drag = std::move(*view.drag);
  view.drag.reset();
  if (const auto* p = drag.get<DragPreview::Pitch>()) {
    std::vector<NotePitch> list = final_pitches(p->start_pitches, p->delta, p->snap, scale);
    // The anchor's audition must be found before the list is moved into SetPitches.
    for (const NotePitch& e : list) {
      if (e.id == p->anchor) {
        events.push_back({CanvasEvent::AuditionPitch{e.pitch}});
        break;
      }
    }
    events.push_back({CanvasEvent::SetPitches{std::move(list), true}});
  } else if (const auto* p = drag.get<DragPreview::Property>()) {
    events.push_back({CanvasEvent::SetProperty{
        final_property_values(p->start_values, p->delta, p->kind), true, p->kind}});
  } else if (const auto* t = drag.get<DragPreview::Time>()) {
    CanvasEvent::Retime ev;
    if (t->left) {
      ev.has_left = true;
      ev.left = t->left->id;
      ev.left_start = t->left->start;
      ev.left_new_end = t->new_start;
    }
    // A ripple drag leaves the right neighbour out of the event and sends the ripple flag instead.
    if (t->right && !t->ripple) {
      ev.has_right = true;
      ev.right = t->right->id;
      ev.right_new_start = t->new_end;
      ev.right_end = t->right->end;
    }
    ev.note = t->note;
    ev.new_start = t->new_start;
    ev.new_end = t->new_end;
    ev.ripple = t->ripple;
    ev.final = true;
    events.push_back({ev});
  } else if (const auto* m = drag.get<DragPreview::Marker>()) {
    events.push_back({CanvasEvent::MoveWarpMarker{m->id, m->anchor, m->time, true}});
  }
}

}  // namespace ostrel::pitch
