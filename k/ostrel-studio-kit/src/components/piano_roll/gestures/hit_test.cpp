/*
 * Finds the note under the pointer in the piano roll and picks the cursor to match. hit_test turns
 * a point into a time and a small query region, walks the notes found there, lets note_hit accept
 * or reject them as candidates and keeps the winner of better_hit. HitContext::at ties that search
 * to one set of notes, selection, geometry and dense plan, and the press and hover helpers call it
 * with a pointer position. hover_cursor also sets the cursor icon, with running gestures taking
 * precedence over whatever lies under the pointer.
 */
#include <algorithm>
#include <cmath>
#include <compare>

#include "../roll_pointer.h"
#include "ostrel/studio/piano_roll/gestures.h"
#include "ui/context.h"
#include "ui/platform_output.h"
#include "ui/response.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

// Horizontal reach of a hit, points from the note's rectangle; Pan never hits.
float tolerance_of(HitMode mode) {
  switch (mode) {
    case HitMode::Select: return 5.0f;
    // Only selected notes gain this reach, since note_hit rejects an unselected note outside its
    // rectangle unless the mode is Select.
    case HitMode::Draw: return 1.5f;
    default: return 0.0f;
  }
}

constexpr float kNear = 1.5f;  // points: a selected note this close counts as near

}  // namespace

HitMode hit_mode_of(std::optional<Tool> effective_tool) {
  if (!effective_tool) return HitMode::Exact;
  switch (*effective_tool) {
    case Tool::Select: return HitMode::Select;
    case Tool::Draw: return HitMode::Draw;
    case Tool::Pan: return HitMode::Pan;
  }
  return HitMode::Exact;
}

std::optional<HitCandidate> note_hit(const RollNote& note, ui::Vec2 point, double time_at_point,
                                     const NoteSelection& selection, float tolerance, HitMode mode,
                                     const RollGeometry& geometry,
                                     const std::optional<DensePlan>& plan) {
  const ui::Rect r = note_rect(geometry, note.pitch, note.start, note.end);
  if (!(r.min.y <= point.y && point.y <= r.max.y)) return std::nullopt;

  if (plan && (note.end - note.start) * plan->columns_per_second < 3.0) {
    // A note narrower than three pixels of a dense frame is hit across its whole columns.
    const double cps = plan->columns_per_second;
    // Rounds outwards to whole columns, at least one: at 100 columns per second, 0.123 to 0.131 s
    // after plan_start covers columns 12 and 13, which is 6 to 7 points at two pixels per point.
    const double c0 = std::floor((note.start - plan->plan_start) * cps);
    const double c1 = std::max(c0 + 1.0, std::ceil((note.end - plan->plan_start) * cps));
    const double x = point.x - geometry.grid_rect.min.x;
    if (!(c0 / plan->pixels_per_point <= x && x < c1 / plan->pixels_per_point)) return std::nullopt;
    HitCandidate c;
    // In seconds, and above zero when the point is in a covered column but outside the note's
    // exact times.
    c.distance = std::max({note.start - time_at_point, time_at_point - note.end, 0.0});
    c.inside = c.distance == 0.0;
    c.near = false;
    c.selected = selection.contains(note.id);
    c.note = note;
    c.rect = r;
    c.zone = HitZone::Body;
    return c;
  }

  const float m = std::max({r.min.x - point.x, point.x - r.max.x, 0.0f});
  if (m > tolerance) return std::nullopt;
  HitCandidate c;
  // A selected note within kNear outranks other candidates in better_hit, so its edges stay easy
  // to grab beside a neighbour.
  if (selection.contains(note.id)) {
    c.near = m <= kNear;
    if (m > kNear && mode != HitMode::Select) return std::nullopt;
  } else {
    if (m > 0.0f && mode != HitMode::Select) return std::nullopt;
    c.near = false;
  }
  // Converts points to seconds so that it compares with the dense branch: 3 points in a 1000 point
  // grid showing 10 s are 0.03 s.
  c.distance = static_cast<double>(m) * geometry.view_span / geometry.grid_rect.width();
  c.inside = m == 0.0f;
  c.selected = false;
  c.note = note;
  c.rect = r;
  // Edge zones take at most a third of the width, so a 9 point note keeps a 3 point body and a 60
  // point note gets 6 point edges.
  const float edge = std::min(r.width() / 3.0f, 6.0f);
  if (point.x - r.min.x <= edge)
    c.zone = HitZone::StartEdge;
  else if (r.max.x - point.x <= edge)
    c.zone = HitZone::EndEdge;
  else
    c.zone = HitZone::Body;
  return c;
}

