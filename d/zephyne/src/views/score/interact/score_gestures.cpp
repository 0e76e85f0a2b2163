/*
 * Turns one frame of pointer facts into edits of the canvas state and into editor commands.
 * read_canvas_pointer gathers the facts from the canvas response, score_gestures runs them in a
 * fixed order, and overlays_of turns the resulting state into what the painter shows. The caller's
 * CanvasEdit is shared by all three stages of a drag, so a drag begun in one frame can be updated
 * and finished in later ones. Selection and the pen's piece change here at once, while changes to
 * the score itself leave only as commands.
 */
#include "views/score/interact/score_gestures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zephyne::score {
namespace {

using onset::DrumPiece;
namespace cmd = editor::cmd;

constexpr float kHitRadiusSpaces = 1.15f;
constexpr float kMinHitRadius = 9.5f;
constexpr float kNoSeekAbove = 32.0f;     // the heading: clicks there seek nothing
constexpr float kBandWeight = 4.0f;       // a system band away counts this many points each
constexpr float kDragSlop = 4.0f;         // a drag moves hits only beyond this
constexpr float kRectClickExtent = 4.0f;  // a rectangle this small is a click

float distance(ui::Vec2 a, ui::Vec2 b) {
  return std::hypot(a.x - b.x, a.y - b.y);
}

bool selected(const CanvasEdit& edit, const std::string& id) {
  return std::ranges::find(edit.selection, id) != edit.selection.end();
}

// Null when there is no score or the id is no longer in it. Callers have to cope: a click falls
// back to the layout's velocity, and a starting drag leaves that id out.
const onset::DrumScoreEvent* event_of(const DrumSession& session, const std::string& id) {
  if (!session.score) return nullptr;
  for (const onset::DrumScoreEvent& e : session.score->events)
    if (e.id == id) return &e;
  return nullptr;
}

DrumPiece piece_at(const DrumLayout& l, const LayoutMeasure& m, float y, DrumPiece keep) {
  return DrumLayout::piece_at_y(m, y, keep, l.metrics.line_spacing);
}

// Needs in.point to be set, which score_gestures checks first. The hover is cleared before the Alt
// test, so the preview goes as soon as Alt is let go or the pointer leaves the measures.
void update_hover(const GesturePointer& in, const DrumLayout& l, CanvasEdit& edit) {
  edit.hover.reset();
  if (!in.alt) return;
  const LayoutMeasure* m = l.measure_at_point(in.point->x, in.point->y);
  if (m == nullptr) return;
  const std::uint64_t t = l.time_at_x(*m, in.point->x, false);
  const DrumPiece piece = piece_at(l, *m, in.point->y, edit.pen.piece);
  const float x = l.measure_at(static_cast<double>(t))->x;
  const float y =
      DrumLayout::y_for_step(*m, onset::piece_info(piece).staff_step, l.metrics.line_spacing);
  edit.hover = HoverState{m->index, {t, piece}, {x, y}};
}

void open_menu(const GesturePointer& in, const DrumLayout& l, CanvasEdit& edit) {
  const ui::Vec2 p = *in.point;
  const LayoutNotehead* hit = hit_at_point(l, p);
  // A hit outside the selection replaces it, but a hit already inside leaves it whole, so the
  // menu's entries for the selection still act on every selected hit.
  if (hit != nullptr && !selected(edit, hit->hit_id)) edit.selection = {hit->hit_id};
  const LayoutMeasure* m = l.measure_at_point(p.x, p.y);
  if (m == nullptr) return;
  edit.menu = MenuTarget{hit ? std::optional(hit->hit_id) : std::nullopt, in.screen, m->index,
                         l.time_at_x(*m, p.x, true), piece_at(l, *m, p.y, edit.pen.piece)};
}

// Returns false on a notehead or outside the measures, and the caller then treats the double click
// as a plain click.
bool write_by_double_click(const GesturePointer& in, const DrumLayout& l, CanvasEdit& edit,
                           std::vector<editor::EditorCommand>& out) {
  const ui::Vec2 p = *in.point;
  const LayoutMeasure* m = l.measure_at_point(p.x, p.y);
  if (hit_at_point(l, p) != nullptr || m == nullptr) return false;
  // The pen takes the piece under the pointer before the command is built, so the written hit and
  // the pen agree. Without Alt the time is snapped.
  edit.pen.piece = piece_at(l, *m, p.y, edit.pen.piece);
  out.push_back(cmd::WriteHit{l.time_at_x(*m, p.x, !in.alt), edit.pen.piece, edit.pen.articulation,
                              edit.pen.velocity});
  return true;
}

void seek_near(const DrumLayout& l, ui::Vec2 p, std::vector<editor::EditorCommand>& out) {
  if (const LayoutMeasure* m = measure_near_point(l, p))
    out.push_back(cmd::Seek{static_cast<std::int64_t>(l.time_at_x(*m, p.x, false))});
}

void click(const GesturePointer& in, const DrumLayout& l, const DrumSession& session,
           CanvasEdit& edit, std::vector<editor::EditorCommand>& out) {
  edit.menu.reset();
  const ui::Vec2 p = *in.point;
  const LayoutNotehead* hit = hit_at_point(l, p);
  if (hit == nullptr) {
    // An additive click on an empty spot keeps the selection, but it still seeks.
    if (!in.additive) edit.selection.clear();
    seek_near(l, p, out);
    return;
  }
  if (!in.additive)
    edit.selection = {hit->hit_id};
  else if (selected(edit, hit->hit_id))
    std::erase(edit.selection, hit->hit_id);
  else
    edit.selection.push_back(hit->hit_id);
  const onset::DrumScoreEvent* e = event_of(session, hit->hit_id);
  // The session's velocity is preferred because it is the current one; the notehead's copy serves
  // only when the event is not found.
  const std::uint8_t velocity = e ? e->velocity : hit->velocity;
  out.push_back(cmd::SetPen{hit->piece, hit->articulation, velocity});
  edit.pen.piece = hit->piece;
}

void start_drag(const GesturePointer& in, ui::Vec2 press, const DrumLayout& l,
                const DrumSession& session, CanvasEdit& edit) {
  edit.menu.reset();
  // The test uses the press position, not the current one, since the pointer may have left the
  // notehead by the time the drag is recognised.
  const LayoutNotehead* hit = hit_at_point(l, press);
  if (hit == nullptr) {
    edit.rect = SelectionRect{press, press, in.additive};
    return;
  }
  if (!selected(edit, hit->hit_id)) edit.selection = {hit->hit_id};
  DragState drag{.anchor = hit->hit_id, .press = press};
  // Start times are recorded once, and later offsets apply to these, so moving back and forth adds
  // up no error.
  for (const std::string& id : edit.selection)
    if (const onset::DrumScoreEvent* e = event_of(session, id)) {
      drag.hits.items.push_back({id, e->timestampMs});
      if (id == hit->hit_id) drag.anchor_time = e->timestampMs;
    }
  drag.hits.start_piece = drag.hits.pointer_piece = hit->piece;
  edit.drag = std::move(drag);
}

void update_drag(const GesturePointer& in, ui::Vec2 p, const DrumLayout& l, CanvasEdit& edit,
                 std::vector<editor::EditorCommand>& out) {
  if (!edit.drag) {
    if (edit.rect) edit.rect->b = p;
    return;
  }
  DragState& d = *edit.drag;
  // Once set, this stays set for the whole drag, so returning close to the press still counts as
  // moving. The distance is taken from the press, not from the last frame.
  if (distance(p, d.press) > kDragSlop) d.moved = true;
  const LayoutMeasure* m = l.measure_at_point(p.x, p.y);
  // Outside the measures the last offset and piece stay in force.
  if (!d.moved || m == nullptr) return;
  // The offset is measured from the anchor's own time, so the anchor lands on the pointer's time
  // and the others keep their spacing. With the anchor at 1000 and the pointer at 1250, the offset
  // is 250 and a hit at 1500 goes to 1750. Both sides are cast to signed first because a move to
  // the left is negative.
  d.hits.offset_ms = static_cast<std::int64_t>(l.time_at_x(*m, p.x, !in.alt)) -
                     static_cast<std::int64_t>(d.anchor_time);
  const DrumPiece piece = piece_at(l, *m, p.y, d.hits.pointer_piece);
  // The pen command is pushed only when the piece changes, not on every frame of the drag.
  if (piece == d.hits.pointer_piece) return;
  d.hits.pointer_piece = piece;
  edit.pen.piece = piece;
  out.push_back(cmd::SetPen{piece, edit.pen.articulation, edit.pen.velocity});
}

void finish_drag(const DragState& d, const DrumSession& session,
                 std::vector<editor::EditorCommand>& out) {
  // A drag that ends at its starting time and piece pushes nothing.
  if (!d.moved || (d.hits.offset_ms == 0 && d.hits.pointer_piece == d.hits.start_piece)) return;
  cmd::MoveHits move;
  // The ids, times and pieces are parallel lists, so each item must add one entry to all three. A
  // time that would fall before zero is held at zero: 100 with an offset of -250 becomes 0.
  for (const HitDrag::Item& item : d.hits.items) {
    const onset::DrumScoreEvent* e = event_of(session, item.id);
    const std::int64_t t = static_cast<std::int64_t>(item.time_ms) + d.hits.offset_ms;
    move.ids.push_back(item.id);
    move.times.push_back(static_cast<std::uint64_t>(std::max<std::int64_t>(t, 0)));
    move.pieces.push_back(dragged_piece(d.hits, e ? std::optional(e->piece) : std::nullopt));
  }
  out.push_back(std::move(move));
}

void finish_rect(const SelectionRect& r, ui::Vec2 p, const DrumLayout& l, CanvasEdit& edit,
                 std::vector<editor::EditorCommand>& out) {
  const ui::Rect box{{std::min(r.a.x, r.b.x), std::min(r.a.y, r.b.y)},
                     {std::max(r.a.x, r.b.x), std::max(r.a.y, r.b.y)}};
  // One long side is enough to select: 40 by 2 is a rectangle, 3 by 3 is a click.
  if (box.width() > kRectClickExtent || box.height() > kRectClickExtent) {
    if (!r.additive) edit.selection.clear();
    for (const LayoutMeasure& m : l.measures)
      for (const LayoutNotehead& head : m.noteheads)
        if (box.contains({head.x, head.y}) && !selected(edit, head.hit_id))
          edit.selection.push_back(head.hit_id);
    return;
  }
  // This test precedes the clearing, so a tiny rectangle in the heading leaves the selection as it
  // was.
  if (measure_near_point(l, p) == nullptr) return;
  if (!r.additive) edit.selection.clear();
  seek_near(l, p, out);
}

void release(ui::Vec2 p, const DrumLayout& l, const DrumSession& session, CanvasEdit& edit,
             std::vector<editor::EditorCommand>& out) {
  if (edit.drag) finish_drag(*edit.drag, session, out);
  edit.drag.reset();
  if (edit.rect) finish_rect(*edit.rect, p, l, edit, out);
  edit.rect.reset();
}

}  // namespace

