/*
 * Turns one frame of pointer input over the canvas into changes to the view and a list of events.
 * handle_canvas_pointer builds a PointerPass and hands it through a fixed chain of steps, hover
 * first because the cursor step reads the hovered note. A step that returns true ends the frame
 * there, so the steps after it do not react to the same gesture. Panning, zooming and drag state
 * go straight into the view, while selection, seeking, auditioning and note edits leave as events.
 * A drag that has not ended in a commit can still be dropped by escape, lost focus or a read-only
 * canvas.
 */
#include "ostrel/pitch/canvas/canvas_pointer.h"

#include <cmath>

#include "base/saturate.h"
#include "ostrel/pitch/canvas/gesture_commit.h"
#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/numeric.h"
#include "ostrel/pitch/canvas/time_drag.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace ostrel::pitch {
namespace {

// Linear search. The pointer returned points into the caller's notes and lasts only as long as
// they do; an id that is no longer in the list gives null.
const CanvasNote* find_note(std::span<const CanvasNote> notes, NoteId id) {
  for (const CanvasNote& n : notes)
    if (n.id == id) return &n;
  return nullptr;
}

// The note after `id` in the list (which is in start order).
const CanvasNote* next_note(std::span<const CanvasNote> notes, NoteId id) {
  // Written as i + 1 < size() because size() - 1 would wrap round on an empty list. The last note
  // has no successor and gives null.
  for (std::size_t i = 0; i + 1 < notes.size(); ++i)
    if (notes[i].id == id) return &notes[i + 1];
  return nullptr;
}

// Holds times left of the take's start at 0. fmax also turns a NaN time into 0.
double time_at(const CanvasLayout& layout, float x) {
  return std::fmax(layout.time_at_x(x), 0.0);
}

// The empty selection is static because callers keep the returned reference; PointerPass holds it
// for the whole frame.
const NoteSelection& selection_of(const PointerInput& in) {
  static const NoteSelection kNone;
  return in.selection ? *in.selection : kNone;
}

DragContext drag_context(const PointerInput& in, const CanvasModifiers& m) {
  DragContext c;
  c.notes = in.notes;
  c.warp_markers = in.warp_markers;
  c.selection = in.selection;
  c.scale = in.scale;
  c.take_length = in.total;
  c.modifiers = m;
  return c;
}

// set_cursor does not call this for the ruler's drags; the kinds not tested here fall through to
// zoom_in.
ui::CursorIcon drag_cursor(const DragPreview& d) {
  if (d.get<DragPreview::Pitch>() || d.get<DragPreview::Property>())
    return ui::CursorIcon::resize_vertical;
  if (const auto* t = d.get<DragPreview::Time>())
    return t->move ? ui::CursorIcon::grabbing : ui::CursorIcon::resize_horizontal;
  if (d.get<DragPreview::Marker>()) return ui::CursorIcon::resize_horizontal;
  if (d.get<DragPreview::Pan>()) return ui::CursorIcon::grabbing;
  return ui::CursorIcon::zoom_in;
}

// Modifiers are tested before the tool because they override it, and ctrl with alt comes before
// ctrl alone. Alt on its own changes nothing here and falls through to the tool's cursor.
ui::CursorIcon hover_cursor(const CanvasModifiers& m, CanvasTool tool, const HoverSummary& hover,
                            ui::Vec2 p, float marker_row_y, const CanvasLayout& layout,
                            const PointerInput& in) {
  const bool on_note = hover.hovered.has_value();
  if (m.ctrl && m.alt) return ui::CursorIcon::zoom_in;
  if (m.ctrl && !m.alt) {
    if (tool == CanvasTool::Pan) return ui::CursorIcon::grab;
    return on_note ? ui::CursorIcon::resize_vertical : ui::CursorIcon::grab;
  }
  if (m.alt && m.command) return ui::CursorIcon::zoom_in;
  if (tool == CanvasTool::Pan) return ui::CursorIcon::grab;
  if (m.command) return on_note ? ui::CursorIcon::resize_vertical : ui::CursorIcon::grab;
  // The placeholder rectangle is never measured: the Select and Warp cases return before using r
  // when no note is hovered.
  const ui::Rect r = hover.hovered_rect.value_or(ui::Rect::nothing());
  switch (tool) {
    case CanvasTool::Select: {
      if (!on_note) return ui::CursorIcon::default_;
      // A note narrower than 24 points has no edge zones, so it shows the vertical cursor over its
      // full width.
      if (r.width() >= 24.0f) {
        // The edge zone grows with the note up to 9 points: a note 30 wide gets 6.6 at each end,
        // one 100 wide gets 9 rather than 22.
        const float e = clamp_value(0.22f * r.width(), 4.5f, 9.0f);
        if (std::fabs(p.x - r.min.x) <= e || std::fabs(p.x - r.max.x) <= e)
          return ui::CursorIcon::resize_horizontal;
      }
      return ui::CursorIcon::resize_vertical;
    }
    case CanvasTool::Draw:
    case CanvasTool::Split:
      return ui::CursorIcon::crosshair;
    case CanvasTool::Formant:
    case CanvasTool::Gain:
    case CanvasTool::Vibrato:
      return ui::CursorIcon::resize_vertical;
    case CanvasTool::Glue:
      return ui::CursorIcon::pointing_hand;
    case CanvasTool::Warp: {
      // The marker is tested first, so it wins where it lies over a note.
      if (warp_marker_at(p.x, p.y, marker_row_y, in.warp_markers, layout))
        return ui::CursorIcon::resize_horizontal;
      if (!on_note) return ui::CursorIcon::default_;
      // The middle of the note shows grab, the ends resize. A note 40 wide has ends of 10 and a
      // middle of 20; at 14 or less the two ends of 7 meet and no middle is left.
      const float e = clamp_value(0.25f * r.width(), 7.0f, 18.0f);
      if (p.x - r.min.x > e && r.max.x - p.x > e) return ui::CursorIcon::grab;
      return ui::CursorIcon::resize_horizontal;
    }
    default:
      return ui::CursorIcon::default_;
  }
}

// One frame's pointer handling over the canvas: the frame's input, read once, and
// the hover summary the steps fill in.
struct PointerPass {
  // Members are initialised in the order they are declared, and ctx, input and pointer each build
  // on the one before, so the declarations below must keep that order.
  PointerPass(ui::Ui& u, const ui::Response& r, float top, const CanvasLayout& l,
              const PointerInput& i, CanvasView& v, CanvasEvents& e)
      : ui(u),
        ctx(u.ctx()),
        input(ctx.input()),
        pointer(input.pointer),
        response(r),
        viewport_top(top),
        layout(l),
        in(i),
        view(v),
        events(e),
        m(CanvasModifiers::from(input.modifiers)),
        transform(ctx.layer_transform(r.layer)),
        selection(selection_of(i)),
        tool(static_cast<CanvasTool>(v.tool)),
        primary_down(pointer.is_down(ui::PointerButton::primary)),
        primary_stopped(r.drag_stopped_by(ui::PointerButton::primary)),
        marker_row_y(u.clip_rect().min.y + 10.0f) {
    // The raw press position goes through the inverse layer transform to reach canvas coordinates;
    // the response's own position is used as it comes.
    if (pointer.press_origin) press_origin = transform.invert(*pointer.press_origin);
    at = response.interact_pointer_pos;
    // Dropping a non-finite position here lets the later steps test only whether there is one.
    if (at && !at->is_finite()) at.reset();
  }