// True when b, met later in the walk, should replace a.
bool better_hit(const HitCandidate& a, const HitCandidate& b) {
  if (a.near != b.near) return b.near;
  if (a.inside != b.inside) return b.inside;
  // strong_order ranks NaN distances too, so the comparison never ends undecided.
  const auto order = std::strong_order(a.distance, b.distance);
  if (order != 0) return order > 0;  // the smaller distance wins
  if (a.selected != b.selected) return b.selected;
  return true;  // the later note of the walk, painted on top
}

NoteHit hit_test(const NoteSource& notes, const NoteSelection& selection,
                 const RollGeometry& geometry, const std::optional<DensePlan>& plan,
                 ui::Vec2 point, HitMode mode) {
  if (!geometry.in_grid(point)) return {};
  if (mode != HitMode::Select && mode != HitMode::Draw && mode != HitMode::Exact) return {};
  const double t = geometry.time_at(point.x);
  const float tolerance = tolerance_of(mode);
  // Has no height; region_of pads it, so the walk may offer notes that note_hit then rejects.
  const ui::Rect query{{point.x - tolerance, point.y}, {point.x + tolerance, point.y}};
  std::optional<HitCandidate> best;
  notes.for_each_in(geometry.region_of(query), [&](const RollNote& n) {
    auto c = note_hit(n, point, t, selection, tolerance, mode, geometry, plan);
    if (c && (!best || better_hit(*best, *c))) best = std::move(c);
  });
  if (!best) return {};
  return NoteHit{best->note, best->rect, best->zone};
}

NoteHit HitContext::at(ui::Vec2 point, HitMode mode) const {
  return hit_test(*notes, *selection, *geometry, *plan, point, mode);
}

// Tests where the button went down, not where the pointer is now. A press on empty grid still
// returns a pair, with an empty hit.
std::optional<std::pair<ui::Vec2, NoteHit>> hit_at_press(const ui::Ui& ui, const HitContext& hits,
                                                          HitMode mode) {
  const auto origin = roll_pointer::press_origin(ui);
  if (!origin) return std::nullopt;
  return std::pair{*origin, hits.at(*origin, mode)};
}

NoteHit hover_hit(const ui::Ui& ui, const HitContext& hits, HitMode mode) {
  const auto pointer = roll_pointer::current(ui);
  if (!pointer) return {};
  return hits.at(*pointer, mode);
}

// Returns a grip only over a note's edge with no gesture running; the other paths set at most the
// cursor.
std::optional<HoveredGrip> hover_cursor(ui::Ui& ui, const ui::Response& grid,
                                        const RollGeometry& geometry, const PianoRollState& state,
                                        bool panning, bool editable_not_pan,
                                        bool marquee_or_draw, HitMode mode,
                                        const HitContext& hits) {
  ui::Context& ctx = ui.ctx();
  if (panning) {
    ctx.set_cursor_icon(ui::CursorIcon::grabbing);
    return std::nullopt;
  }
  if (state.drag_kind == HitZone::Body) {
    ctx.set_cursor_icon(ui::CursorIcon::grabbing);
    return std::nullopt;
  }
  if (state.drag_kind == HitZone::StartEdge || state.drag_kind == HitZone::EndEdge) {
    ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
    return std::nullopt;
  }
  const auto pointer = roll_pointer::current(ui);
  if (!grid.hovered || !pointer) return std::nullopt;
  if (geometry.in_keys(*pointer)) {
    ctx.set_cursor_icon(ui::CursorIcon::pointing_hand);
    return std::nullopt;
  }
  const bool in_grid = geometry.in_grid(*pointer);
  // Holding command acts like the Pan tool here, so notes under the pointer are not tested.
  if (state.tool == Tool::Pan || ctx.input().modifiers.command_held()) {
    if (in_grid) ctx.set_cursor_icon(ui::CursorIcon::grab);
    return std::nullopt;
  }
  if (!editable_not_pan) return std::nullopt;
  const NoteHit hit = hits.at(*pointer, mode);
  if (hit.zone == HitZone::Body) {
    ctx.set_cursor_icon(ui::CursorIcon::grab);
    return std::nullopt;
  }
  if (hit.zone == HitZone::StartEdge || hit.zone == HitZone::EndEdge) {
    ctx.set_cursor_icon(ui::CursorIcon::resize_horizontal);
    return HoveredGrip{hit.rect, hit.zone};
  }
  if (marquee_or_draw && in_grid) {
    ctx.set_cursor_icon(ui::CursorIcon::crosshair);
  } else if (state.zoom > 1.001f && in_grid) {
    // At zoom 1 the whole song is in view, so there is nothing to drag sideways.
    ctx.set_cursor_icon(ui::CursorIcon::grab);
  }
  return std::nullopt;
}

}  // namespace ostrel::studio
