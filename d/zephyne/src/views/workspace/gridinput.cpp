/*
 * Turns one frame of pointer state into selection and pen changes, a pan distance and editor
 * commands. read_grid_pointer gathers the state, and groove_grid_input then tries panning, a drag
 * completed in one frame, a running drag and finally clicks and holds, which act by band: ruler,
 * lanes or velocity lane. The score is only read; edits to it go out as commands, while the
 * selection and pen are changed directly through GridEdit, whose pointers must be set. A drag
 * lives in GridViewState between frames, and while it runs the band handling is skipped.
 */
#include "views/workspace/gridinput.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/context.h"

namespace zephyne::workspace {
namespace {

namespace cmd = editor::cmd;
using onset::DrumPiece;

// Wider than the accept distance, so this cheap test on time alone never drops a hit that the
// exact distance would take.
constexpr float kHitReachX = 18.0f;   // hits this far in x are candidates
constexpr float kHitAccept = 12.0f;   // and the nearest is taken this near
constexpr float kStemReachX = 16.0f;  // stems this far in x are candidates
constexpr float kStemAcceptX = 12.0f;
constexpr float kStemTopWeight = 0.35f;
constexpr float kStemFloor = 3.0f;  // the stems stand this far above the canvas bottom
constexpr float kStemSpan = 8.0f;   // the lane height less this is the tallest stem
constexpr float kMinStemSpan = 12.0f;
// The lowest share a pointer can give: 0.02 of 127 rounds to 3, so drawing down to the canvas
// bottom never makes a hit silent.
constexpr float kVelocityFloorShare = 0.02f;
constexpr float kDragSlop = 3.5f;

float distance(ui::Vec2 a, ui::Vec2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

bool is_selected(const GridEdit& edit, const std::string& id) {
  return std::find(edit.selection->begin(), edit.selection->end(), id) != edit.selection->end();
}

// The pointer leads into score.events and holds only while that list is unchanged; an unknown id
// gives null.
const onset::DrumScoreEvent* event_of(const onset::DrumScore& score, const std::string& id) {
  for (const onset::DrumScoreEvent& e : score.events)
    if (e.id == id) return &e;
  return nullptr;
}

// Positions above or below the lanes take the first or last row, so a drag that leaves the band
// keeps the nearest lane. With 20-point lanes, y = 75 is 2.75 lanes down and gives row 2.
std::size_t row_at(const GridGeometry& g, float y) {
  const float h = std::max(g.lane_height, 1.0f);
  const float row = std::floor((y - g.lanes_top()) / h);
  return static_cast<std::size_t>(std::clamp(row, 0.0f, static_cast<float>(kGridLanes - 1)));
}

std::int64_t unsnapped_ms(const GridGeometry& g, float x) {
  return std::llround(g.time_at(x));
}

void copy_into_pen(const GridHit& hit, const GridEdit& edit,
                   std::vector<editor::EditorCommand>& out) {
  edit.pen->piece = hit.piece;
  // Only the piece is written to the pen directly; the hit's articulation and velocity travel in
  // the command.
  out.push_back(cmd::SetPen{hit.piece, hit.articulation, hit.velocity});
}

// Leaves state.drag empty if the press was outside the lanes or not near a hit, and callers test
// that to see whether a drag began. It works from the press position, since the pointer has
// already moved by now.
void start_drag(ui::Vec2 press, const onset::DrumScore& score, const GridGeometry& g,
                GridViewState& state, const GridEdit& edit,
                std::vector<editor::EditorCommand>& out) {
  if (press.y < g.lanes_top() || press.y >= g.lanes_bottom()) return;
  const std::optional<GridHit> hit = grid_hit_at(score, g, press);
  if (!hit) return;  // empty lanes scrub instead
  // Grabbing an unselected hit makes it the whole selection; grabbing a selected one keeps the
  // others, so they move together. This has to precede the loop, which collects the items and
  // finds the anchor's time through the selection.
  if (!is_selected(edit, hit->id)) *edit.selection = {hit->id};
  score::DragState drag{.anchor = hit->id, .press = press};
  for (const std::string& id : *edit.selection)
    if (const onset::DrumScoreEvent* e = event_of(score, id)) {
      drag.hits.items.push_back({id, e->timestampMs});
      if (id == hit->id) drag.anchor_time = e->timestampMs;
    }
  drag.hits.start_piece = drag.hits.pointer_piece = hit->piece;
  state.drag = std::move(drag);
  copy_into_pen(*hit, edit, out);
}

void update_drag(ui::Vec2 p, bool alt, const GridGeometry& g, GridViewState& state,
                 const GridEdit& edit, std::vector<editor::EditorCommand>& out) {
  score::DragState& d = *state.drag;
  // Once set, moved stays set, so a drag can return to its starting point without being taken for
  // a click.
  if (distance(p, d.press) > kDragSlop) d.moved = true;
  if (!d.moved) return;
  const double at = g.time_at(p.x);
  const double time = alt ? at : static_cast<double>(g.snapped(at));
  // The anchor is what snaps; the others shift by the same offset and keep their spacing. With 125
  // ms steps, an anchor at 1010 and the pointer at 1130, the target is 1125 and the offset 115, so
  // a second hit at 1260 goes to 1375. Holding alt skips the snapping.
  d.hits.offset_ms = std::llround(time) - static_cast<std::int64_t>(d.anchor_time);
  const DrumPiece piece = kLaneOrder[row_at(g, p.y)];
  // Sends SetPen only when the pointer enters another lane, not on each frame of the drag.
  if (piece == d.hits.pointer_piece) return;
  d.hits.pointer_piece = piece;
  edit.pen->piece = piece;
  out.push_back(cmd::SetPen{piece, edit.pen->articulation, edit.pen->velocity});
}

void finish_drag(const score::DragState& d, const onset::DrumScore& score, const GridGeometry& g,
                 std::vector<editor::EditorCommand>& out) {
  // A drag that ends with no change in time or lane sends no command.
  if (!d.moved || (d.hits.offset_ms == 0 && d.hits.pointer_piece == d.hits.start_piece)) return;
  cmd::MoveHits move;
  for (const score::HitDrag::Item& item : d.hits.items) {
    const onset::DrumScoreEvent* e = event_of(score, item.id);
    const double t = static_cast<double>(item.time_ms) + static_cast<double>(d.hits.offset_ms);
    move.ids.push_back(item.id);
    // The clamp must come before the cast, since a negative time has no unsigned value. It acts on
    // single hits, so spacing can shrink at the edges: 100 and 300 moved by -200 become 0 and 100.
    // ids, times and pieces stay parallel.
    move.times.push_back(static_cast<std::uint64_t>(std::clamp(t, 0.0, g.shown_ms)));
    move.pieces.push_back(score::dragged_piece(d.hits, e ? std::optional(e->piece) : std::nullopt));
  }
  out.push_back(std::move(move));
}

// Primary button held or clicked in the velocity lane: that stem takes the velocity.
void draw_velocity(ui::Vec2 p, const onset::DrumScore& score, const GridGeometry& g, float height,
                   const GridEdit& edit, std::vector<editor::EditorCommand>& out) {
  // Runs again on each held frame. The stem just changed is selected, and velocity_stem_at prefers
  // selected stems, so small sideways movement does not switch to a neighbour. Only this one hit
  // changes, even if more are selected.
  const std::optional<std::string> id = velocity_stem_at(score, g, height, *edit.selection, p);
  if (!id) return;
  if (!is_selected(edit, *id)) *edit.selection = {*id};
  out.push_back(cmd::SetHitsVelocity{{*id}, velocity_at(g, height, p.y)});
}

// A click in the lanes band without a drag.
void lane_click(const score::GesturePointer& in, ui::Vec2 p, const onset::DrumScore& score,
                const GridGeometry& g, const GridEdit& edit,
                std::vector<editor::EditorCommand>& out) {
  const std::optional<GridHit> hit = grid_hit_at(score, g, p);
  if (in.context) {
    if (!hit) return;
    // Dropped from the selection first, so the selection does not keep the id of a deleted hit.
    std::erase(*edit.selection, hit->id);
    out.push_back(cmd::DeleteHits{{hit->id}});
    return;
  }
  if (!hit) {
    // Tested before click, so a frame that reports both writes a hit instead of seeking. The
    // written time is snapped to the grid; the seek is not.
    if (in.double_click) {
      const DrumPiece piece = kLaneOrder[row_at(g, p.y)];
      edit.pen->piece = piece;
      out.push_back(cmd::WriteHit{g.snapped(g.time_at(p.x)), piece, edit.pen->articulation,
                                  edit.pen->velocity});
    } else if (in.click) {
      edit.selection->clear();
      out.push_back(cmd::Seek{unsnapped_ms(g, p.x)});
    }
    return;
  }
  // Frames that merely hover over a hit also get here and must change nothing.
  if (!in.click && !in.double_click) return;
  if (in.additive) {
    if (is_selected(edit, hit->id))
      std::erase(*edit.selection, hit->id);
    else
      edit.selection->push_back(hit->id);
  } else {
    *edit.selection = {hit->id};
  }
  // The pen takes over the hit even when an additive click has just deselected it.
  copy_into_pen(*hit, edit, out);
}

void without_drag(const GridPointer& pointer, ui::Vec2 p, const onset::DrumScore& score,
                  const GridGeometry& g, float height, GridViewState& state, const GridEdit& edit,
                  std::vector<editor::EditorCommand>& out) {
  const score::GesturePointer& in = pointer.gesture;
  const bool pressed = in.click || pointer.primary_held;
  if (p.y < g.lanes_top()) {
    if (pressed) out.push_back(cmd::Seek{unsnapped_ms(g, p.x)});
    state.scrubbing = pointer.primary_held && in.dragging;
  } else if (p.y >= g.velocity_top()) {
    if (pressed) draw_velocity(p, score, g, height, edit, out);
  } else if (pointer.primary_held && !in.click && !in.double_click) {
    // Held on empty lane space: scrub.
    if (!grid_hit_at(score, g, p)) {
      // Over a hit a held button does nothing, which leaves the press free to become a drag.
      out.push_back(cmd::Seek{unsnapped_ms(g, p.x)});
      state.scrubbing = in.dragging;
    }
  } else {
    lane_click(in, p, score, g, edit, out);
  }
  // Covers the branches that leave scrubbing untouched, so following can resume after release
  // wherever the pointer is.
  if (!pointer.primary_held) state.scrubbing = false;
}

}  // namespace

std::optional<GridHit> grid_hit_at(const onset::DrumScore& score, const GridGeometry& g,
                                   ui::Vec2 point) {
  // Turns reach in points into time: 8000 ms over 624 points is about 12.8 ms per point, so 18
  // points reach about 231 ms.
  const double ms_per_point = g.shown_ms / std::max(g.content_width, 1.0f);
  const double lo = g.time_at(point.x) - kHitReachX * ms_per_point;
  const double hi = g.time_at(point.x) + kHitReachX * ms_per_point;
  const onset::DrumScoreEvent* best = nullptr;
  float best_distance = std::numeric_limits<float>::infinity();
  for (const onset::DrumScoreEvent& e : score.events) {
    const auto t = static_cast<double>(e.timestampMs);
    if (t < lo || t > hi) continue;
    const float y = g.lanes_top() + (static_cast<float>(lane_of(e.piece)) + 0.5f) * g.lane_height;
    const float d = distance(point, {g.x_of(t), y});
    // The strict comparison lets the earlier event in the list win between equally near hits.
    if (d < best_distance) {
      best = &e;
      best_distance = d;
    }
  }
  if (best == nullptr || best_distance > kHitAccept) return std::nullopt;
  return GridHit{best->id, best->articulation, best->piece, best->velocity};
}

// Inverts the stem drawing, with y measured from the canvas top. For a height of 400 and a
// velocity lane of 62, the span is 54; y = 370 lies 27 above the stem floor, a share of 0.5, which
// rounds to velocity 64.
std::uint8_t velocity_at(const GridGeometry& g, float height, float y) noexcept {
  const float span = std::max(g.velocity_height - kStemSpan, kMinStemSpan);
  const float share = std::clamp((height - kStemFloor - y) / span, kVelocityFloorShare, 1.0f);
  const long v = std::lround(share * 127.0f);
  return static_cast<std::uint8_t>(std::clamp(v, 1L, 127L));
}

std::optional<std::string> velocity_stem_at(const onset::DrumScore& score, const GridGeometry& g,
                                            float height, const std::vector<std::string>& selection,
                                            ui::Vec2 point) {
  const float span = std::max(g.velocity_height - kStemSpan, kMinStemSpan);
  const double ms_per_point = g.shown_ms / std::max(g.content_width, 1.0f);
  const double at = g.time_at(point.x);
  const onset::DrumScoreEvent* best = nullptr;
  bool best_selected = false;
  float best_score = std::numeric_limits<float>::infinity();
  for (const onset::DrumScoreEvent& e : score.events) {
    const auto t = static_cast<double>(e.timestampMs);
    if (std::abs(t - at) > kStemReachX * ms_per_point) continue;
    const float dx = std::abs(g.x_of(t) - point.x);
    if (dx > kStemAcceptX) continue;
    const float share = std::clamp(static_cast<float>(e.velocity) / 127.0f, 0.15f, 1.0f);
    const float top = height - kStemFloor - share * span;
    // The height term separates stems at the same x. With the geometry above, velocities 127 and
    // 64 have tops at 343 and about 370; a pointer at y = 345 scores 0.7 and 8.7, so the louder
    // one is taken.
    const float score_of = dx + kStemTopWeight * std::abs(top - point.y);
    const bool sel = std::find(selection.begin(), selection.end(), e.id) != selection.end();
    // A selected stem beats an unselected one whatever their scores; the score decides only
    // between stems of the same kind.
    if ((sel && !best_selected) || (sel == best_selected && score_of < best_score)) {
      best = &e;
      best_selected = sel;
      best_score = score_of;
    }
  }
  if (best == nullptr) return std::nullopt;
  return best->id;
}

float groove_grid_input(const GridPointer& pointer, const onset::DrumScore& score,
                        const GridGeometry& g, float height, GridViewState& state,
                        const GridEdit& edit, std::vector<editor::EditorCommand>& out) {
  if (pointer.panning) return pointer.pan_delta;
  const score::GesturePointer& in = pointer.gesture;
  // Press, movement and release arrived together, so the whole drag is played through in one call.
  // If no hit was under the press, control falls through to the ordinary handling.
  if (in.quick_release && !in.drag_stopped) {
    start_drag(in.press, score, g, state, edit, out);
    if (state.drag) {
      update_drag(*in.quick_release, in.alt, g, state, edit, out);
      finish_drag(*state.drag, score, g, out);
      state.drag.reset();
      return 0.0f;
    }
  }
  if (in.drag_started) start_drag(in.press, score, g, state, edit, out);
  if (state.drag) {
    if (in.point && (in.dragging || in.drag_stopped))
      update_drag(*in.point, in.alt, g, state, edit, out);
    // Losing the button without a reported stop also ends the drag and commits it, so it cannot
    // linger in the state. The update above comes first, so the release position counts.
    if (in.drag_stopped || !pointer.primary_held) {
      finish_drag(*state.drag, score, g, out);
      state.drag.reset();
    }
    return 0.0f;
  }
  if (in.point) without_drag(pointer, *in.point, score, g, height, state, edit, out);
  return 0.0f;
}

GridPointer read_grid_pointer(const ui::Ui& ui, const ui::Response& canvas, ui::Vec2 origin,
                              score::PressTracker& tracker) {
  GridPointer p;
  p.gesture = score::read_canvas_pointer(ui, canvas, origin, tracker);
  const ui::InputState& input = ui.ctx().input();
  // Requires the press to belong to the canvas, so a button held down from elsewhere does not
  // scrub or draw here.
  p.primary_held = canvas.pressed && input.pointer.is_down(ui::PointerButton::primary);
  p.panning = canvas.dragged_by(ui::PointerButton::middle);
  if (p.panning) p.pan_delta = canvas.drag_delta.x * ui.ctx().layer_transform(canvas.layer).scale;
  return p;
}

}  // namespace zephyne::workspace