const LayoutNotehead* hit_at_point(const DrumLayout& l, ui::Vec2 p) {
  const float reach = std::max(kHitRadiusSpaces * l.metrics.line_spacing, kMinHitRadius);
  const LayoutNotehead* best = nullptr;
  float best_distance = std::numeric_limits<float>::infinity();
  for (const LayoutMeasure& m : l.measures) {
    // Skipping other bands keeps a notehead of a neighbouring system from being caught, even when
    // it lies within reach.
    if (p.y < m.system_top || p.y > m.system_bottom) continue;
    for (const LayoutNotehead& head : m.noteheads) {
      const float d = distance(p, {head.x, head.y});
      if (d <= reach && d < best_distance) {
        best = &head;
        best_distance = d;
      }
    }
  }
  return best;
}

const LayoutMeasure* measure_near_point(const DrumLayout& l, ui::Vec2 p) {
  if (const LayoutMeasure* m = l.measure_at_point(p.x, p.y)) return m;
  if (p.y < kNoSeekAbove) return nullptr;
  const LayoutMeasure* best = nullptr;
  float best_score = std::numeric_limits<float>::infinity();
  for (const LayoutMeasure& m : l.measures) {
    // Both distances are zero inside the measure's extent. A point 10 above one band scores 40, so
    // a measure 30 to the side in the point's own band wins with 30.
    const float dy = std::max({m.system_top - p.y, p.y - m.system_bottom, 0.0f});
    const float dx = std::max({m.left_x - p.x, p.x - m.right_x, 0.0f});
    const float score = kBandWeight * dy + dx;
    if (score < best_score) {
      best = &m;
      best_score = score;
    }
  }
  return best;
}

