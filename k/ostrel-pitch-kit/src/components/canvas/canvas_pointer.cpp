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

const CanvasNote* find_note(std::span<const CanvasNote> notes, NoteId id) {
  for (const CanvasNote& n : notes)
    if (n.id == id) return &n;
  return nullptr;
}

// The note after `id` in the list (which is in start order).
const CanvasNote* next_note(std::span<const CanvasNote> notes, NoteId id) {
  for (std::size_t i = 0; i + 1 < notes.size(); ++i)
    if (notes[i].id == id) return &notes[i + 1];
  return nullptr;
}

double time_at(const CanvasLayout& layout, float x) {
  return std::fmax(layout.time_at_x(x), 0.0);
}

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

ui::CursorIcon drag_cursor(const DragPreview& d) {
  if (d.get<DragPreview::Pitch>() || d.get<DragPreview::Property>())
    return ui::CursorIcon::resize_vertical;
  if (const auto* t = d.get<DragPreview::Time>())
    return t->move ? ui::CursorIcon::grabbing : ui::CursorIcon::resize_horizontal;
  if (d.get<DragPreview::Marker>()) return ui::CursorIcon::resize_horizontal;
  if (d.get<DragPreview::Pan>()) return ui::CursorIcon::grabbing;
  return ui::CursorIcon::zoom_in;
}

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
  const ui::Rect r = hover.hovered_rect.value_or(ui::Rect::nothing());
  switch (tool) {
    case CanvasTool::Select: {
      if (!on_note) return ui::CursorIcon::default_;
      if (r.width() >= 24.0f) {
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
      if (warp_marker_at(p.x, p.y, marker_row_y, in.warp_markers, layout))
        return ui::CursorIcon::resize_horizontal;
      if (!on_note) return ui::CursorIcon::default_;
      const float e = clamp_value(0.25f * r.width(), 7.0f, 18.0f);
      if (p.x - r.min.x > e && r.max.x - p.x > e) return ui::CursorIcon::grab;
      return ui::CursorIcon::resize_horizontal;
    }
    default:
      return ui::CursorIcon::default_;
  }
}

}  // namespace

