/*
 * Turns pointer and key input on the piano roll grid into edit events and preview data, one pass
 * at a time. The entry point deals with idle conditions and the context menu first, then builds
 * one frame of shared inputs and runs the steps over it in a fixed order, from note press through
 * marquee, drawing, pan and clicks to note drag, auto-scroll and delete keys. Gestures last across
 * passes through the roll state and through drag records in toolkit memory. Previews go to the
 * outcome and edits leave as events; the notes themselves are not changed here.
 */
#include "ostrel/studio/piano_roll/gestures.h"

#include <algorithm>
#include <cmath>

#include "../roll_pointer.h"
#include "base/saturate.h"
#include "ui/context.h"
#include "ui/drag.h"
#include "ui/response.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

constexpr double kMinNote = 0.02;         // s: the shortest note a gesture makes
constexpr std::uint8_t kAddVelocity = 96;  // audition of a new note
constexpr float kDeadZone = 2.0f;          // points of sideways slack before a drag moves in time

ui::Id pan_id(const ui::Response& grid) {
  return grid.id.with("bg_pan");
}

// Where the primary button last came up in this pass's input, in layer points.
std::optional<ui::Vec2> primary_release_point(const ui::Ui& ui) {
  // Walks the events backwards so that the last release wins when one pass holds several; releases
  // without a finite position are skipped.
  const auto& events = ui.ctx().input().events;
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if (it->kind == ui::EventKind::pointer_button && !it->pressed &&
        it->button == ui::PointerButton::primary && it->pos.is_finite())
      return roll_pointer::to_layer(ui, it->pos);
  return std::nullopt;
}

// Alt, or a snap setting that yields no step, leaves snapping off; the origin is filled in either
// way.
SnapSpec snap_spec_of(const PianoRollState& state, const RollGeometry& g, bool alt) {
  SnapSpec s;
  s.origin = g.beat_origin;
  if (alt) return s;
  if (auto step = snap_step(state.snap, state.tempo_bpm)) {
    s.enabled = true;
    s.step = *step;
  }
  return s;
}

}  // namespace

// Span of a note placed by a single click at time t: the whole snap cell around t, or a length
// tied to the zoom when snapping is off. Returns nothing when less than kMinNote is left before
// the end of the roll.
std::optional<std::pair<double, double>> new_note_span(double t, const SnapSpec& snap,
                                                       double view_span, double duration) {
  double start = 0.0, end = 0.0;
  if (snap.enabled && snap.step > 0.0) {
    // Pulls a click at the very end back into the last cell: with duration 10 and step 0.5 from
    // origin 0, t = 10 becomes 9.98 and gives 9.5 to 10 instead of an empty span.
    const double h = std::max(duration - kMinNote, 0.0);
    // The 1e-9 keeps a time that rounding put just under a grid line in the cell that starts
    // there. With step 0.5 and origin 0, t = 1.2 gives k = 2 and the cell 1.0 to 1.5.
    const double k = std::floor((std::min(t, h) - snap.origin) / snap.step + 1e-9);
    // A cell that begins before zero is cut: with origin 0.3, step 0.5 and t = 0.1, k is -1 and
    // the note runs from 0 to 0.3.
    start = std::max(snap.origin + k * snap.step, 0.0);
    end = snap.origin + (k + 1.0) * snap.step;
  } else {
    // Eight percent of the view, held between 0.15 and 0.45 s: a 4 s view gives 0.32 s.
    const double length = std::min(std::max(0.08 * view_span, 0.15), 0.45);
    start = std::min(std::max(t, 0.0), std::max(duration - 0.1, 0.0));
    end = start + length;
  }
  end = std::min(end, duration);
  if (!(end >= start + kMinNote)) return std::nullopt;  // NaN spans are invalid too
  return std::pair{start, end};
}

void draw_note_at(const RollGeometry& geometry, float x, float y, const SnapSpec& snap,
                  double duration, bool audition, std::vector<RollEvent>& events) {
  const auto span = new_note_span(geometry.time_at(x), snap, geometry.view_span, duration);
  if (!span) return;
  const std::uint8_t pitch = geometry.pitch_at(y);
  events.push_back(RollEvent::add_note(span->first, span->second, pitch));
  if (audition) events.push_back(RollEvent::audition_note(pitch, kAddVelocity));
}