GestureOutcome score_gestures(const GesturePointer& in, const DrumLayout& l,
                              const DrumSession& session, CanvasEdit& edit,
                              std::vector<editor::EditorCommand>& out) {
  edit.hover.reset();
  if (!in.point) return GestureOutcome::none;
  update_hover(in, l, edit);
  if (in.context) {
    open_menu(in, l, edit);
    return GestureOutcome::menu_opened;
  }
  // Replays a whole drag in one frame from press to release. A reported drag stop excludes it, so
  // the same drag is not finished twice.
  if (in.quick_release && !in.drag_stopped) {
    start_drag(in, in.press, l, session, edit);
    update_drag(in, *in.quick_release, l, edit, out);
    release(*in.quick_release, l, session, edit, out);
  }
  if (in.double_click && write_by_double_click(in, l, edit, out))
    return GestureOutcome::hit_written;
  if (in.click || in.double_click) click(in, l, session, edit, out);
  // Start, update and release must keep this order. The update also runs on the stopping frame, so
  // the final pointer position counts before the drag is committed and cleared.
  if (in.drag_started) start_drag(in, in.press, l, session, edit);
  if (in.dragging || in.drag_stopped) update_drag(in, *in.point, l, edit, out);
  if (in.drag_stopped) release(*in.point, l, session, edit, out);
  return GestureOutcome::none;
}

