/*
 * Turns raw pointer movement into bounded note edits and into a marquee rectangle over the roll.
 * group_drag_limits folds the dragged notes into one set of bounds and passes the time movement
 * through snap_delta, which picks grid snapping or a plain clamp. update_marquee keeps the
 * marquee's mode and anchor in PianoRollState between frames and returns the current rectangle,
 * and marquee_selection turns such a rectangle into note ids.
 */
#include "ostrel/studio/piano_roll/selection.h"

#include <algorithm>
#include <cmath>

#include "../roll_pointer.h"
#include "ui/response.h"
#include "ui/ui.h"

namespace ostrel::studio {

double snap_time(double origin, double step, double t, double limit) {
  const double top = limit > 0.0 ? limit : 0.0;
  double s = t;
  if (step > 0.0 && std::isfinite(step)) s = std::round((t - origin) / step) * step + origin;
  if (std::isnan(s)) return 0.0;
  return std::min(std::max(s, 0.0), top);
}

double snap_delta_to_grid(double origin, double step, double anchor, double delta, double lo,
                          double hi) {
  if (!(step > 0.0) || !std::isfinite(step)) return std::clamp(delta, lo, hi);
  // Line numbers stay doubles: no conversion to an integer that could overflow.
  const double kmin = std::ceil((anchor + lo - origin) / step - 1e-9);
  // The 1e-9 keeps a line that lies exactly on a bound from being lost to rounding; the last clamp
  // removes any overshoot it lets in.
  const double kmax = std::floor((anchor + hi - origin) / step + 1e-9);
  // No line fits between the bounds, or one of them is NaN, so the note stays where it is.
  if (!(kmin <= kmax)) return 0.0;
  const double k = std::clamp(std::round((anchor + delta - origin) / step), kmin, kmax);
  const double out = std::clamp(k * step + origin - anchor, lo, hi);
  return std::isnan(out) ? 0.0 : out;
}

double snap_delta(double anchor, double delta, double lo, double hi, const SnapSpec& snap) {
  // No horizontal movement, no snapping: a pure pitch move keeps an off-grid start.
  if (delta == 0.0 || std::isnan(delta)) return 0.0;
  if (snap.enabled) return snap_delta_to_grid(snap.origin, snap.step, anchor, delta, lo, hi);
  return std::clamp(delta, lo, hi);
}

bool sets_equal(const NoteIdSet& a, const NoteIdSet& b) {
  return a == b;
}

DragResult group_drag_limits(const NoteSource& notes, const NoteSelection& selection,
                             const RollNote& dragged, const DragRequest& request, double duration,
                             const SnapSpec& snap) {
  DragResult out;
  out.resize = request.resize;
  out.edge = request.resize && request.edge;
  out.group = selection.is_group_with(dragged.id);

  int pl = dragged.pitch, ph = dragged.pitch;
  // NaN times are absent extremes: they never become a bound, so lo <= 0 <= hi holds.
  std::optional<double> smin, emax, room;
  auto fold = [&](const RollNote& n) {
    pl = std::min(pl, static_cast<int>(n.pitch));
    ph = std::max(ph, static_cast<int>(n.pitch));
    if (!std::isnan(n.start)) smin = smin ? std::min(*smin, n.start) : n.start;
    if (!std::isnan(n.end)) emax = emax ? std::max(*emax, n.end) : n.end;
    // A resize must leave each note at least 0.02 long, so the shortest note sets the room for the
    // whole group.
    const double r = n.end - n.start - 0.02;
    if (!std::isnan(r)) room = std::min(room.value_or(r), r);
  };
  if (out.group) {
    bool anchor_seen = false;
    notes.for_each_selected(selection, [&](const RollNote& n) {
      anchor_seen = anchor_seen || n.id == dragged.id;
      fold(n);
    });
    // The dragged note limits the move even if the source did not report it among the selected
    // ones.
    if (!anchor_seen) fold(dragged);
  } else {
    fold(dragged);
  }
  const double r = std::max(room.value_or(0.0), 0.0);
  const double lo = smin && *smin > 0.0 ? -*smin : 0.0;
  const double d = std::isnan(duration) ? 0.0 : duration;
  const double hi = emax ? std::max(d - *emax, 0.0) : 0.0;

  if (request.resize) {
    // The end edge may shrink by the room and grow to the end of the song; the start edge may go
    // back to 0 and forward by the room.
    out.time_delta = request.edge ? snap_delta(dragged.end, request.time_delta, -r, hi, snap)
                                  : snap_delta(dragged.start, request.time_delta, lo, r, snap);
    out.pitch_delta = 0;
  } else {
    // The whole group stops together: pitches 60 and 64 allow -60 to 63.
    out.pitch_delta = std::clamp(request.pitch_delta, -pl, 127 - ph);
    out.time_delta = snap_delta(dragged.start, request.time_delta, lo, hi, snap);
  }
  return out;
}

MarqueeFrame update_marquee(ui::Ui& ui, const ui::Response& grid, const RollGeometry& geometry,
                            bool marquee_allowed, bool pressed_on_note, PianoRollState& state) {
  if (!marquee_allowed) {
    state.marquee = MarqueeMode::None;
    return {};
  }
  const ui::Rect visible = geometry.grid_rect.intersect(ui.clip_rect());
  const auto origin = roll_pointer::press_origin(ui);
  if (!pressed_on_note && grid.drag_started_by(ui::PointerButton::primary) &&
      roll_pointer::primary_down(ui) && origin && roll_pointer::inside_inclusive(visible, *origin)) {
    // The anchor is kept as a time and a row, so it stays with the notes when the view scrolls or
    // zooms during the drag.
    state.marquee_anchor_time = geometry.time_at(origin->x);
    state.marquee_anchor_row = (origin->y - geometry.grid_rect.min.y) / geometry.row_height;
    state.marquee = ui.ctx().input().modifiers.shift ? MarqueeMode::Add : MarqueeMode::Replace;
  }
  if (state.marquee == MarqueeMode::None) return {};
  // The frame in which the drag stops still returns a rectangle; the mode is cleared on the next
  // one.
  if (roll_pointer::consume_escape(ui) ||
      (!roll_pointer::primary_down(ui) && !grid.drag_stopped_by(ui::PointerButton::primary))) {
    state.marquee = MarqueeMode::None;
    return {};
  }
  const ui::Rect& g = geometry.grid_rect;
  const ui::Vec2 anchor{
      g.min.x + g.width() * static_cast<float>((state.marquee_anchor_time - geometry.view_start) /
                                               geometry.view_span),
      g.min.y + state.marquee_anchor_row * geometry.row_height};
  ui::Vec2 moving = roll_pointer::current(ui).value_or(anchor);
  // The inner max keeps the bounds in order when the visible area is empty, as std::clamp
  // requires.
  moving.x = std::clamp(moving.x, visible.min.x, std::max(visible.min.x, visible.max.x));
  moving.y = std::clamp(moving.y, visible.min.y, std::max(visible.min.y, visible.max.y));
  MarqueeFrame out;
  out.rect = ui::Rect{{std::min(anchor.x, moving.x), std::min(anchor.y, moving.y)},
                      {std::max(anchor.x, moving.x), std::max(anchor.y, moving.y)}};
  out.mode = state.marquee;
  return out;
}

std::vector<std::uint64_t> marquee_selection(const NoteSource& notes,
                                             const RollGeometry& geometry,
                                             const std::optional<DensePlan>& plan, ui::Rect rect) {
  std::vector<std::uint64_t> ids;
  notes.for_each_in(geometry.region_of(rect), [&](const RollNote& n) {
    if (note_in_marquee(n, geometry, plan, rect)) ids.push_back(n.id);
  });
  return ids;
}

}  // namespace ostrel::studio