HoverSummary handle_canvas_pointer(ui::Ui& ui, const ui::Response& response, float viewport_top,
                                   const CanvasLayout& layout, const PointerInput& in,
                                   CanvasView& view, CanvasEvents& events) {
  ui::Context& ctx = ui.ctx();
  const ui::InputState& input = ctx.input();
  const ui::PointerState& pointer = input.pointer;
  const CanvasModifiers m = CanvasModifiers::from(input.modifiers);
  const ui::LayerTransform transform = ctx.layer_transform(response.layer);
  const NoteSelection& selection = selection_of(in);
  const auto tool = static_cast<CanvasTool>(view.tool);
  const bool primary_down = pointer.is_down(ui::PointerButton::primary);
  const bool primary_stopped = response.drag_stopped_by(ui::PointerButton::primary);
  const float marker_row_y = ui.clip_rect().min.y + 10.0f;
  std::optional<ui::Vec2> press_origin;
  if (pointer.press_origin) press_origin = transform.invert(*pointer.press_origin);
  std::optional<ui::Vec2> at = response.interact_pointer_pos;
  if (at && !at->is_finite()) at.reset();
  auto hit = [&](ui::Vec2 p) {
    return note_at_point(p.x, p.y, in.notes, layout, selection, view.drag, in.scale);
  };

  HoverSummary hover;
  // 1. Hover.
  bool in_canvas = false;
  ui::Vec2 hp;
  if (response.hovered) {
    if (const auto pos = ctx.pointer_hover_pos(); pos && pos->is_finite()) {
      hp = transform.invert(*pos);
      in_canvas = layout.full.contains(hp);
      hover.pointer = hp;
    }
  }
  // 2. Focus.
  if (response.clicked_primary || (response.drag_started && primary_down)) ctx.clear_focus();
  // 3. The note and pitch under the pointer.
  if (in_canvas) {
    hover.pointer_pitch = pitch_at_y(layout, hp.y);
    if (layout.notes.contains(hp)) {
      if (const auto id = hit(hp)) {
        if (const CanvasNote* n = find_note(in.notes, *id)) {
          hover.hovered = *id;
          hover.hovered_rect = note_blob_rect(*n, layout, view.drag, in.scale).rect;
        }
      }
    }
  }
  // 4. Rows zoom by a sideways drag in the key column.
  if (response.dragged && primary_down && press_origin && layout.key.contains(*press_origin)) {
    const ui::Vec2 d = response.drag_delta;
    if (std::fabs(d.x) > 1.0f && std::fabs(d.x) > 1.4f * std::fabs(d.y)) {
      view.zoom_rows(clamp_value(1.0f + 0.012f * d.x, 0.85f, 1.18f),
                     std::fmax(press_origin->y - viewport_top, 0.0f));
      ctx.set_cursor_icon(ui::CursorIcon::resize_vertical);
    } else {
      ctx.set_cursor_icon(ui::CursorIcon::grabbing);
    }
    return hover;
  }
  // 5. A click on a key auditions it.
  if (response.clicked_primary && at && layout.key.contains(*at))
    events.push_back({CanvasEvent::AuditionPitch{std::round(pitch_at_y(layout, at->y))}});
  // 6. Panning with the secondary button on empty canvas, or the middle button anywhere.
  if (response.dragged) {
    const bool secondary = pointer.is_down(ui::PointerButton::secondary) && press_origin &&
                           layout.notes.contains(*press_origin) && !hit(*press_origin);
    if (secondary || pointer.is_down(ui::PointerButton::middle)) {
      const TimeView::Range r = view.time.visible_range(in.total);
      const double s = r.start - static_cast<double>(response.drag_delta.x) /
                                     std::fmax(layout.notes.width(), 1.0f) * r.window;
      const double limit =
          std::fmax(std::fmax(in.total, 0.25) -
                        std::fmin(std::fmax(in.total, 0.5), std::fmax(r.window, 0.15)),
                    0.0);
      view.time.start = std::isfinite(s) ? std::fmin(std::fmax(s, 0.0), limit) : 0.0;
      ctx.set_cursor_icon(ui::CursorIcon::grabbing);
      return hover;
    }
  }
  // 7. A read-only canvas edits nothing (the ruler's seek, range and zoom drags are no
  // edits and stay).
  if (!in.editable) {
    if (view.drag && !view.drag->get<DragPreview::RulerSelect>() &&
        !view.drag->get<DragPreview::RulerZoom>())
      view.drag.reset();
    view.marquee.reset();
    view.draw_stroke.reset();
    return hover;
  }
  // 8. Stale gestures drop without events.
  if (view.has_interaction()) {
    const bool escape = ctx.input_mut().consume_key(ui::Modifiers::none(), ui::Key::escape);
    if (!input.focused || escape || (!primary_down && !primary_stopped)) {
      view.drag.reset();
      view.marquee.reset();
      view.draw_stroke.reset();
    }
  }
  // 9. The context menu's target.
  if (response.clicked_secondary || response.long_touched) {
    const std::optional<NoteId> id = at ? hit(*at) : std::nullopt;
    if (id) {
      view.menu_target = MenuTarget{*id, time_at(layout, at->x)};
      if (!selection.contains(*id)) events.push_back({CanvasEvent::SelectNotes{{*id}}});
    } else {
      view.menu_target.reset();
    }
  }
  // 10. Double clicks by tool.
  const bool double_click = response.clicked_primary && response.double_clicked;
  if (double_click && at && layout.notes.contains(*at)) {
    if (const auto id = hit(*at)) {
      std::vector<NoteId> ids;
      if (selection.contains(*id))
        ids.assign(selection.begin(), selection.end());
      else
        ids = {*id};
      auto set_all = [&](float value, PropertyKind kind) {
        std::vector<NoteValue> values;
        for (NoteId i : ids) values.push_back({i, value});
        events.push_back({CanvasEvent::SetProperty{std::move(values), true, kind}});
      };
      switch (tool) {
        case CanvasTool::Select:
        case CanvasTool::Draw:
          if (view.snap_default) {
            events.push_back({CanvasEvent::SnapToScale{ids}});
          } else {
            std::vector<NotePitch> list;
            for (NoteId i : ids)
              if (const CanvasNote* n = find_note(in.notes, i))
                list.push_back({i, clamp_value(std::round(display_target(*n)), 24.0f, 96.0f)});
            if (!list.empty()) {
              events.push_back({CanvasEvent::AuditionPitch{list.front().pitch}});
              events.push_back({CanvasEvent::SetPitches{std::move(list), true}});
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
          set_all(1.0f, PropertyKind::Vibrato);
          break;
        default:
          break;
      }
    } else {
      events.push_back({CanvasEvent::LocateAt{std::fmin(in.total, time_at(layout, at->x))}});
    }
  }
  // 11. The cursor.
  if (in_canvas) {
    std::optional<ui::CursorIcon> icon;
    if (view.drag && !view.drag->get<DragPreview::RulerSelect>() &&
        !view.drag->get<DragPreview::RulerZoom>()) {
      icon = drag_cursor(*view.drag);
    } else if (layout.notes.contains(hp)) {
      icon = hover_cursor(m, tool, hover, hp, marker_row_y, layout, in);
    } else if (layout.key.contains(hp)) {
      icon = ui::CursorIcon::pointing_hand;
    }
    if (icon) ctx.set_cursor_icon(*icon);
  }
  const DragContext dc = drag_context(in, m);
  // 12. A primary drag starts.
  if (response.drag_started && primary_down) {
    const ui::Vec2 p = press_origin ? *press_origin : at.value_or(ui::Vec2{NAN, NAN});
    if (p.is_finite() && layout.notes.contains(p)) {
      begin_canvas_drag(p.x, p.y, marker_row_y, viewport_top, layout, dc, view, events);
      if (at && (*at - p).length() > 0.5f)
        hover.vertical_pan = update_canvas_drag(at->x, at->y, layout, dc, view, events);
      if (primary_stopped) commit_gesture(layout, in.notes, selection, in.scale, view, events);
      return hover;
    }
  }
  // 13. It goes on.
  if (response.dragged && primary_down && at) {
    hover.vertical_pan = update_canvas_drag(at->x, at->y, layout, dc, view, events);
    if (primary_stopped) commit_gesture(layout, in.notes, selection, in.scale, view, events);
    return hover;
  }
  // 14. It ends.
  if (primary_stopped) {
    commit_gesture(layout, in.notes, selection, in.scale, view, events);
    return hover;
  }
  // 15. A single click.
  if (response.clicked_primary && !double_click && at && layout.notes.contains(*at))
    handle_canvas_click(ui, at->x, at->y, layout, in, view, events);
  return hover;
}

void handle_canvas_click(ui::Ui& ui, float x, float y, const CanvasLayout& layout,
                         const PointerInput& in, CanvasView& view, CanvasEvents& events) {
  const CanvasModifiers m = CanvasModifiers::from(ui.ctx().input().modifiers);
  const auto tool = static_cast<CanvasTool>(view.tool);
  if (m.ctrl || m.command || tool == CanvasTool::Pan) return;
  const NoteSelection& selection = selection_of(in);
  const std::optional<NoteId> id =
      note_at_point(x, y, in.notes, layout, selection, view.drag, in.scale);
  const CanvasNote* note = id ? find_note(in.notes, *id) : nullptr;
  const double t = std::fmin(in.total, time_at(layout, x));
  if (tool == CanvasTool::Split) {
    if (!note) return;
    const ui::Rect r = note_blob_rect(*note, layout, view.drag, in.scale).rect;
    const CanvasNote* next = next_note(in.notes, note->id);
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
    NoteSelection set = selection;
    if (note) {
      if (!set.erase(note->id)) set.insert(note->id);
      events.push_back({CanvasEvent::AuditionPitch{note->target_pitch}});
    } else {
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