ScoreOverlays overlays_of(const CanvasEdit& edit, ui::Vec2 origin) {
  ScoreOverlays o;
  o.selection = edit.selection;
  if (edit.hover) o.hover = edit.hover->target;
  // A drag still within the slop shows no preview.
  if (edit.drag && edit.drag->moved) o.drag = edit.drag->hits;
  if (edit.rect)
    o.selection_rect = std::pair{ui::Vec2{origin.x + edit.rect->a.x, origin.y + edit.rect->a.y},
                                 ui::Vec2{origin.x + edit.rect->b.x, origin.y + edit.rect->b.y}};
  return o;
}

GesturePointer read_canvas_pointer(const ui::Ui& ui, const ui::Response& r, ui::Vec2 origin,
                                   PressTracker& tracker) {
  const ui::InputState& input = ui.ctx().input();
  auto local = [&](ui::Vec2 s) { return ui::Vec2{s.x - origin.x, s.y - origin.y}; };
  GesturePointer g;
  const std::optional<ui::Vec2> screen =
      r.hovered && input.pointer.pos ? input.pointer.pos : r.interact_pointer_pos;
  if (screen) {
    g.point = local(*screen);
    g.screen = *screen;
  }
  g.alt = input.modifiers.alt;
  g.additive = input.modifiers.shift || input.modifiers.command_held();
  g.double_click = r.double_clicked || r.triple_clicked;
  // A double or triple click is not also reported as a click, so one frame gives only one of the
  // two.
  g.click = r.clicked_primary && !g.double_click;
  g.context = r.clicked_secondary || r.long_touched;
  g.drag_started = r.drag_started_by(ui::PointerButton::primary);
  g.dragging = r.dragged_by(ui::PointerButton::primary);
  g.drag_stopped = r.drag_stopped_by(ui::PointerButton::primary);
  if (input.pointer.press_origin) g.press = local(*input.pointer.press_origin);
  if (r.press_started) tracker.origin = input.pointer.press_origin;
  if (input.pointer.any_released && tracker.origin) {
    const std::optional<ui::Vec2> at = input.pointer.last_release_pos;
    const float click_distance = ui.ctx().style()->interaction.drag_threshold;
    if (at && !r.drag_stopped && distance(*at, *tracker.origin) > click_distance) {
      g.press = local(*tracker.origin);
      g.quick_release = local(*at);
    }
    // Any release forgets the press, even one too short to be a drag, so it cannot be paired with
    // a later release.
    tracker.origin.reset();
  }
  return g;
}

}  // namespace zephyne::score