  std::optional<NoteId> hit(ui::Vec2 p) const {
    return note_at_point(p.x, p.y, in.notes, layout, selection, view.drag, in.scale);
  }

  ui::Ui& ui;
  ui::Context& ctx;
  const ui::InputState& input;
  const ui::PointerState& pointer;
  const ui::Response& response;
  const float viewport_top;
  const CanvasLayout& layout;
  const PointerInput& in;
  CanvasView& view;
  CanvasEvents& events;
  const CanvasModifiers m;
  const ui::LayerTransform transform;
  const NoteSelection& selection;
  const CanvasTool tool;
  const bool primary_down;
  const bool primary_stopped;
  const float marker_row_y;
  std::optional<ui::Vec2> press_origin;  // in canvas coordinates
  std::optional<ui::Vec2> at;            // the pointer as the response saw it, when finite
  bool in_canvas = false;
  ui::Vec2 hp;  // the hover position, while in_canvas
  HoverSummary hover;
};

// The position is recorded in the summary even when it falls outside the canvas rectangle;
// in_canvas is what tells the later steps whether hp may be used for hovering.
void track_hover(PointerPass& p) {
  if (!p.response.hovered) return;
  if (const auto pos = p.ctx.pointer_hover_pos(); pos && pos->is_finite()) {
    p.hp = p.transform.invert(*pos);
    p.in_canvas = p.layout.full.contains(p.hp);
    p.hover.pointer = p.hp;
  }
}

// Runs ahead of the early exits, so a click on a read-only canvas clears the focus as well.
void take_focus(PointerPass& p) {
  if (p.response.clicked_primary || (p.response.drag_started && p.primary_down))
    p.ctx.clear_focus();
}

// The pitch is reported over the whole canvas, key column included, but a note is looked for only
// inside the notes area.
void find_hovered_note(PointerPass& p) {
  if (!p.in_canvas) return;
  p.hover.pointer_pitch = pitch_at_y(p.layout, p.hp.y);
  if (!p.layout.notes.contains(p.hp)) return;
  if (const auto id = p.hit(p.hp)) {
    if (const CanvasNote* n = find_note(p.in.notes, *id)) {
      p.hover.hovered = *id;
      p.hover.hovered_rect = note_blob_rect(*n, p.layout, p.view.drag, p.in.scale).rect;
    }
  }
}

// Rows zoom by a sideways drag in the key column; true when the drag is that.
bool zoom_rows_by_key_drag(PointerPass& p) {
  // Judged by where the press began, so the drag stays a row zoom after the pointer has left the
  // key column.
  if (!(p.response.dragged && p.primary_down && p.press_origin &&
        p.layout.key.contains(*p.press_origin)))
    return false;
  const ui::Vec2 d = p.response.drag_delta;
  // Only a clearly sideways movement zooms. A frame's delta of (5, 3) passes, as 5 > 4.2, and
  // gives a factor of 1.06; (5, 4) fails, as 5 < 5.6.
  if (std::fabs(d.x) > 1.0f && std::fabs(d.x) > 1.4f * std::fabs(d.y)) {
    // One frame changes the row height by a factor between 0.85 and 1.18 at most. The anchor is
    // the press point's distance from the viewport's top, so the row that was pressed stays in
    // place.
    p.view.zoom_rows(clamp_value(1.0f + 0.012f * d.x, 0.85f, 1.18f),
                     std::fmax(p.press_origin->y - p.viewport_top, 0.0f));
    p.ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
  } else {
    p.ctx.set_cursor_icon(ui::CursorIcon::grabbing);
  }
  // True for a vertical movement too, which keeps a drag begun on the keys from reaching the pan
  // and edit steps.
  return true;
}

// The pitch is rounded to a whole semitone, so a click a little off a key's centre, say at 60.3,
// still plays 60.
void audition_clicked_key(PointerPass& p) {
  if (p.response.clicked_primary && p.at && p.layout.key.contains(*p.at))
    p.events.push_back({CanvasEvent::AuditionPitch{std::round(pitch_at_y(p.layout, p.at->y))}});
}

// Panning with the secondary button on empty canvas, or the middle button anywhere;
// true when the drag pans.
bool pan_by_drag(PointerPass& p) {
  if (!p.response.dragged) return false;
  // The press point decides, not the present position: a secondary drag that began on a note does
  // not pan, even once it has moved onto empty canvas.
  const bool secondary = p.pointer.is_down(ui::PointerButton::secondary) && p.press_origin &&
                         p.layout.notes.contains(*p.press_origin) && !p.hit(*p.press_origin);
  if (!secondary && !p.pointer.is_down(ui::PointerButton::middle)) return false;
  const TimeView::Range r = p.view.time.visible_range(p.in.total);
  // The content follows the pointer, so a drag to the right moves the start earlier: 100 points
  // across a notes area 800 wide with a window of 4 seconds takes 0.5 seconds off.
  const double s = r.start - static_cast<double>(p.response.drag_delta.x) /
                                 std::fmax(p.layout.notes.width(), 1.0f) * r.window;
  // The latest start that still fills the window: a take of 10 seconds with a window of 4 stops at
  // 6. A take shorter than its window gets 0.
  const double limit = std::fmax(std::fmax(p.in.total, 0.25) - std::fmin(std::fmax(p.in.total, 0.5),
                                                                         std::fmax(r.window, 0.15)),
                                 0.0);
  p.view.time.start = std::isfinite(s) ? std::fmin(std::fmax(s, 0.0), limit) : 0.0;
  p.ctx.set_cursor_icon(ui::CursorIcon::grabbing);
  return true;
}

bool ruler_drag(const CanvasView& view) {
  return view.drag &&
         (view.drag->get<DragPreview::RulerSelect>() || view.drag->get<DragPreview::RulerZoom>());
}

// A read-only canvas edits nothing (the ruler's seek, range and zoom drags are no
// edits and stay); true when the canvas is read-only.
bool drop_edits_when_read_only(PointerPass& p) {
  if (p.in.editable) return false;
  // The caller returns right after this step, so nothing later in the frame would clear an edit
  // that was under way when the canvas became read-only.
  if (p.view.drag && !ruler_drag(p.view)) p.view.drag.reset();
  p.view.marquee.reset();
  p.view.draw_stroke.reset();
  return true;
}

void drop_stale_gestures(PointerPass& p) {
  // Without a gesture to cancel, escape is left unconsumed for other code.
  if (!p.view.has_interaction()) return;
  const bool escape = p.ctx.input_mut().consume_key(ui::Modifiers::none(), ui::Key::escape);
  // On the frame of the release the button is already up. primary_stopped spares the gesture then,
  // so that drive_primary_drag can still commit it.
  if (!p.input.focused || escape || (!p.primary_down && !p.primary_stopped)) {
    p.view.drag.reset();
    p.view.marquee.reset();
    p.view.draw_stroke.reset();
  }
}

void aim_context_menu(PointerPass& p) {
  if (!p.response.clicked_secondary && !p.response.long_touched) return;
  const std::optional<NoteId> id = p.at ? p.hit(*p.at) : std::nullopt;
  // Empty canvas clears the target, so the menu does not act on the note of an earlier one.
  if (!id) {
    p.view.menu_target.reset();
    return;
  }
  p.view.menu_target = MenuTarget{*id, time_at(p.layout, p.at->x)};
  // A note outside the selection becomes the selection. One inside it leaves the selection whole.
  if (!p.selection.contains(*id)) p.events.push_back({CanvasEvent::SelectNotes{{*id}}});
}

// A double click on a note with the Select or Draw tool snaps it to the scale, or
// sets it to its nearest semitone; with a property tool it resets that property.
void double_click_note(PointerPass& p, NoteId id) {
  std::vector<NoteId> ids;
  // A double click on a selected note acts on the whole selection, on another note only on that
  // one.
  if (p.selection.contains(id))
    ids.assign(p.selection.begin(), p.selection.end());
  else
    ids = {id};
  auto set_all = [&](float value, PropertyKind kind) {
    std::vector<NoteValue> values;
    for (NoteId i : ids) values.push_back({i, value});
    p.events.push_back({CanvasEvent::SetProperty{std::move(values), true, kind}});
  };
  switch (p.tool) {
    case CanvasTool::Select:
    case CanvasTool::Draw:
      if (p.view.snap_default) {
        p.events.push_back({CanvasEvent::SnapToScale{ids}});
      } else {
        std::vector<NotePitch> list;
        // Ids without a note are skipped. A target of 61.6 becomes 62, results are held within 24
        // to 96, and a target that is not finite counts as 60 through display_target.
        for (NoteId i : ids)
          if (const CanvasNote* n = find_note(p.in.notes, i))
            list.push_back({i, clamp_value(std::round(display_target(*n)), 24.0f, 96.0f)});
        if (!list.empty()) {
          // The audition has to come first, because the next line moves the list away.
          p.events.push_back({CanvasEvent::AuditionPitch{list.front().pitch}});
          p.events.push_back({CanvasEvent::SetPitches{std::move(list), true}});
        }
      }
      break;
    case CanvasTool::Formant:
      set_all(0.0f, PropertyKind::Formant);
      break;
    case CanvasTool::Gain:
      set_all(0.0f, PropertyKind::Gain);
      break;
    case CanvasTool::Vibrato:
      // Vibrato is reset to 1, unlike gain and formant, which are reset to 0.
      set_all(1.0f, PropertyKind::Vibrato);
      break;
    default:
      break;
  }
}

// Double clicks by tool; off the notes one locates the playhead.
void handle_double_click(PointerPass& p) {
  if (!(p.at && p.layout.notes.contains(*p.at))) return;
  // The playhead's time is held between 0 and the take's length, so a double click beyond the end
  // locates to the end.
  if (const auto id = p.hit(*p.at))
    double_click_note(p, *id);
  else
    p.events.push_back({CanvasEvent::LocateAt{std::fmin(p.in.total, time_at(p.layout, p.at->x))}});
}

void set_cursor(PointerPass& p) {
  if (!p.in_canvas) return;
  // Stays empty outside the notes and the key column, which leaves the cursor as it was. A ruler
  // drag also gets no drag cursor here.
  std::optional<ui::CursorIcon> icon;
  if (p.view.drag && !ruler_drag(p.view)) {
    icon = drag_cursor(*p.view.drag);
  } else if (p.layout.notes.contains(p.hp)) {
    icon = hover_cursor(p.m, p.tool, p.hover, p.hp, p.marker_row_y, p.layout, p.in);
  } else if (p.layout.key.contains(p.hp)) {
    icon = ui::CursorIcon::pointing_hand;
  }
  if (icon) p.ctx.set_cursor_icon(*icon);
}

// A primary drag starts, goes on or ends; true when one of them happened.
bool drive_primary_drag(PointerPass& p) {
  const DragContext dc = drag_context(p.in, p.m);
  auto commit = [&] {
    commit_gesture(p.layout, p.in.notes, p.selection, p.in.scale, p.view, p.events);
  };
  if (p.response.drag_started && p.primary_down) {
    // The drag begins where the button went down rather than where the pointer has got to, so it
    // takes hold of what was pressed. With neither position known the NaN fails the test below and
    // no drag begins.
    const ui::Vec2 o = p.press_origin ? *p.press_origin : p.at.value_or(ui::Vec2{NAN, NAN});
    if (o.is_finite() && p.layout.notes.contains(o)) {
      begin_canvas_drag(o.x, o.y, p.marker_row_y, p.viewport_top, p.layout, dc, p.view, p.events);
      // The pointer may already have travelled by the time the drag is recognised; this applies
      // that distance in the same frame.
      if (p.at && (*p.at - o).length() > 0.5f)
        p.hover.vertical_pan = update_canvas_drag(p.at->x, p.at->y, p.layout, dc, p.view, p.events);
      // A drag can start and stop within one frame, and is then committed at once.
      if (p.primary_stopped) commit();
      return true;
    }
  }
  if (p.response.dragged && p.primary_down && p.at) {
    p.hover.vertical_pan = update_canvas_drag(p.at->x, p.at->y, p.layout, dc, p.view, p.events);
    if (p.primary_stopped) commit();
    return true;
  }
  // Reached when the button is already up at the release: the gesture is committed as the last
  // update left it in the view.
  if (p.primary_stopped) {
    commit();
    return true;
  }
  return false;
}

}  // namespace

