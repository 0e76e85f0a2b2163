/*
 * Turns pointer presses and moves on the canvas into changes of the `CanvasView` and a list of
 * `CanvasEvents`. A press goes through begin_canvas_drag, which picks one gesture from the
 * modifiers, the tool and what lies under the pointer, and stores it in the view's drag, marquee
 * or draw stroke. Later moves go through update_canvas_drag, which finds the stored gesture and
 * advances it. Pitch and property drags keep the values at the press plus a running delta, so
 * limits and snapping never eat into the starting values. Nothing here ends a gesture or clears
 * its state.
 */
#include "ostrel/pitch/canvas/canvas_drag.h"

#include <cmath>
#include <unordered_set>

#include "ostrel/pitch/canvas/gesture_commit.h"
#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/pitch/canvas/time_drag.h"

namespace ostrel::pitch {
namespace {

// The ids of the notes shown: whether a dragged note is still there, in constant time.
std::unordered_set<NoteId> note_ids(std::span<const CanvasNote> notes) {
  std::unordered_set<NoteId> ids;
  ids.reserve(notes.size());
  for (const CanvasNote& n : notes) ids.insert(n.id);
  return ids;
}

// Linear scan; the pointer leads into the caller's span and lives only as long as it does. Null
// when the id is absent.
const CanvasNote* find_note(std::span<const CanvasNote> notes, NoteId id) {
  for (const CanvasNote& n : notes)
    if (n.id == id) return &n;
  return nullptr;
}

// Points of pointer travel per unit of the property, used as a divisor by drag_property. For Gain,
// 15 points up add 15 / 7.5 = 2; with Shift the rate is 30 and the same pull adds 0.5.
float drag_rate(PropertyKind kind, bool shift) {
  float rate = 1.0f;
  switch (kind) {
    case PropertyKind::Gain:
      rate = 7.5f;
      break;
    case PropertyKind::Formant:
      rate = 16.0f;
      break;
    case PropertyKind::Vibrato:
      rate = 90.0f;
      break;
    case PropertyKind::Drift:
      rate = 100.0f;
      break;
    case PropertyKind::Fine:
      rate = 1.5f;
      break;
  }
  return shift ? 4.0f * rate : rate;
}

// The pressed note with the selection when it is selected, else alone.
std::vector<NotePitch> pitch_group(std::span<const CanvasNote> notes,
                                   const NoteSelection& selection, const CanvasNote& pressed) {
  std::vector<NotePitch> group;
  if (selection.contains(pressed.id)) {
    for (const CanvasNote& n : notes)
      if (selection.contains(n.id)) group.push_back({n.id, display_target(n)});
  } else {
    group.push_back({pressed.id, display_target(pressed)});
  }
  return group;
}

// Only queues the event: `selection` itself stays as it was. A drag begun right after with the
// same selection therefore treats a newly pressed note as alone.
void select_alone(NoteId id, const NoteSelection& selection, CanvasEvents& events) {
  if (!selection.contains(id)) events.push_back({CanvasEvent::SelectNotes{{id}}});
}

// Moves the window against the pointer, so the material follows it: 100 points right on an
// 800-point area showing 8 s moves the start 1 s earlier.
void pan_by(CanvasView& view, float dx, const CanvasLayout& layout, double take) {
  const TimeView::Range r = view.time.visible_range(take);
  const double s =
      r.start - static_cast<double>(dx) / std::fmax(layout.notes.width(), 1.0f) * r.window;
  // The start stays between 0 and the last position that still fills the window, so a 10 s take
  // with a 4 s window stops at 6. A start that is not finite falls back to 0.
  view.time.start =
      std::isfinite(s)
          ? std::fmin(std::fmax(std::fmax(take, 0.25) -
                                    std::fmin(std::fmax(take, 0.5), std::fmax(0.15, r.window)),
                                0.0),
                      std::fmax(s, 0.0))
          : 0.0;
}

}  // namespace

// The last flag is also true for Ctrl, so a test of it alone covers Ctrl, Command and the Mac key.
CanvasModifiers CanvasModifiers::from(const ui::Modifiers& m) {
  return {m.alt, m.ctrl, m.shift, m.command || m.mac_cmd || m.ctrl};
}

// Records each dragged note's value at the press; the whole selection takes part when the anchor
// belongs to it. An anchor that is neither selected nor among the notes leaves the list empty.
DragPreview::Property begin_property_drag(std::span<const CanvasNote> notes,
                                          const NoteSelection& selection, NoteId anchor,
                                          PropertyKind kind, float press_y, bool ctrl) {
  DragPreview::Property d;
  if (selection.contains(anchor)) {
    for (const CanvasNote& n : notes)
      if (selection.contains(n.id)) d.start_values.push_back({n.id, property_value(n, kind)});
  } else if (const CanvasNote* n = find_note(notes, anchor)) {
    d.start_values.push_back({n->id, property_value(*n, kind)});
  }
  d.anchor = anchor;
  d.delta = 0.0f;
  d.last_y = press_y;
  d.ctrl = ctrl;
  d.kind = kind;
  return d;
}

// The tests run from most to least specific: zoom chord, Ctrl or Command, Pan tool, warp marker,
// note, and last the marquee on empty canvas. Each branch returns, so one press starts at most one
// gesture.
void begin_canvas_drag(float x, float y, float marker_line_y, float viewport_top,
                       const CanvasLayout& layout, const DragContext& cx, CanvasView& view,
                       CanvasEvents& events) {
  // A null selection in the context counts as an empty one.
  static const NoteSelection kNone;
  const NoteSelection& selection = cx.selection ? *cx.selection : kNone;
  const CanvasModifiers& m = cx.modifiers;
  const auto tool = static_cast<CanvasTool>(view.tool);
  auto start_pan = [&] { view.drag = DragPreview{DragPreview::Pan{x, y}}; };

  // Must come before the Ctrl/Command branch, which would otherwise take these chords too. The
  // time anchor is the pressed fraction of the note area: 200 points into 800 gives 0.25.
  if ((m.ctrl && m.alt) || (m.alt && m.command && !m.ctrl)) {
    const float a =
        clamp_value((x - layout.notes.min.x) / std::fmax(layout.notes.width(), 1.0f), 0.0f, 1.0f);
    view.drag = DragPreview{DragPreview::Zoom{a, view.time.zoom, x, y,
                                              std::fmax(y - viewport_top, 0.0f), view.row_height}};
    return;
  }
  // With Ctrl or Command a note gets a property drag whatever the tool, except Pan; empty canvas
  // pans.
  if ((m.ctrl && !m.alt) || m.command) {
    if (tool == CanvasTool::Pan) return start_pan();
    const std::optional<NoteId> hit =
        note_at_point(x, y, cx.notes, layout, selection, view.drag, cx.scale);
    if (!hit) return start_pan();
    select_alone(*hit, selection, events);
    view.drag =
        DragPreview{begin_property_drag(cx.notes, selection, *hit, view.property(), y, true)};
    return;
  }
  if (tool == CanvasTool::Pan) return start_pan();
  // Markers are tested before notes, so a marker lying over a note takes the press.
  if (const auto marker = warp_marker_at(x, y, marker_line_y, cx.warp_markers, layout)) {
    view.drag = DragPreview{DragPreview::Marker{marker->id, marker->anchor, marker->time}};
    return;
  }
  const std::optional<NoteId> hit =
      note_at_point(x, y, cx.notes, layout, selection, view.drag, cx.scale);
  const CanvasNote* note = hit ? find_note(cx.notes, *hit) : nullptr;
  if (!note) {
    // Both corners start at the press; update_canvas_drag moves only the second one.
    view.marquee = Marquee{x, y, x, y, static_cast<std::uint8_t>(m.shift ? 1 : 0)};
    return;
  }
  select_alone(note->id, selection, events);
  // Alt inverts the ripple default for this drag, whichever way the default is set.
  const bool ripple = view.ripple_default != m.alt;
  switch (tool) {
    case CanvasTool::Select: {
      const ui::Rect r = note_blob_rect(*note, layout, view.drag, cx.scale).rect;
      std::vector<NotePitch> group = pitch_group(cx.notes, selection, *note);
      // Blobs narrower than 24 points have no edge zones, which leaves room to grab them for a
      // pitch drag. Otherwise the zone is 22% of the width within 4.5 to 9 points: 30 points wide
      // gives 6.6, 60 gives 9.
      if (r.width() >= 24.0f) {
        const float zone = clamp_value(0.22f * r.width(), 4.5f, 9.0f);
        const bool left = std::fabs(x - r.min.x) <= zone;
        if (left || std::fabs(x - r.max.x) <= zone) {
          view.drag =
              DragPreview{begin_edge(cx.notes, *note, left, x, y, std::move(group), ripple)};
          return;
        }
      }
      DragPreview::Pitch p;
      p.start_pitches = std::move(group);
      p.anchor = note->id;
      p.last_y = y;
      p.snap = (view.snap_default != m.alt) && !m.shift;
      p.fine = m.shift;
      view.drag = DragPreview{std::move(p)};
      return;
    }
    case CanvasTool::Draw:
      // The stroke holds only its first point here; the first DrawPath event comes with the next
      // move.
      view.draw_stroke =
          DrawStroke{{{std::fmax(layout.time_at_x(x), 0.0), pitch_at_y(layout, y)}}, note->id};
      return;
    case CanvasTool::Formant:
    case CanvasTool::Gain:
    case CanvasTool::Vibrato: {
      const PropertyKind kind = tool == CanvasTool::Formant ? PropertyKind::Formant
                                : tool == CanvasTool::Gain  ? PropertyKind::Gain
                                                            : PropertyKind::Vibrato;
      view.drag = DragPreview{begin_property_drag(cx.notes, selection, note->id, kind, y, false)};
      return;
    }
    case CanvasTool::Warp: {
      const ui::Rect r = note_blob_rect(*note, layout, view.drag, cx.scale).rect;
      view.drag = DragPreview{begin_retime(cx.notes, *note, r, x, y, ripple)};
      return;
    }
    default:
      return;
  }
}

namespace {

// Works from the zoom and row height at the press, so returning the pointer restores them. 110
// points right double the time zoom, 110 down double the row height. The factor passed on is
// relative to the current view: pressed at 2 and dragged to 4 while the view shows 3 gives 4 / 3.
// Changes below 1e-4 are skipped.
void zoom_by_drag(DragPreview::Zoom& z, float x, float y, const DragContext& cx, CanvasView& view) {
  const double zoom =
      clamp_value(z.zoom * std::exp2(static_cast<double>(x - z.press_x) / 110.0), 1.0, 24.0);
  const double f = zoom / std::fmax(view.time.zoom, 1.0);
  if (std::fabs(f - 1.0) > 1e-4) view.time.zoom_about(cx.take_length, f, z.anchor);
  const float rows = clamp_value(z.row_height * std::exp2((y - z.press_y) / 110.0f), 12.0f, 44.0f);
  const float g = rows / std::fmax(view.row_height, 1.0f);
  if (std::fabs(g - 1.0f) > 1e-4f) view.zoom_rows(g, z.anchor_y);
}

// A mostly vertical pull on an edge with the Select tool is a pitch drag after all,
// from the press on.
void turn_edge_pull_into_pitch_drag(DragPreview& drag, DragPreview::Time& t, float x, float y,
                                    const CanvasView& view) {
  if (t.horizontal || static_cast<CanvasTool>(view.tool) != CanvasTool::Select || t.group.empty())
    return;
  // Needs more than 4.5 points of vertical travel and 1.3 times the sideways travel: 6 down with 4
  // across turns (5.2), with 5 across does not (6.5).
  const float ady = std::fabs(y - t.press_y);
  if (!(ady > 4.5f && ady > 1.3f * std::fabs(x - t.press_x))) return;
  DragPreview::Pitch p;
  p.start_pitches = std::move(t.group);
  p.anchor = t.note;
  // Starting from the press rather than the current y makes the travel so far count towards the
  // pitch.
  p.last_y = t.press_y;
  // This replaces the variant that `t` refers to, so everything needed from `t` has to be taken
  // out before it.
  drag.kind = std::move(p);
}

// The dragged notes' pitches (of those still present), snapped unless Shift or the
// snap toggle says otherwise; the anchor auditions when it reaches a new semitone.
void drag_pitches(DragPreview::Pitch& p, float y, const CanvasLayout& layout, const DragContext& cx,
                  const CanvasView& view, CanvasEvents& events) {
  // The modifiers are read again on every move, so pressing Shift or Alt halfway through a drag
  // takes effect at once.
  const CanvasModifiers& m = cx.modifiers;
  p.snap = (view.snap_default != m.alt) && !m.shift;
  p.fine = m.shift;
  // Entries whose note is gone produce nothing.
  const std::unordered_set<NoteId> present = note_ids(cx.notes);
  std::vector<NotePitch> live;
  // Filters into a copy and leaves start_pitches whole, so a note that reappears during the drag
  // joins in again with its original pitch.
  for (const NotePitch& e : p.start_pitches)
    if (present.contains(e.id)) live.push_back(e);
  const NotePitch* anchor = nullptr;
  for (const NotePitch& e : live)
    if (e.id == p.anchor) anchor = &e;
  // The anchor's semitone under the old delta; it must be taken before the delta changes below, or
  // no crossing would be seen.
  std::optional<float> before;
  if (anchor) {
    float v = clamp_value(anchor->pitch + p.delta, 24.0f, 96.0f);
    if (p.snap) v = snap_to_scale(cx.scale, v);
    before = std::round(v);
  }
  // Adds only the travel since the last move, so toggling Shift changes the speed without a jump.
  // With 20-point rows, 10 points up add 0.5 semitone, or 0.125 with Shift. The sum stays within
  // two octaves.
  p.delta = clamp_value(
      (p.last_y - y) / (std::fmax(layout.row_height, 1.0f) * (p.fine ? 4.0f : 1.0f)) + p.delta,
      -24.0f, 24.0f);
  p.last_y = y;
  std::vector<NotePitch> list = final_pitches(live, p.delta, p.snap, cx.scale);
  for (const NotePitch& e : list) {
    if (e.id == p.anchor && before && std::round(e.pitch) != *before) {
      events.push_back({CanvasEvent::AuditionPitch{e.pitch}});
      break;
    }
  }
  // Moves the list away, so it has to follow the loop that reads it.
  events.push_back({CanvasEvent::SetPitches{std::move(list), false}});
}

// The dragged notes' property (of those still present), Shift for fine steps.
void drag_property(DragPreview::Property& p, float y, const DragContext& cx, CanvasEvents& events) {
  const PropertyRange range = property_range(p.kind);
  const float span = range.high - range.low;
  // A delta of one full span either way is enough to carry a value from one end of the range to
  // the other; the limit keeps a long pull from piling up beyond that.
  p.delta =
      clamp_value((p.last_y - y) / drag_rate(p.kind, cx.modifiers.shift) + p.delta, -span, span);
  p.last_y = y;
  const std::unordered_set<NoteId> present = note_ids(cx.notes);
  std::vector<NoteValue> live;
  for (const NoteValue& e : p.start_values)
    if (present.contains(e.id)) live.push_back(e);
  events.push_back(
      {CanvasEvent::SetProperty{final_property_values(live, p.delta, p.kind), false, p.kind}});
}

}  // namespace

// Returns the vertical travel of a pan, which is not applied here and is left to the caller; every
// other gesture returns 0. The marquee and the draw stroke are looked at before the drag.
float update_canvas_drag(float x, float y, const CanvasLayout& layout, const DragContext& cx,
                         CanvasView& view, CanvasEvents& events) {
  const CanvasModifiers& m = cx.modifiers;
  if (view.marquee) {
    view.marquee->x1 = x;
    view.marquee->y1 = y;
    return 0.0f;
  }
  if (view.draw_stroke) {
    // Times are held within the take. Each event carries the whole path so far, not just the new
    // point.
    view.draw_stroke->points.push_back(
        {clamp_value(layout.time_at_x(x), 0.0, cx.take_length), pitch_at_y(layout, y)});
    events.push_back(
        {CanvasEvent::DrawPath{view.draw_stroke->points, view.draw_stroke->note, false}});
    return 0.0f;
  }
  if (!view.drag) return 0.0f;
  DragPreview& drag = *view.drag;

  if (auto* pan = drag.get<DragPreview::Pan>()) {
    const float dx = x - pan->last_x;
    const float dy = y - pan->last_y;
    pan->last_x = x;
    pan->last_y = y;
    pan_by(view, dx, layout, cx.take_length);
    return dy;
  }
  if (auto* z = drag.get<DragPreview::Zoom>()) {
    zoom_by_drag(*z, x, y, cx, view);
    return 0.0f;
  }
  if (auto* t = drag.get<DragPreview::Time>()) {
    // May turn the drag into a pitch drag and leave `t` dangling, hence the fresh lookup on the
    // next line. After such a change control falls through to the pitch branch, which sets snap
    // and fine and handles this same move.
    turn_edge_pull_into_pitch_drag(drag, *t, x, y, view);
    if (auto* tt = drag.get<DragPreview::Time>()) {
      update_time(*tt, x, y, layout, cx.take_length, m.shift, view.ripple_default != m.alt, events);
      return 0.0f;
    }
  }
  if (auto* mk = drag.get<DragPreview::Marker>()) {
    // On a take shorter than 0.01 s the bounds cross and the marker sits at its end.
    mk->time = clamp_value(std::fmax(layout.time_at_x(x), 0.0), 0.01, cx.take_length);
    events.push_back({CanvasEvent::MoveWarpMarker{mk->id, mk->anchor, mk->time, false}});
    return 0.0f;
  }
  if (auto* p = drag.get<DragPreview::Pitch>()) {
    drag_pitches(*p, y, layout, cx, view, events);
    return 0.0f;
  }
  if (auto* p = drag.get<DragPreview::Property>()) drag_property(*p, y, cx, events);
  return 0.0f;
}

}  // namespace ostrel::pitch