// Scroll speed from -1 to 1 along one axis. It grows linearly inside a zone at each end, a quarter
// of the extent but at most 32 points: from 0 to 400 with the press at 200, a pointer at 384 gives
// 0.5. The pointer must also be over 2 points from the press towards that end, so a press made
// close to an edge does not scroll by itself.
float edge_autoscroll(float reference, float pointer, float low, float high) {
  const float zone = std::min((high - low) * 0.25f, 32.0f);
  if (!(zone > 0.0f)) return 0.0f;
  if (pointer > reference + 2.0f) return std::clamp((pointer - (high - zone)) / zone, 0.0f, 1.0f);
  if (pointer < reference - 2.0f) return std::clamp((pointer - (low + zone)) / zone, -1.0f, 0.0f);
  return 0.0f;
}

// Drops the note and pan records, and stops the toolkit's drag only if this grid owns it. The roll
// state is left alone, so a caller that ends a note drag must also clear drag_kind.
void cancel_gesture(ui::Ui& ui, const ui::Response& grid) {
  ui::Context& ctx = ui.ctx();
  if (ui::dragged_id(ctx) == grid.id) ui::stop_dragging(ctx);
  ctx.memory().remove<NoteDrag>(grid.id);
  ctx.memory().remove<PanDrag>(pan_id(grid));
}