HoverSummary handle_canvas_pointer(ui::Ui& ui, const ui::Response& response, float viewport_top,
                                   const CanvasLayout& layout, const PointerInput& in,
                                   CanvasView& view, CanvasEvents& events) {
  PointerPass p(ui, response, viewport_top, layout, in, view, events);
  track_hover(p);
  take_focus(p);
  find_hovered_note(p);
  if (zoom_rows_by_key_drag(p)) return p.hover;
  audition_clicked_key(p);
  if (pan_by_drag(p)) return p.hover;
  if (drop_edits_when_read_only(p)) return p.hover;
  drop_stale_gestures(p);
  aim_context_menu(p);
  // The second click of a double click must not also count as a single one, which would select or
  // seek again.
  const bool double_click = response.clicked_primary && response.double_clicked;
  if (double_click) handle_double_click(p);
  set_cursor(p);
  if (drive_primary_drag(p)) return p.hover;
  if (response.clicked_primary && !double_click && p.at && layout.notes.contains(*p.at))
    handle_canvas_click(ui, p.at->x, p.at->y, layout, in, view, events);
  return p.hover;
}

// Handles a single click that was not part of a drag or double click. It reads the modifiers
// itself; with ctrl, command or the Pan tool the click does nothing.
void handle_canvas_click(ui::Ui& ui, float x, float y, const CanvasLayout& layout,
                         const PointerInput& in, CanvasView& view, CanvasEvents& events) {
  const CanvasModifiers m = CanvasModifiers::from(ui.ctx().input().modifiers);
  const auto tool = static_cast<CanvasTool>(view.tool);
  if (m.ctrl || m.command || tool == CanvasTool::Pan) return;
  const NoteSelection& selection = selection_of(in);
  const std::optional<NoteId> id =
      note_at_point(x, y, in.notes, layout, selection, view.drag, in.scale);
  const CanvasNote* note = id ? find_note(in.notes, *id) : nullptr;
  // Limited to the take's length, so a click past the end seeks to the end.
  const double t = std::fmin(in.total, time_at(layout, x));
  if (tool == CanvasTool::Split) {
    if (!note) return;
    const ui::Rect r = note_blob_rect(*note, layout, view.drag, in.scale).rect;
    const CanvasNote* next = next_note(in.notes, note->id);
    // A Split click within 9 points of the note's right edge, or with alt, joins it to the next
    // note instead. With the edge at 200, a click at 193 glues and one at 180 splits. The last
    // note has nothing to join, so it is split in either case.
    if ((std::fabs(r.max.x - x) <= 9.0f || m.alt) && next)
      events.push_back({CanvasEvent::GlueNotes{note->id, next->id}});
    else
      events.push_back({CanvasEvent::SplitNote{note->id, time_at(layout, x)}});
    return;
  }
  if (tool == CanvasTool::Glue) {
    if (note)
      if (const CanvasNote* next = next_note(in.notes, note->id))
        events.push_back({CanvasEvent::GlueNotes{note->id, next->id}});
    return;
  }
  if (m.shift) {
    // A copy, since the input's selection is const; the change travels in the event.
    NoteSelection set = selection;
    if (note) {
      // Toggles the note: erase reports 0 when the note was not selected, and it is then inserted.
      if (!set.erase(note->id)) set.insert(note->id);
      events.push_back({CanvasEvent::AuditionPitch{note->target_pitch}});
    } else {
      // A shift click on empty canvas seeks and sends the selection on unchanged, whereas a plain
      // click there clears it.
      events.push_back({CanvasEvent::Seek{t}});
    }
    events.push_back({CanvasEvent::SelectNotes{std::move(set)}});
    return;
  }
  if (note) {
    events.push_back({CanvasEvent::AuditionPitch{note->target_pitch}});
    events.push_back({CanvasEvent::SelectNotes{{note->id}}});
  } else {
    events.push_back({CanvasEvent::Seek{t}});
    events.push_back({CanvasEvent::SelectNotes{{}}});
  }
}

}  // namespace ostrel::pitch
