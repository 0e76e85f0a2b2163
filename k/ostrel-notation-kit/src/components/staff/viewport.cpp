/*
 * Runs one staff for one frame, from layout to the action the user asked for. staff_view engraves
 * the staff, reserves its space, handles the note menu and the pitch drag, paints, and leaves what
 * remains of the pointer input to pointer_action. Hit tests work in engraving coordinates, so
 * screen points have the origin subtracted first. The drag and the menu target live in the
 * toolkit's memory between frames. Menu and drag take precedence, in that order, over selecting
 * and seeking.
 */
#include "ostrel/notation/staff/viewport.h"

#include <algorithm>
#include <cmath>

#include "engrave/staff/notation_operations.h"
#include "ostrel/theme/theme.h"
#include "ui/menu.h"

namespace ostrel::notation {

const engrave::PlacedNote* note_head_at(const engrave::NotationPlacement& placement, ui::Vec2 p,
                                        float s) {
  const engrave::PlacedNote* best = nullptr;
  float best_d = 0;
  for (const engrave::PlacedNote& note : placement.notes) {
    // The shift binds tighter than the mask, so this asks for bit 0 set and bits 8 to 15 zero.
    // Such a head gets the wider box: at a spacing of 10 it reaches 10.94 to either side instead
    // of 8.4, leaving the slack aside.
    const bool whole = (note.glyph_code & 1) != 0 && (note.glyph_code >> 8 & 0xff) == 0;
    const float w = whole ? 1.688f : 1.18f;
    const float dx = p.x - note.head_x, dy = p.y - note.head_y;
    // A point on the box's edge, as the pointer reports it, may round a hair outside.
    const float slack = 1e-4f * s;
    if (std::abs(dx) > w * s / 2 + 0.25f * s + slack || std::abs(dy) > 0.55f * s + slack) continue;
    const float d = dx * dx + dy * dy;
    // Boxes of close heads can overlap, so the nearest centre wins; at equal distance the earlier
    // note stays.
    if (best == nullptr || d < best_d) best = &note, best_d = d;
  }
  return best;
}

std::optional<NoteHit> note_at(const engrave::NotationPlacement& placement, ui::Vec2 p, float s) {
  // A rest is considered only when no head is hit, even if the rest's centre is nearer.
  if (const engrave::PlacedNote* head = note_head_at(placement, p, s)) {
    return NoteHit{head->note_id, head->span_index, false};
  }
  const engrave::PlacedRest* best = nullptr;
  float best_d = 0;
  for (const engrave::PlacedRest& rest : placement.rests) {
    const float dx = p.x - rest.x, dy = p.y - rest.y;
    if (std::abs(dx) > 0.95f * s || std::abs(dy) > 1.25f * s) continue;
    const float d = dx * dx + dy * dy;
    if (best == nullptr || d < best_d) best = &rest, best_d = d;
  }
  if (best == nullptr) return std::nullopt;
  return NoteHit{best->rest_id, best->span_index, true};
}

std::optional<std::uint64_t> measure_at(const std::vector<engrave::StaffSystem>& systems,
                                        ui::Vec2 p) {
  for (const engrave::StaffSystem& system : systems) {
    if (p.y < system.top_y || p.y > system.bottom_y) continue;
    for (const engrave::SystemMeasure& m : system.measures) {
      // Both edges count as inside, so a point on an edge shared by two measures belongs to the
      // earlier one.
      if (p.x >= m.left_x && p.x <= m.right_x) return m.span_index;
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> target_span(const StaffView& view, std::uint64_t span) {
  return engrave::nearest_second_span_tick(view.input, span, view.cursor_present, view.cursor_tick);
}

std::optional<Seek> seek_at(const StaffView& view, const StaffEngraving& engraving, ui::Vec2 point,
                            bool double_click) {
  const std::optional<std::uint64_t> span = measure_at(engraving.systems, point);
  if (!span || *span >= engraving.placement.measure_maps.size()) return std::nullopt;
  const std::optional<std::uint64_t> target = target_span(view, *span);
  if (!target) return std::nullopt;
  // The fraction is measured in the map of the measure under the point and then turned into a tick
  // of the target span, which may be a different one.
  const float fraction = engrave::fraction_at(engraving.placement.measure_maps[*span], point.x);
  const std::optional<std::uint64_t> tick =
      engrave::tick_at_fraction(view.input, *target, fraction);
  if (!tick) return std::nullopt;
  return Seek{*target, *tick, double_click};
}

std::int8_t pitch_steps(float press_y, std::optional<float> pointer_y, float step) {
  // Upward movement is positive because y grows downwards: a press at 100, a pointer at 88 and a
  // step of 4 make 3. A missing pointer or an unusable step counts as no movement.
  if (!pointer_y || !std::isfinite(step) || !(step > 0)) return 0;
  const float steps = std::round((press_y - *pointer_y) / step);
  if (!std::isfinite(steps)) return 0;
  // Casting a float outside the range of int8_t is undefined, so the clamp must come first. NaN
  // would pass through the clamp, hence the check above.
  return static_cast<std::int8_t>(std::clamp(steps, -127.0f, 127.0f));
}

namespace {

bool released_this_frame(const ui::InputState& input) {
  for (const ui::Event& e : input.events) {
    if (e.kind == ui::EventKind::pointer_button && e.button == ui::PointerButton::primary &&
        !e.pressed) {
      return true;
    }
  }
  return false;
}

PitchDragResult end_of(const PitchDragState& state) {
  PitchDragResult out;
  // changed stays set once the pointer has moved a step, so a drag that returns to its start ends
  // as an abort and isn't taken for a click. A press that never moved gives the default result.
  if (state.changed || state.cancelled) out.kind = PitchDragResult::Kind::abort;
  return out;
}

}  // namespace

// Called once per frame. The stored state begins with a press on a note head and lasts until the
// button is up, the pointer disappears or editing is turned off. A commit is returned in the frame
// of the release, and previews before that.
PitchDragResult pitch_drag(ui::Ui& ui, const ui::Response& response, bool editable, float step,
                           const engrave::NotationPlacement& placement, ui::Vec2 origin) {
  ui::Memory& memory = ui.ctx().memory();
  const ui::Id id = ui.make_id("staff-pitch-drag");
  if (!editable) {
    memory.remove<PitchDragState>(id);
    return {};
  }
  const std::optional<ui::Vec2> pointer = ui.ctx().input().pointer.pos;
  if (!pointer) {
    memory.remove<PitchDragState>(id);
    return {PitchDragResult::Kind::abort};
  }
  std::optional<PitchDragState> state = memory.read<PitchDragState>(id);
  const std::optional<ui::Vec2> press = ui.ctx().input().pointer.press_origin;
  if (response.press_started && press) {
    const ui::Vec2 at{press->x - origin.x, press->y - origin.y};
    // step is half a staff space, so doubling it gives the spacing that note_head_at expects.
    if (const engrave::PlacedNote* head = note_head_at(placement, at, step * 2)) {
      state = PitchDragState{
          head->note_id, *press, {origin.x + head->head_x, origin.y + head->head_y}, false, false};
    }
  }
  if (!state) return {};
  // Reached only with a drag in progress, so escape is otherwise left to the rest of the
  // interface. The cancelled state is kept until release, which stops further movement from
  // reviving the drag.
  if (ui.ctx().input_mut().consume_key({}, ui::Key::escape)) state->cancelled = true;
  const std::int8_t steps = pitch_steps(state->press.y, pointer->y, step);
  if (steps != 0) state->changed = true;
  const bool held = ui.ctx().input().pointer.is_down(ui::PointerButton::primary);
  if (!held && released_this_frame(ui.ctx().input())) {
    memory.remove<PitchDragState>(id);
    if (steps != 0 && !state->cancelled) {
      PitchDragResult out{PitchDragResult::Kind::commit};
      out.note_id = state->note_id;
      out.steps = steps;
      return out;
    }
    return end_of(*state);
  }
  // The button can be up without a release event in this frame; the drag then ends without a
  // commit.
  if (!held) {
    memory.remove<PitchDragState>(id);
    return end_of(*state);
  }
  // state is a local copy, so what this frame changed must be written back for the next one.
  memory.write(id, *state);
  if (state->changed && !state->cancelled) {
    PitchDragResult out{PitchDragResult::Kind::preview};
    out.head = state->head;
    // Snaps to whole steps: a head at 60 moved 3 steps of 4 is shown at 48.
    out.preview = {state->head.x, state->head.y - step * steps};
    return out;
  }
  if (state->cancelled) return {PitchDragResult::Kind::abort};
  return {};
}

namespace {

// The cursor's measure and the fraction of it the cursor tick has reached.
StaffCursor staff_cursor(const StaffView& view) {
  StaffCursor cursor;
  if (!view.cursor_present) return cursor;
  const auto& spans = view.input.pointer_spans ? *view.input.pointer_spans : view.input.spans;
  if (view.cursor_span >= spans.size()) return cursor;
  const engrave::MeasureSpan& span = spans[view.cursor_span];
  cursor.shown = true;
  // With pointer_spans, cursor_span counts in that list and the entry names the measure to draw
  // in. Without it, both are the same index.
  cursor.span_index = view.input.pointer_spans ? span.measure_index : view.cursor_span;
  // The ticks are unsigned, so the inner min keeps a reversed span from wrapping round, and the
  // floor of 1 avoids a division by zero. A span from 1920 to 3840 with the cursor at 2400 gives
  // 480 / 1920 = 0.25.
  const std::uint64_t length =
      std::max<std::uint64_t>(span.end - std::min(span.end, span.start), 1);
  const std::uint64_t into =
      std::min(view.cursor_tick > span.start ? view.cursor_tick - span.start : 0, length);
  cursor.fraction = static_cast<float>(static_cast<double>(into) / static_cast<double>(length));
  return cursor;
}

// The zoom keeps the point under it where it was: the previous engraving's layout at
// its own origin.
void keep_anchor(ui::Ui& ui, const StaffEngravings& engravings, const ui::Response& response,
                 float height, ui::Vec2 origin) {
  std::optional<PreviousLayout> previous;
  if (engravings.previous) {
    const auto& p = *engravings.previous;
    previous = PreviousLayout{
        &p.systems,
        {response.rect.min.x,
         response.rect.min.y + std::clamp((height - p.content_height) / 2, 0.0f, 24.0f)}};
  }
  keep_zoom_anchor(ui, previous, engravings.current->systems, origin);
}

// A long touch or secondary click on a note aims the note menu at it; the menu shows
// while its target is of this engraving. True while it shows.
bool show_note_menu(ui::Ui& ui, StaffView& view, const ui::Response& response,
                    const std::shared_ptr<const StaffEngraving>& e, ui::Vec2 origin,
                    const NoteMenuBuilder* note_menu) {
  const ui::Id menu_id = ui.make_id("note-menu-target");
  if (note_menu == nullptr || !*note_menu) return false;
  ui::Memory& memory = ui.ctx().memory();
  bool picked = false;
  if (response.long_touched || response.clicked_secondary) {
    if (const std::optional<ui::Vec2> p = ui.ctx().input().pointer.pos) {
      if (const auto hit =
              note_at(e->placement, {p->x - origin.x, p->y - origin.y}, e->staff_space)) {
        memory.write(menu_id, NoteMenuTarget{e, target_span(view, hit->span_index), view.part_index,
                                             hit->id});
        picked = true;
      }
    }
  }
  std::optional<NoteMenuTarget> target = memory.read<NoteMenuTarget>(menu_id);
  // A target is dropped once its engraving has been freed or replaced, since its note may no
  // longer be where the menu was opened.
  if (target && target->engraving.lock() != e) target.reset();
  if (!target) {
    memory.remove<NoteMenuTarget>(menu_id);
    return false;
  }
  (*note_menu)(ui, response, *target);
  // Has to be set before painting, because paint_measure reads it to highlight the note.
  view.menu_note = target->note_id;
  // A target picked in this frame is kept even if the menu isn't reported as open yet. Once the
  // menu has closed the target goes, but this frame still returns true, so the click that closed
  // it neither selects nor seeks.
  if (!picked && !ui::is_context_menu_open(response)) memory.remove<NoteMenuTarget>(menu_id);
  return true;
}

// The engraving is laid out from (0, 0): it is painted on a layer of its own that the
// toolkit moves to the origin, with the clip taken into engraving coordinates.
void paint_on_own_layer(ui::Ui& ui, const StaffView& view, const score::ScorePart* part,
                        const StaffEngraving& e, const StaffCursor& cursor,
                        const StaffPalette& palette, ui::Vec2 origin) {
  const ui::LayerId layer{ui.layer_id().order, ui.make_id("staff-paint")};
  ui.ctx().set_layer_transform(layer, ui::LayerTransform{1.0f, origin});
  ui.ctx().move_to_top(layer);
  // With the origin at y 100, a clip from 100 to 400 becomes 0 to 300, which the culling in
  // paint_staff can compare directly with system positions.
  const ui::Rect clip = ui.clip_rect();
  const ui::Painter painter(ui.ctx(), layer,
                            ui::Rect{{clip.min.x - origin.x, clip.min.y - origin.y},
                                     {clip.max.x - origin.x, clip.max.y - origin.y}});
  paint_staff(painter, view, part, e, cursor, palette);
}

// Without a pitch drag: the hover cursor, scrubbing by drag, and a click that selects
// a note or seeks.
StaffAction pointer_action(ui::Ui& ui, const StaffView& view, const StaffEngraving& e,
                           const ui::Response& response, ui::Vec2 origin, bool editable,
                           bool scrubbing) {
  const auto local = [&](ui::Vec2 p) { return ui::Vec2{p.x - origin.x, p.y - origin.y}; };
  const std::optional<ui::Vec2> pointer = ui.ctx().input().pointer.pos;
  if (response.hovered && pointer) {
    if (note_at(e.placement, local(*pointer), e.staff_space)) {
      // note_at also matches rests, which can't be dragged to another pitch, so heads are tested
      // separately for the resize icon.
      const bool head = note_head_at(e.placement, local(*pointer), e.staff_space) != nullptr;
      ui.ctx().set_cursor_icon(editable && head ? ui::CursorIcon::resize_vertical
                                                : ui::CursorIcon::pointing_hand);
    } else if (scrubbing && measure_at(e.systems, local(*pointer))) {
      ui.ctx().set_cursor_icon(ui::CursorIcon::text);
    }
  }
  const bool double_click =
      response.clicked() && (response.double_clicked || response.triple_clicked);
  // The frame in which the drag stops is included, so the place of release is sought as well.
  if (scrubbing && (response.dragged_by(ui::PointerButton::primary) ||
                    response.drag_stopped_by(ui::PointerButton::primary))) {
    const std::optional<ui::Vec2> press = ui.ctx().input().pointer.press_origin;
    // A drag that began on a note or rest doesn't scrub, wherever the pointer has gone since.
    if (press && note_at(e.placement, local(*press), e.staff_space)) return {};
    if (!response.interact_pointer_pos) return {};
    if (auto seek = seek_at(view, e, local(*response.interact_pointer_pos), double_click)) {
      return *seek;
    }
    return {};
  }
  if (response.clicked() && response.interact_pointer_pos) {
    const ui::Vec2 p = local(*response.interact_pointer_pos);
    if (const auto hit = note_at(e.placement, p, e.staff_space)) {
      return SelectNote{target_span(view, hit->span_index), hit->id, double_click};
    }
    if (auto seek = seek_at(view, e, p, double_click)) return *seek;
  }
  return {};
}

}  // namespace

StaffAction staff_view(ui::Ui& ui, StaffView& view, FollowState& follow,
                       const score::ScoreTimeline& score, ui::Rect rect, bool editable,
                       const NoteMenuBuilder* note_menu, bool scrubbing) {
  const float height = std::max(rect.height(), 120.0f);
  const float width = std::max(rect.width() - 2, 120.0f);
  const score::ScorePart* part =
      view.part_index < score.parts.size() ? &score.parts[view.part_index] : nullptr;
  const StaffEngravings engravings =
      engrave_staff(ui, view.input, part, width, height, view.zoom_set != 0, view.zoom);
  const std::shared_ptr<const StaffEngraving>& e = engravings.current;
  if (!e) return {};
  // Content shorter than the view still reserves nearly its full height, which leaves room to
  // centre it.
  const float allocated = std::max(e->content_height, height - 2);
  const ui::Response response =
      ui.allocate_response({e->content_width, allocated},
                           editable ? ui::Sense::click_and_drag() : ui::Sense::click_only());
  // The space is already reserved at this point, so leaving early for a staff out of view doesn't
  // shift the layout around it.
  if (!ui.is_visible() || !response.rect.intersects(ui.clip_rect())) return {};
  // Centres short content but moves it down by at most 24: with 200 allocated, a height of 170
  // gives 15 and one of 140 gives 24 instead of 30. Content that fills the space gives 0.
  const ui::Vec2 origin{
      response.rect.min.x,
      response.rect.min.y + std::clamp((allocated - e->content_height) / 2, 0.0f, 24.0f)};
  keep_anchor(ui, engravings, response, height, origin);
  const StaffCursor cursor = staff_cursor(view);
  const bool menu_shown = show_note_menu(ui, view, response, e, origin, note_menu);

  // Needs the menu's result first: while the menu shows, the drag counts as not editable and its
  // stored state is removed.
  const PitchDragResult drag =
      pitch_drag(ui, response, editable && !menu_shown, e->staff_space / 2, e->placement, origin);
  // Scrolling after the cursor would move the staff under a held note or an open menu, so it waits
  // for both to end.
  if (view.keep_in_view && drag.kind == PitchDragResult::Kind::none && !menu_shown &&
      view.cursor_present) {
    follow_cursor(ui, follow, cursor.span_index, cursor.fraction, e->systems, e->placement,
                  e->staff_space, e->content_width, origin, engravings.previous != nullptr);
  }
  const StaffPalette palette = StaffPalette::from_theme(Theme::for_ctx(ui.ctx()));
  paint_on_own_layer(ui, view, part, *e, cursor, palette, origin);

  if (menu_shown) return {};
  switch (drag.kind) {
    case PitchDragResult::Kind::preview:
      // drag.head and drag.preview already include the origin, so they go to the ui's own painter
      // and not to the shifted layer.
      ui.painter().line_segment(drag.head, drag.preview,
                                ui::Stroke{1, palette[StaffColour::StrongAccent]});
      ui.painter().circle(drag.preview, 0.47f * e->staff_space, palette[StaffColour::StrongAccent],
                          ui::Stroke{});
      ui.ctx().set_cursor_icon(ui::CursorIcon::resize_vertical);
      return {};
    case PitchDragResult::Kind::commit:
      return TransposeNote{drag.note_id, drag.steps};
    // Returning here keeps the end of a cancelled or undone drag from also being handled as a
    // click.
    case PitchDragResult::Kind::abort:
      return {};
    case PitchDragResult::Kind::none:
      break;
  }
  return pointer_action(ui, view, *e, response, origin, editable, scrubbing);
}

}  // namespace ostrel::notation
