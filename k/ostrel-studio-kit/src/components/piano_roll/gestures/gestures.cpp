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
  const auto& events = ui.ctx().input().events;
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if (it->kind == ui::EventKind::pointer_button && !it->pressed &&
        it->button == ui::PointerButton::primary && it->pos.is_finite())
      return roll_pointer::to_layer(ui, it->pos);
  return std::nullopt;
}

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

std::optional<std::pair<double, double>> new_note_span(double t, const SnapSpec& snap,
                                                       double view_span, double duration) {
  double start = 0.0, end = 0.0;
  if (snap.enabled && snap.step > 0.0) {
    const double h = std::max(duration - kMinNote, 0.0);
    const double k = std::floor((std::min(t, h) - snap.origin) / snap.step + 1e-9);
    start = std::max(snap.origin + k * snap.step, 0.0);
    end = snap.origin + (k + 1.0) * snap.step;
  } else {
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

float edge_autoscroll(float reference, float pointer, float low, float high) {
  const float zone = std::min((high - low) * 0.25f, 32.0f);
  if (!(zone > 0.0f)) return 0.0f;
  if (pointer > reference + 2.0f) return std::clamp((pointer - (high - zone)) / zone, 0.0f, 1.0f);
  if (pointer < reference - 2.0f) return std::clamp((pointer - (low + zone)) / zone, -1.0f, 0.0f);
  return 0.0f;
}

void cancel_gesture(ui::Ui& ui, const ui::Response& grid) {
  ui::Context& ctx = ui.ctx();
  if (ui::dragged_id(ctx) == grid.id) ui::stop_dragging(ctx);
  ctx.memory().remove<NoteDrag>(grid.id);
  ctx.memory().remove<PanDrag>(pan_id(grid));
}

GestureOutcome show_gestures(ui::Ui& ui, const ui::Response& grid, const GestureInput& in,
                             PianoRollState& state, std::vector<RollEvent>& events) {
  GestureOutcome out;
  const RollGeometry& g = *in.geometry;
  ui::Context& ctx = ui.ctx();
  const ui::InputState& input = ctx.input();
  const ui::PointerState& pointer = input.pointer;
  ui::Memory& memory = ctx.memory();
  const ui::PointerButton primary = ui::PointerButton::primary;
  const ui::PointerButton middle = ui::PointerButton::middle;

  // 0. Guard: without window focus, on a disabled grid, or on an uneditable roll caught
  // mid-gesture, every machine goes idle.
  if (!input.focused || !grid.enabled || (!in.editable && state.is_interacting())) {
    state.reset_gestures();
    cancel_gesture(ui, grid);
    return out;
  }

  // 1. The note context menu, while open, owns the grid.
  static const NoteContextMenu kNoMenu;
  if (note_context_menu(ui, grid, g, in.notes, in.selection, in.editable,
                        in.context_menu ? *in.context_menu : kNoMenu, state, events))
    return out;

  // 2. Modes of the frame.
  const ui::Modifiers mods = input.modifiers;
  const bool ctrl = mods.command_held();
  const std::optional<Tool> effective = in.editable ? std::optional<Tool>(state.tool) : std::nullopt;
  const HitMode mode = hit_mode_of(effective);
  const SnapSpec snap = snap_spec_of(state, g, mods.alt);
  const bool draw_mode = in.editable && state.tool == Tool::Draw && !ctrl;
  const bool marquee_capable =
      in.editable && state.tool == Tool::Select && !ctrl && in.selection.is_set();
  const HitContext hits{&in.notes, &in.selection, &g, &in.plan};
  const std::optional<ui::Vec2> origin = roll_pointer::press_origin(ui);
  const std::optional<ui::Vec2> current = roll_pointer::current(ui);
  const bool primary_down = pointer.is_down(primary);
  const ui::Rect visible = g.grid_rect.intersect(ui.clip_rect());

  // 3. A press on a note begins a note drag record.
  if (in.editable && (state.tool == Tool::Select || state.tool == Tool::Draw) && !ctrl &&
      grid.pressed && pointer.button_pressed(primary) && origin) {
    const NoteHit hit = hits.at(*origin, mode);
    if (hit.note) {
      NoteDrag drag;
      drag.note = hit.note->id;
      drag.press = *origin;
      drag.zone = hit.zone;
      drag.press_view_start = g.view_start;
      drag.press_row = (origin->y - g.grid_rect.min.y) / g.row_height;
      if (in.selection.is_group_with(hit.note->id))
        drag.group = std::make_shared<const NoteIdSet>(*in.selection.set());
      memory.write(grid.id, std::move(drag));
    }
  }

  // 4. Whether this frame's press is on a note.
  bool pressed_on_note = true;
  if (state.drag_kind == HitZone::None)
    pressed_on_note = origin && hits.at(*origin, mode).note.has_value();

  // 5. Marquee.
  const MarqueeFrame marquee = update_marquee(ui, grid, g, marquee_capable, pressed_on_note, state);
  if (marquee.rect && grid.drag_stopped_by(primary)) {
    events.push_back(RollEvent::select_many(marquee_selection(in.notes, g, in.plan, *marquee.rect),
                                            marquee.mode == MarqueeMode::Add));
    state.marquee = MarqueeMode::None;
  } else if (marquee.rect) {
    out.marquee_rect = *marquee.rect;
    out.marquee_mode = static_cast<std::uint8_t>(marquee.mode);
  }

  // 6. Drawing.
  if (draw_mode && !pressed_on_note && grid.drag_started_by(primary) && primary_down && origin &&
      g.in_grid(*origin)) {
    state.drawing = true;
    state.draw_start = g.time_at(origin->x);
    state.draw_pitch = g.pitch_at(origin->y);
  }
  if (state.drawing && draw_mode) {
    if (roll_pointer::consume_escape(ui)) {
      state.drawing = false;
    } else {
      const float x = current ? current->x : g.x_of(state.draw_start);
      double cell_start = 0.0, cell_end = 0.0, t = 0.0;
      if (snap.enabled) {
        const double a = std::min(state.draw_start, std::max(in.duration - kMinNote, 0.0));
        const double k = std::floor((a - snap.origin) / snap.step + 1e-9);
        cell_start = std::max(snap.origin + k * snap.step, 0.0);
        cell_end = std::min(snap.origin + (k + 1.0) * snap.step, in.duration);
        t = snap_time(snap.origin, snap.step, g.time_at(x), in.duration);
      } else {
        cell_start = state.draw_start;
        cell_end = std::min(state.draw_start + 0.15, in.duration);
        t = g.time_at(x);
      }
      double start = 0.0, end = 0.0, guide = 0.0;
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
      if (primary_down && !grid.drag_stopped_by(primary)) {
        out.guide = true;
        out.guide_time = guide;
        if (long_enough) {
          out.draw_preview = true;
          out.preview_start = start;
          out.preview_pitch = state.draw_pitch;
          out.preview_end = end;
        }
      } else {
        state.drawing = false;
        if (long_enough) {
          events.push_back(RollEvent::add_note(start, end, state.draw_pitch));
          events.push_back(RollEvent::audition_note(state.draw_pitch, kAddVelocity));
        }
      }
    }
  } else if (state.drawing) {
    roll_pointer::consume_escape(ui);
    state.drawing = false;
  }

  // 7. Background pan.
  const ui::Id pan_key = pan_id(grid);
  std::optional<PanDrag> pan = memory.read<PanDrag>(pan_key);
  if (!pan && state.drag_kind == HitZone::None && origin && g.in_grid(*origin)) {
    const bool by_middle = (grid.drag_started_by(middle) || grid.dragged_by(middle)) &&
                           pointer.is_down(middle);
    bool by_primary = false;
    if ((grid.drag_started_by(primary) || grid.dragged_by(primary)) && primary_down) {
      by_primary = ctrl || state.tool == Tool::Pan ||
                   (!draw_mode && !marquee_capable &&
                    (!in.editable || !hits.at(*origin, mode).note));
    }
    if (by_middle || by_primary) pan = PanDrag{state.scroll, origin->x, origin->y};
  }
  bool panning = false;
  if (pan) {
    const bool escape = roll_pointer::consume_escape(ui);
    panning = !grid.drag_stopped && (primary_down || pointer.is_down(middle)) && !escape;
    if (panning) {
      if (grid.dragged && current) {
        if (g.view_span < g.duration) {
          const double s =
              pan->scroll - static_cast<double>(current->x - pan->press_x) * g.view_span /
                                ((g.duration - g.view_span) *
                                 static_cast<double>(std::max(g.grid_rect.width(), 1.0f)));
          state.scroll = static_cast<float>(std::clamp(s, 0.0, 1.0));
        }
        out.scroll_delta = current->y - pan->last_y;
        pan->last_y = current->y;
      }
      memory.write(pan_key, *pan);
    } else {
      memory.remove<PanDrag>(pan_key);
      // Escape ends the pan for good: the drag held on would start a new one.
      if (escape) cancel_gesture(ui, grid);
    }
  }

  // 8. Cursor and hovered grip.
  if (const auto grip = hover_cursor(ui, grid, g, state, panning,
                                     in.editable && state.tool != Tool::Pan,
                                     draw_mode || marquee_capable, mode, hits)) {
    out.grip_rect = grip->rect;
    out.grip_edge = grip->edge == HitZone::EndEdge ? 1 : 0;
  }

  // 9. Press audition, click and double click.
  if (state.tool != Tool::Pan && !panning) {
    const std::optional<ui::Vec2> point =
        pointer.button_pressed(primary) ? origin : grid.interact_pointer_pos;
    if ((grid.pressed || grid.clicked_primary) && point) {
      if (g.in_keys(*point)) {
        events.push_back(RollEvent::audition_pitch(g.pitch_at(point->y)));
      } else {
        const NoteHit hit = hits.at(*point, mode);
        if (hit.note && !mods.shift && (hit.zone == HitZone::Body || !in.editable))
          events.push_back(RollEvent::audition_note(hit.note->pitch, hit.note->velocity));
      }
    }
    const auto at = grid.interact_pointer_pos;
    if (grid.clicked_primary && at && !g.in_keys(*at)) {
      const NoteHit hit = hits.at(*at, HitMode::Exact);
      if (hit.note) {
        const bool toggle = in.editable && in.selection.is_set() && mods.shift;
        events.push_back(toggle ? RollEvent::toggle_select(hit.note->id)
                                : RollEvent::select(hit.note->id));
      } else if (draw_mode && g.in_grid(*at)) {
        draw_note_at(g, at->x, at->y, snap, in.duration, true, events);
      } else if (!(marquee_capable && mods.shift)) {
        events.push_back(RollEvent::clear_selection());
        if (g.in_grid(*at)) events.push_back(RollEvent::seek(g.time_at(at->x)));
      }
    }
    if (grid.clicked_primary && grid.double_clicked && at) {
      const NoteHit hit = hits.at(*at, HitMode::Exact);
      if (hit.note)
        events.push_back(RollEvent::seek(hit.note->start));
      else if (in.editable && !draw_mode && g.in_grid(*at))
        draw_note_at(g, at->x, at->y, snap, in.duration, false, events);
    }
  }

  // 10. Note drag.
  std::optional<NoteDrag> drag =
      in.editable && state.tool != Tool::Pan ? memory.read<NoteDrag>(grid.id) : std::nullopt;
  if (drag) {
    const std::optional<ui::Vec2> release = primary_release_point(ui);
    const bool released_without_drag = release && !drag->started && !grid.clicked_primary;
    const bool dropped = grid.drag_stopped_by(primary) || released_without_drag;
    bool valid = false;
    const NoteIdSet* set = in.selection.set();
    if (set && set->size() >= 2) {
      valid = set->count(drag->note) == 0 ? !drag->group
                                          : (drag->group && sets_equal(*drag->group, *set));
    } else {
      valid = !drag->group;
    }
    if (roll_pointer::consume_escape(ui)) valid = false;
    const std::optional<RollNote> note = in.notes.find(drag->note);

    if (note && valid && (primary_down || dropped)) {
      if (grid.drag_started_by(primary) && primary_down && !drag->started) {
        drag->started = true;
        memory.write(grid.id, *drag);
        state.drag_note = drag->note;
        state.drag_origin = drag->press;
        state.drag_kind = drag->zone;
      }
      if (state.drag_kind != HitZone::None || released_without_drag) {
        ui::Vec2 p = release ? *release : current.value_or(drag->press);
        if (visible.is_positive()) p.y = std::clamp(p.y, visible.min.y, visible.max.y);
        double raw = 0.0;
        if (!(std::abs(p.x - drag->press.x) <= kDeadZone && g.view_start == drag->press_view_start))
          raw = (g.view_start - drag->press_view_start) + g.time_at(p.x) - g.time_at(drag->press.x);
        DragRequest request;
        request.resize = drag->zone != HitZone::Body;
        request.edge = drag->zone == HitZone::EndEdge;
        request.time_delta = raw;
        if (!request.resize)
          request.pitch_delta = base::saturating_round<std::int32_t>(
              drag->press_row - (p.y - g.grid_rect.min.y) / g.row_height);
        const DragResult r =
            group_drag_limits(in.notes, in.selection, *note, request, in.duration, snap);
        double start = note->start, end = note->end;
        int pitch = note->pitch;
        if (!r.resize) {
          start += r.time_delta;
          end += r.time_delta;
          pitch += r.pitch_delta;
        } else if (r.edge) {
          end += r.time_delta;
        } else {
          start += r.time_delta;
        }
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
            out.ghost_note = note->id;
            out.ghost_start = start;
            out.ghost_end = end;
            out.ghost_delta = r.resize ? 0.0 : r.time_delta;
            out.ghost_pitch = new_pitch;
          }
        } else {
          state.drag_kind = HitZone::None;
          memory.remove<NoteDrag>(grid.id);
          if (r.group) {
            events.push_back(r.resize ? RollEvent::resize_selection(r.time_delta, r.edge)
                                      : RollEvent::move_selection(r.time_delta, r.pitch_delta));
          } else {
            events.push_back(RollEvent::select(note->id));
            if (!r.resize)
              events.push_back(RollEvent::move_note(note->id, start, new_pitch));
            else if (r.edge)
              events.push_back(RollEvent::set_note_end(note->id, end));
            else
              events.push_back(RollEvent::set_note_start(note->id, start));
          }
        }
      } else if (dropped) {
        memory.remove<NoteDrag>(grid.id);
      }
    } else {
      state.drag_kind = HitZone::None;
      cancel_gesture(ui, grid);
    }
  }

  // 11. Auto-scroll while a drag holds the pointer near an edge.
  if ((state.drag_kind != HitZone::None || state.drawing || state.marquee != MarqueeMode::None) &&
      grid.dragged_by(primary) && primary_down && origin && current && visible.is_positive()) {
    const double dt = std::min(static_cast<double>(input.dt), 0.05);
    const float h = edge_autoscroll(origin->x, current->x, visible.min.x, visible.max.x);
    float v_scroll = 0.0f;
    if (state.drag_kind == HitZone::Body || state.marquee != MarqueeMode::None) {
      const float v = edge_autoscroll(origin->y, current->y, visible.min.y, visible.max.y);
      v_scroll = std::clamp(static_cast<float>(dt) * v * -12.0f * g.row_height,
                            visible.max.y - g.grid_rect.max.y, visible.min.y - g.grid_rect.min.y);
    }
    const double width = std::max(g.grid_rect.width(), 1.0f);
    const double rate =
        g.duration > g.view_span ? g.view_span / ((g.duration - g.view_span) * width) : 0.0;
    const auto scroll = static_cast<float>(std::clamp(
        static_cast<double>(state.scroll) + rate * g.grid_rect.width() * dt * h * 1.2, 0.0, 1.0));
    if (scroll != state.scroll || v_scroll != 0.0f) {
      state.scroll = scroll;
      ctx.request_repaint_after(0.016);
    }
    out.scroll_delta += v_scroll;
  }

  // 12. Delete keys.
  if (in.editable && in.keyboard && !state.is_interacting() &&
      ((in.selection.is_set() && grid.has_focus) ||
       (!in.selection.is_set() && grid.hovered && !ctx.focused()))) {
    ui::InputState& keys = ctx.input_mut();
    if (keys.consume_key(ui::Modifiers::none(), ui::Key::delete_) ||
        keys.consume_key(ui::Modifiers::none(), ui::Key::backspace)) {
      if (auto one = in.selection.single())
        events.push_back(RollEvent::delete_note(*one));
      else if (in.selection.non_empty())
        events.push_back(RollEvent::delete_selection());
    }
  }
  return out;
}

}  // namespace ostrel::studio