namespace {

// What every step of one pass reads: the pass's inputs and outputs, and the modes of
// the frame worked out once.
struct GestureFrame {
  // The steps take the frame as const, yet still write state, events, outcome and memory through
  // these references. They point at arguments and locals of the running pass, so a frame must not
  // be kept beyond it.
  ui::Ui& ui;
  const ui::Response& grid;
  const GestureInput& in;
  PianoRollState& state;
  std::vector<RollEvent>& events;
  GestureOutcome& out;
  const RollGeometry& g;
  ui::Context& ctx;
  const ui::PointerState& pointer;
  ui::Memory& memory;
  ui::Modifiers mods;
  bool ctrl = false;
  HitMode mode{};
  SnapSpec snap;
  bool draw_mode = false;
  bool marquee_capable = false;
  HitContext hits;
  std::optional<ui::Vec2> origin;
  std::optional<ui::Vec2> current;
  bool primary_down = false;
  ui::Rect visible;
};

constexpr ui::PointerButton kPrimary = ui::PointerButton::primary;
constexpr ui::PointerButton kMiddle = ui::PointerButton::middle;

GestureFrame frame_of(ui::Ui& ui, const ui::Response& grid, const GestureInput& in,
                      PianoRollState& state, std::vector<RollEvent>& events, GestureOutcome& out) {
  ui::Context& ctx = ui.ctx();
  const ui::InputState& input = ctx.input();
  const RollGeometry& g = *in.geometry;
  // Positional initialisation: these ten values must follow the order of the fields in
  // GestureFrame.
  GestureFrame f{ui, grid, in, state, events, out, g, ctx, input.pointer, ctx.memory()};
  f.mods = input.modifiers;
  f.ctrl = f.mods.command_held();
  // An uneditable roll has no effective tool, which the hit mode is told by passing nullopt.
  const std::optional<Tool> effective =
      in.editable ? std::optional<Tool>(state.tool) : std::nullopt;
  f.mode = hit_mode_of(effective);
  f.snap = snap_spec_of(state, g, f.mods.alt);
  // Drawing and marquee exclude each other because they need different tools, and holding the
  // command modifier turns off both, which leaves a primary drag free to pan.
  f.draw_mode = in.editable && state.tool == Tool::Draw && !f.ctrl;
  f.marquee_capable = in.editable && state.tool == Tool::Select && !f.ctrl && in.selection.is_set();
  f.hits = HitContext{&in.notes, &in.selection, &g, &in.plan};
  f.origin = roll_pointer::press_origin(ui);
  f.current = roll_pointer::current(ui);
  f.primary_down = f.pointer.is_down(kPrimary);
  // Can be empty when the grid is clipped away, so users test is_positive() before clamping to it.
  f.visible = g.grid_rect.intersect(ui.clip_rect());
  return f;
}

// A press on a note begins a note drag record.
void record_note_press(const GestureFrame& f) {
  const GestureInput& in = f.in;
  const RollGeometry& g = f.g;
  if (!(in.editable && (f.state.tool == Tool::Select || f.state.tool == Tool::Draw) && !f.ctrl &&
        f.grid.pressed && f.pointer.button_pressed(kPrimary) && f.origin))
    return;
  const NoteHit hit = f.hits.at(*f.origin, f.mode);
  if (!hit.note) return;
  NoteDrag drag;
  drag.note = hit.note->id;
  drag.press = *f.origin;
  drag.zone = hit.zone;
  drag.press_view_start = g.view_start;
  // Kept as a fractional row below the grid's top, so vertical scrolling during the drag is
  // counted too: a press 35 points down with 10-point rows is row 3.5.
  drag.press_row = (f.origin->y - g.grid_rect.min.y) / g.row_height;
  // Keeps a copy of the selected ids, so that later passes can tell whether the group has changed
  // under the drag.
  if (in.selection.is_group_with(hit.note->id))
    drag.group = std::make_shared<const NoteIdSet>(*in.selection.set());
  f.memory.write(f.grid.id, std::move(drag));
}

// Whether this frame's press is on a note.
bool press_is_on_note(const GestureFrame& f) {
  // A running note drag answers for itself: the view may have scrolled since, so a hit test at the
  // press point could find something else.
  if (f.state.drag_kind != HitZone::None) return true;
  return f.origin && f.hits.at(*f.origin, f.mode).note.has_value();
}

// Shows the marquee rectangle while it is dragged; when the drag stops, turns it into one
// selection event, which adds to the selection in Add mode and otherwise replaces it.
void apply_marquee(const GestureFrame& f, bool pressed_on_note) {
  const MarqueeFrame marquee =
      update_marquee(f.ui, f.grid, f.g, f.marquee_capable, pressed_on_note, f.state);
  if (marquee.rect && f.grid.drag_stopped_by(kPrimary)) {
    f.events.push_back(
        RollEvent::select_many(marquee_selection(f.in.notes, f.g, f.in.plan, *marquee.rect),
                               marquee.mode == MarqueeMode::Add));
    f.state.marquee = MarqueeMode::None;
  } else if (marquee.rect) {
    f.out.marquee_rect = *marquee.rect;
    f.out.marquee_mode = static_cast<std::uint8_t>(marquee.mode);
  }
}

// A drawn note under way: its preview while the button is held, the note on release.
void continue_drawing(const GestureFrame& f) {
  PianoRollState& state = f.state;
  const RollGeometry& g = f.g;
  const SnapSpec& snap = f.snap;
  const double duration = f.in.duration;
  // With no pointer position, the note stays at the point where it was started.
  const float x = f.current ? f.current->x : g.x_of(state.draw_start);
  double cell_start = 0.0, cell_end = 0.0, t = 0.0;
  if (snap.enabled) {
    const double a = std::min(state.draw_start, std::max(duration - kMinNote, 0.0));
    const double k = std::floor((a - snap.origin) / snap.step + 1e-9);
    cell_start = std::max(snap.origin + k * snap.step, 0.0);
    cell_end = std::min(snap.origin + (k + 1.0) * snap.step, duration);
    t = snap_time(snap.origin, snap.step, g.time_at(x), duration);
  } else {
    cell_start = state.draw_start;
    cell_end = std::min(state.draw_start + 0.15, duration);
    t = g.time_at(x);
  }
  double start = 0.0, end = 0.0, guide = 0.0;
  // The pressed cell is part of the note whichever way the pointer goes. With a cell of 1.0 to
  // 1.5, a pointer at 2.0 gives 1.0 to 2.0 and one at 0.5 gives 0.5 to 1.5.
  if (cell_start <= t) {
    start = cell_start;
    end = std::max(t, cell_end);
    guide = end;
  } else {
    start = t;
    end = cell_end;
    guide = t;
  }
  const bool long_enough = end >= start + kMinNote;
  if (f.primary_down && !f.grid.drag_stopped_by(kPrimary)) {
    f.out.guide = true;
    f.out.guide_time = guide;
    if (long_enough) {
      f.out.draw_preview = true;
      f.out.preview_start = start;
      f.out.preview_pitch = state.draw_pitch;
      f.out.preview_end = end;
    }
  } else {
    // Release ends the drawing even when the span is too short to make a note.
    state.drawing = false;
    if (long_enough) {
      f.events.push_back(RollEvent::add_note(start, end, state.draw_pitch));
      f.events.push_back(RollEvent::audition_note(state.draw_pitch, kAddVelocity));
    }
  }
}

void apply_drawing(const GestureFrame& f, bool pressed_on_note) {
  PianoRollState& state = f.state;
  // Drawing begins only as a drag starts, so after Escape the same held drag does not begin
  // another note.
  if (f.draw_mode && !pressed_on_note && f.grid.drag_started_by(kPrimary) && f.primary_down &&
      f.origin && f.g.in_grid(*f.origin)) {
    state.drawing = true;
    state.draw_start = f.g.time_at(f.origin->x);
    state.draw_pitch = f.g.pitch_at(f.origin->y);
  }
  if (state.drawing && f.draw_mode) {
    if (roll_pointer::consume_escape(f.ui))
      state.drawing = false;
    else
      continue_drawing(f);
  } else if (state.drawing) {
    roll_pointer::consume_escape(f.ui);
    state.drawing = false;
  }
}

// The background pan by the middle button, or by the primary one where it would not
// draw, select or move a note; true while it runs.
bool apply_pan(const GestureFrame& f) {
  const RollGeometry& g = f.g;
  const ui::Response& grid = f.grid;
  PianoRollState& state = f.state;
  const ui::Id pan_key = pan_id(grid);
  std::optional<PanDrag> pan = f.memory.read<PanDrag>(pan_key);
  // A new pan needs a press inside the grid and no note drag under way; a pan already recorded
  // skips these tests and goes on.
  if (!pan && state.drag_kind == HitZone::None && f.origin && g.in_grid(*f.origin)) {
    const bool by_middle =
        (grid.drag_started_by(kMiddle) || grid.dragged_by(kMiddle)) && f.pointer.is_down(kMiddle);
    bool by_primary = false;
    if ((grid.drag_started_by(kPrimary) || grid.dragged_by(kPrimary)) && f.primary_down) {
      // The command modifier and the Pan tool pan from anywhere in the grid. Otherwise neither
      // drawing nor marquee may claim the drag, and on an editable roll the press must also miss
      // the notes.
      by_primary = f.ctrl || state.tool == Tool::Pan ||
                   (!f.draw_mode && !f.marquee_capable &&
                    (!f.in.editable || !f.hits.at(*f.origin, f.mode).note));
    }
    if (by_middle || by_primary) pan = PanDrag{state.scroll, f.origin->x, f.origin->y};
  }
  bool panning = false;
  if (pan) {
    const bool escape = roll_pointer::consume_escape(f.ui);
    panning = !grid.drag_stopped && (f.primary_down || f.pointer.is_down(kMiddle)) && !escape;
    if (panning) {
      if (grid.dragged && f.current) {
        // A view that shows the whole roll has nothing to scroll, and the division below would
        // have no positive divisor.
        if (g.view_span < g.duration) {
          // Worked from the scroll at the press, so rounding does not build up. With 4 s of 12 s
          // shown over 800 points, a drag of 100 points to the right lowers scroll by 100 * 4 / (8
          // * 800) = 0.0625, or 0.5 s of the 8 s that can scroll.
          const double s =
              pan->scroll - static_cast<double>(f.current->x - pan->press_x) * g.view_span /
                                ((g.duration - g.view_span) *
                                 static_cast<double>(std::max(g.grid_rect.width(), 1.0f)));
          state.scroll = static_cast<float>(std::clamp(s, 0.0, 1.0));
        }
        // Vertical movement is reported as the step since the last pass, unlike the horizontal
        // scroll, so last_y has to be stored back each time.
        f.out.scroll_delta = f.current->y - pan->last_y;
        pan->last_y = f.current->y;
      }
      f.memory.write(pan_key, *pan);
    } else {
      f.memory.remove<PanDrag>(pan_key);
      // Escape ends the pan for good: the drag held on would start a new one.
      if (escape) cancel_gesture(f.ui, grid);
    }
  }
  return panning;
}

// Press audition, click and double click.
void apply_clicks(const GestureFrame& f) {
  const RollGeometry& g = f.g;
  const ui::Response& grid = f.grid;
  const GestureInput& in = f.in;
  std::vector<RollEvent>& events = f.events;
  // A press is judged where it went down, since the pointer may have moved on within the same
  // pass.
  const std::optional<ui::Vec2> point =
      f.pointer.button_pressed(kPrimary) ? f.origin : grid.interact_pointer_pos;
  if ((grid.pressed || grid.clicked_primary) && point) {
    if (g.in_keys(*point)) {
      events.push_back(RollEvent::audition_pitch(g.pitch_at(point->y)));
    } else {
      const NoteHit hit = f.hits.at(*point, f.mode);
      // Shift stays silent because it is for changing the selection, and so do the edges of an
      // editable note, which are for resizing.
      if (hit.note && !f.mods.shift && (hit.zone == HitZone::Body || !in.editable))
        events.push_back(RollEvent::audition_note(hit.note->pitch, hit.note->velocity));
    }
  }
  const auto at = grid.interact_pointer_pos;
  if (grid.clicked_primary && at && !g.in_keys(*at)) {
    const NoteHit hit = f.hits.at(*at, HitMode::Exact);
    if (hit.note) {
      const bool toggle = in.editable && in.selection.is_set() && f.mods.shift;
      events.push_back(toggle ? RollEvent::toggle_select(hit.note->id)
                              : RollEvent::select(hit.note->id));
    } else if (f.draw_mode && g.in_grid(*at)) {
      draw_note_at(g, at->x, at->y, f.snap, in.duration, true, events);
    } else if (!(f.marquee_capable && f.mods.shift)) {
      // Shift-click on empty space keeps the selection when a marquee could add to it. Elsewhere
      // outside the keys the selection is cleared, and a click within the grid also seeks.
      events.push_back(RollEvent::clear_selection());
      if (g.in_grid(*at)) events.push_back(RollEvent::seek(g.time_at(at->x)));
    }
  }
  if (grid.clicked_primary && grid.double_clicked && at) {
    const NoteHit hit = f.hits.at(*at, HitMode::Exact);
    if (hit.note)
      events.push_back(RollEvent::seek(hit.note->start));
    else if (in.editable && !f.draw_mode && g.in_grid(*at))
      draw_note_at(g, at->x, at->y, f.snap, in.duration, false, events);
  }
}

// Whether a note drag still matches the selection it began with: a group drag needs
// the same group selected, a single-note drag no group around its note.
bool drag_matches_selection(const NoteDrag& drag, const NoteSelection& selection) {
  const NoteIdSet* set = selection.set();
  // A drag of a note outside the selected group is valid only as a single-note drag. A set with
  // fewer than two notes does not count as a group.
  if (set && set->size() >= 2)
    return set->count(drag.note) == 0 ? !drag.group : (drag.group && sets_equal(*drag.group, *set));
  return !drag.group;
}

// A running note drag at the pointer (or where the button came up): its preview, or on
// the drop the move or resize events.
void drag_note_to_pointer(const GestureFrame& f, const NoteDrag& drag, const RollNote& note,
                          std::optional<ui::Vec2> release, bool dropped) {
  const RollGeometry& g = f.g;
  GestureOutcome& out = f.out;
  std::vector<RollEvent>& events = f.events;
  ui::Vec2 p = release ? *release : f.current.value_or(drag.press);
  // Holding the pointer to the visible rows keeps the pitch from running past what is on screen;
  // auto-scroll brings further rows into view.
  if (f.visible.is_positive()) p.y = std::clamp(p.y, f.visible.min.y, f.visible.max.y);
  // Stays zero within the dead zone, so an almost vertical drag changes pitch without shifting
  // time. Once the view has scrolled, the dead zone no longer applies.
  double raw = 0.0;
  // Adds the view's own movement to the pointer's: a view scrolled from 1.0 to 1.5 s and a pointer
  // 0.25 s to the right give 0.75 s.
  if (!(std::abs(p.x - drag.press.x) <= kDeadZone && g.view_start == drag.press_view_start))
    raw = (g.view_start - drag.press_view_start) + g.time_at(p.x) - g.time_at(drag.press.x);
  DragRequest request;
  request.resize = drag.zone != HitZone::Body;
  request.edge = drag.zone == HitZone::EndEdge;
  request.time_delta = raw;
  // Rows count downwards and pitch upwards, hence press row minus current row: from 3.5 to 1.4 is
  // 2.1, which rounds to 2 semitones up.
  if (!request.resize)
    request.pitch_delta = base::saturating_round<std::int32_t>(
        drag.press_row - (p.y - g.grid_rect.min.y) / g.row_height);
  // Preview and drop both use these limited deltas rather than the raw request, so the drop lands
  // where the preview showed it.
  const DragResult r =
      group_drag_limits(f.in.notes, f.in.selection, note, request, f.in.duration, f.snap);
  double start = note.start, end = note.end;
  int pitch = note.pitch;
  if (!r.resize) {
    start += r.time_delta;
    end += r.time_delta;
    pitch += r.pitch_delta;
  } else if (r.edge) {
    end += r.time_delta;
  } else {
    start += r.time_delta;
  }
  // Clamped before narrowing, as a negative pitch would wrap around in eight bits.
  const auto new_pitch = static_cast<std::uint8_t>(std::clamp(pitch, 0, 127));
  out.guide = true;
  out.guide_time = r.resize && r.edge ? end : start;
  if (!dropped) {
    if (r.group) {
      out.group_preview = r.resize ? 1 : 0;
      out.group_edge = r.edge ? 1 : 0;
      out.group_pitch_delta = r.pitch_delta;
      out.group_time_delta = r.time_delta;
    } else {
      out.ghost = true;
      out.ghost_note = note.id;
      out.ghost_start = start;
      out.ghost_end = end;
      out.ghost_delta = r.resize ? 0.0 : r.time_delta;
      out.ghost_pitch = new_pitch;
    }
    return;
  }
  f.state.drag_kind = HitZone::None;
  f.memory.remove<NoteDrag>(f.grid.id);
  if (r.group) {
    events.push_back(r.resize ? RollEvent::resize_selection(r.time_delta, r.edge)
                              : RollEvent::move_selection(r.time_delta, r.pitch_delta));
  } else {
    // Selecting comes first, so the dragged note is the selected one by the time its edit is
    // applied.
    events.push_back(RollEvent::select(note.id));
    if (!r.resize)
      events.push_back(RollEvent::move_note(note.id, start, new_pitch));
    else if (r.edge)
      events.push_back(RollEvent::set_note_end(note.id, end));
    else
      events.push_back(RollEvent::set_note_start(note.id, start));
  }
}

void apply_note_drag(const GestureFrame& f) {
  PianoRollState& state = f.state;
  const ui::Response& grid = f.grid;
  std::optional<NoteDrag> drag =
      f.in.editable && state.tool != Tool::Pan ? f.memory.read<NoteDrag>(grid.id) : std::nullopt;
  if (!drag) return;
  const std::optional<ui::Vec2> release = primary_release_point(f.ui);
  // The button came up but the toolkit reported neither a drag nor a click, as can happen when
  // press, move and release share a pass. It is treated as a drop at the release point.
  const bool released_without_drag = release && !drag->started && !grid.clicked_primary;
  const bool dropped = grid.drag_stopped_by(kPrimary) || released_without_drag;
  bool valid = drag_matches_selection(*drag, f.in.selection);
  if (roll_pointer::consume_escape(f.ui)) valid = false;
  const std::optional<RollNote> note = f.in.notes.find(drag->note);

  // Ends the drag without an edit when the note is gone, the selection no longer matches, Escape
  // was pressed, or the button is up with no drop. The last case also clears the record left by a
  // plain click.
  if (!(note && valid && (f.primary_down || dropped))) {
    state.drag_kind = HitZone::None;
    cancel_gesture(f.ui, grid);
    return;
  }
  // The press only made a record; here it becomes a running drag, which the other steps see
  // through drag_kind.
  if (grid.drag_started_by(kPrimary) && f.primary_down && !drag->started) {
    drag->started = true;
    f.memory.write(grid.id, *drag);
    state.drag_note = drag->note;
    state.drag_origin = drag->press;
    state.drag_kind = drag->zone;
  }
  if (state.drag_kind != HitZone::None || released_without_drag)
    drag_note_to_pointer(f, *drag, *note, release, dropped);
  else if (dropped)
    f.memory.remove<NoteDrag>(grid.id);
}

// Auto-scroll while a drag holds the pointer near an edge.
void apply_autoscroll(const GestureFrame& f) {
  const PianoRollState& state = f.state;
  const RollGeometry& g = f.g;
  const ui::Rect& visible = f.visible;
  if (!((state.drag_kind != HitZone::None || state.drawing || state.marquee != MarqueeMode::None) &&
        f.grid.dragged_by(kPrimary) && f.primary_down && f.origin && f.current &&
        visible.is_positive()))
    return;
  // Capped so that a slow frame does not make the view jump.
  const double dt = std::min(static_cast<double>(f.ctx.input().dt), 0.05);
  const float h = edge_autoscroll(f.origin->x, f.current->x, visible.min.x, visible.max.x);
  float v_scroll = 0.0f;
  // Only moving notes and the marquee scroll vertically; resizing and drawing keep their pitch.
  if (state.drag_kind == HitZone::Body || state.marquee != MarqueeMode::None) {
    const float v = edge_autoscroll(f.origin->y, f.current->y, visible.min.y, visible.max.y);
    // Twelve rows a second at full speed, negative because the content moves up when the pointer
    // is near the bottom. The limits stop the grid's edge at the visible edge; the visible part
    // lies within the grid, so the lower limit is at most 0 and the upper at least 0.
    v_scroll = std::clamp(static_cast<float>(dt) * v * -12.0f * g.row_height,
                          visible.max.y - g.grid_rect.max.y, visible.min.y - g.grid_rect.min.y);
  }
  const double width = std::max(g.grid_rect.width(), 1.0f);
  const double rate =
      g.duration > g.view_span ? g.view_span / ((g.duration - g.view_span) * width) : 0.0;
  // At full speed this covers 1.2 view spans a second: a 4 s view moves 0.24 s in a 0.05 s frame.
  const auto scroll = static_cast<float>(std::clamp(
      static_cast<double>(state.scroll) + rate * g.grid_rect.width() * dt * h * 1.2, 0.0, 1.0));
  if (scroll != state.scroll || v_scroll != 0.0f) {
    f.state.scroll = scroll;
    // A pointer held still sends no input, so the next frame must be asked for or the scrolling
    // would stall.
    f.ctx.request_repaint_after(0.016);
  }
  f.out.scroll_delta += v_scroll;
}

// Delete and Backspace remove the selected notes.
void apply_delete_keys(const GestureFrame& f) {
  const GestureInput& in = f.in;
  // A selection held as a set needs keyboard focus on the grid; any other kind makes do with
  // hovering, provided nothing else has focus. Neither works during a gesture.
  if (!(in.editable && in.keyboard && !f.state.is_interacting() &&
        ((in.selection.is_set() && f.grid.has_focus) ||
         (!in.selection.is_set() && f.grid.hovered && !f.ctx.focused()))))
    return;
  ui::InputState& keys = f.ctx.input_mut();
  if (keys.consume_key(ui::Modifiers::none(), ui::Key::delete_) ||
      keys.consume_key(ui::Modifiers::none(), ui::Key::backspace)) {
    if (auto one = in.selection.single())
      f.events.push_back(RollEvent::delete_note(*one));
    else if (in.selection.non_empty())
      f.events.push_back(RollEvent::delete_selection());
  }
}

}  // namespace

GestureOutcome show_gestures(ui::Ui& ui, const ui::Response& grid, const GestureInput& in,
                             PianoRollState& state, std::vector<RollEvent>& events) {
  GestureOutcome out;
  const ui::InputState& input = ui.ctx().input();

  // Without window focus, on a disabled grid, or on an uneditable roll caught
  // mid-gesture, every machine goes idle.
  if (!input.focused || !grid.enabled || (!in.editable && state.is_interacting())) {
    // The roll state and the records in toolkit memory are separate, so both have to be cleared
    // for a gesture to end.
    state.reset_gestures();
    cancel_gesture(ui, grid);
    return out;
  }

  // The note context menu, while open, owns the grid.
  static const NoteContextMenu kNoMenu;
  if (note_context_menu(ui, grid, *in.geometry, in.notes, in.selection, in.editable,
                        in.context_menu ? *in.context_menu : kNoMenu, state, events))
    return out;

  const GestureFrame f = frame_of(ui, grid, in, state, events, out);
  record_note_press(f);
  // Worked out before the note drag step, which clears drag_kind on a drop; marquee and drawing
  // still have to see that pass as belonging to a note.
  const bool pressed_on_note = press_is_on_note(f);
  apply_marquee(f, pressed_on_note);
  apply_drawing(f, pressed_on_note);
  const bool panning = apply_pan(f);

  // Cursor and hovered grip.
  if (const auto grip =
          hover_cursor(ui, grid, f.g, state, panning, in.editable && state.tool != Tool::Pan,
                       f.draw_mode || f.marquee_capable, f.mode, f.hits)) {
    out.grip_rect = grip->rect;
    out.grip_edge = grip->edge == HitZone::EndEdge ? 1 : 0;
  }

  if (state.tool != Tool::Pan && !panning) apply_clicks(f);
  apply_note_drag(f);
  // Runs after the note drag, so a drag begun in this pass can scroll at once and one just dropped
  // no longer does.
  apply_autoscroll(f);
  apply_delete_keys(f);
  return out;
}

}  // namespace ostrel::studio
