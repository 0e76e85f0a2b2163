/*
 * Handles dragging notes in time: what the pointer hits, how far a note or edge may go, and how
 * the drag is shown. begin_retime or begin_edge records the press, the original times and, for a
 * retime, the joined neighbours; update_time then works out new times from that record on each
 * pointer move and emits a Retime event. map_time_through_drag applies the same record to any
 * time, so curves can follow the notes. The paint functions mark the edges that are or would be
 * dragged.
 */
#include "ostrel/pitch/canvas/time_drag.h"

#include <cmath>

#include "ostrel/pitch/canvas/note_blobs.h"
#include "ostrel/pitch/canvas/numeric.h"

namespace ostrel::pitch {
namespace {

constexpr double kJoin = 0.008;  // seconds: neighbours this close follow an edge

ui::Color32 sky(bool dark) {
  return dark ? rgb(125, 211, 252) : rgb(2, 132, 199);
}
ui::Color32 violet(bool dark) {
  return dark ? rgb(196, 181, 253) : rgb(124, 58, 237);
}
ui::Color32 amber(bool dark) {
  return dark ? rgb(251, 191, 36) : rgb(217, 119, 6);
}

// Together with longest, this sets how far a note may be squeezed or stretched: a length of 0.4 s
// may go from 0.1 to 1.6 s. The 4 ms floor keeps very short notes from vanishing.
double shortest(double length) {
  return std::fmax(0.25 * length, 0.004);
}
double longest(double length) {
  return std::fmax(4.0 * length, shortest(length));
}

// Copies the neighbour's times as they are at the press, so limits stay tied to the original
// lengths while the drag goes on.
DragPreview::Neighbour neighbour_of(const CanvasNote& n) {
  return {n.id, n.start, n.end, note_length(n)};
}

const CanvasNote* find_note(std::span<const CanvasNote> notes, NoteId id) {
  for (const CanvasNote& n : notes)
    if (n.id == id) return &n;
  return nullptr;
}

// The earliest start of the notes that follow this one (ending after it, starting no
// earlier than 1 ms before its end), and the latest end of those before it.
std::optional<double> next_start_of(std::span<const CanvasNote> notes, const CanvasNote& note) {
  std::optional<double> best;
  for (const CanvasNote& n : notes) {
    if (&n == &note) continue;
    if (n.end > note.end && n.start >= note.end - 0.001 && (!best || n.start < *best))
      best = n.start;
  }
  return best;
}

// Gives 0 when nothing comes before, which doubles as the earliest time a note may start.
double prev_end_of(std::span<const CanvasNote> notes, const CanvasNote& note) {
  double best = 0.0;
  for (const CanvasNote& n : notes) {
    if (&n == &note) continue;
    if (n.start < note.start && n.end <= note.start + 0.001) best = std::fmax(best, n.end);
  }
  return best;
}

// New times begin equal to the original ones, so the record describes no change until update_time
// runs. The fences are looked up once, at the press.
DragPreview::Time time_drag_base(std::span<const CanvasNote> notes, const CanvasNote& note, float x,
                                 float y) {
  DragPreview::Time d;
  d.next_start = next_start_of(notes, note);
  d.prev_end = prev_end_of(notes, note);
  d.note = note.id;
  d.length = note_length(note);
  d.press_x = x;
  d.press_y = y;
  d.orig_start = d.new_start = note.start;
  d.orig_end = d.new_end = note.end;
  return d;
}

void vertical_line(const ui::Painter& p, float x, float top, float bottom, float width,
                   ui::Color32 c) {
  p.line_segment({x, top}, {x, bottom}, {width, c});
}

}  // namespace

// Selected notes are tried first and with a wider margin, so they win over others that overlap
// them. Both passes run from the back of the list, so the later note wins within a pass. The
// rectangles take the drag preview into account.
std::optional<NoteId> note_at_point(float x, float y, std::span<const CanvasNote> notes,
                                    const CanvasLayout& layout, const NoteSelection& selection,
                                    const std::optional<DragPreview>& preview,
                                    const ScaleMask& scale) {
  const ui::Vec2 p{x, y};
  if (!p.is_finite()) return std::nullopt;
  const DragEntries drag(preview);
  auto grown = [](ui::Rect r, float dx, float dy) {
    return ui::Rect{{r.min.x - dx, r.min.y - dy}, {r.max.x + dx, r.max.y + dy}};
  };
  for (std::size_t i = notes.size(); i-- > 0;) {
    if (!selection.contains(notes[i].id)) continue;
    if (grown(note_blob_rect(notes[i], layout, drag, scale).rect, 4.0f, 6.0f).contains(p))
      return notes[i].id;
  }
  for (std::size_t i = notes.size(); i-- > 0;) {
    if (grown(note_blob_rect(notes[i], layout, drag, scale).rect, 3.0f, 5.0f).contains(p))
      return notes[i].id;
  }
  return std::nullopt;
}

std::optional<CanvasWarpMarker> warp_marker_at(float x, float y, float marker_row_y,
                                               std::span<const CanvasWarpMarker> markers,
                                               const CanvasLayout& layout) {
  // Written as a negated test so that a NaN coordinate is turned away too. After this, the first
  // marker in list order within 8 pixels is returned, not the nearest.
  if (!(std::fabs(y - marker_row_y) <= 10.0f)) return std::nullopt;
  for (const CanvasWarpMarker& m : markers)
    if (std::fabs(layout.x_of(m.time) - x) <= 8.0f) return m;
  return std::nullopt;
}

// Finds the note whose end meets this one's start, allowing a gap or overlap of up to kJoin. The
// negated comparisons also pass over notes with NaN times.
std::optional<DragPreview::Neighbour> joined_left(std::span<const CanvasNote> notes,
                                                  const CanvasNote& note) {
  const CanvasNote* best = nullptr;
  for (const CanvasNote& n : notes) {
    if (&n == &note || !(n.start < note.start) || !(std::fabs(n.end - note.start) <= kJoin))
      continue;
    // The latest end wins; on a tie the later note in the list.
    if (!best || n.end >= best->end) best = &n;
  }
  if (!best) return std::nullopt;
  return neighbour_of(*best);
}

std::optional<DragPreview::Neighbour> joined_right(std::span<const CanvasNote> notes,
                                                   const CanvasNote& note) {
  const CanvasNote* best = nullptr;
  for (const CanvasNote& n : notes) {
    if (&n == &note || !(n.end > note.end) || !(std::fabs(n.start - note.end) <= kJoin)) continue;
    // The earliest start wins; on a tie the earlier note in the list.
    if (!best || n.start < best->start) best = &n;
  }
  if (!best) return std::nullopt;
  return neighbour_of(*best);
}

// The press position decides what is dragged: near the left or right side that edge, in between
// the whole note. Only the neighbours touching a moving edge are linked. The drag counts as
// horizontal at once, unlike in begin_edge.
DragPreview::Time begin_retime(std::span<const CanvasNote> notes, const CanvasNote& note,
                               ui::Rect rect, float x, float y, bool ripple) {
  DragPreview::Time d = time_drag_base(notes, note, x, y);
  // A quarter of the width, held to 7 to 18: width 40 gives 10, width 100 gives 18. On a note 12
  // wide both zones overlap and the left one wins. paint_edge_hover_marks repeats this formula, so
  // change both together or the mark will not match the grab.
  const float zone = clamp_value(0.25f * rect.width(), 7.0f, 18.0f);
  if (x - rect.min.x <= zone) {
    d.left_edge = true;
    d.left = joined_left(notes, note);
    d.ripple = false;
  } else if (rect.max.x - x <= zone) {
    d.right = joined_right(notes, note);
    d.ripple = ripple;
  } else {
    d.left = joined_left(notes, note);
    d.right = joined_right(notes, note);
    d.move = true;
    d.ripple = ripple;
  }
  d.horizontal = true;
  return d;
}

// Links no neighbours, so only this note's edge moves and adjacent notes act as fences. The drag
// becomes horizontal only once update_time sees enough sideways movement.
DragPreview::Time begin_edge(std::span<const CanvasNote> notes, const CanvasNote& note,
                             bool left_edge, float x, float y, std::vector<NotePitch> group,
                             bool ripple) {
  DragPreview::Time d = time_drag_base(notes, note, x, y);
  d.left_edge = left_edge;
  d.move = false;
  d.ripple = ripple && !left_edge;
  d.group = std::move(group);
  d.horizontal = false;
  return d;
}

namespace {

// A whole note moved: kept between its fences (the linked neighbours' length limits,
// the next onset, or the take's end with ripple), snapped to the previous end or the
// next onset within `r` seconds.
void move_note(DragPreview::Time& d, double v, double len, double r, double take_length) {
  // D and C are the earliest and latest start. For joined notes at 0-1, 1-2 and 2-3, the middle
  // one may start from 0.25, where the left is a quarter of its length, to 3 - 0.25 - 1 = 1.75,
  // where the right is.
  const double lower = d.left ? d.left->start + shortest(d.left->length) : d.prev_end;
  double D = lower;
  double C;
  if (d.ripple)
    C = std::fmax(2.0 * take_length, d.orig_start + 4.0);
  else if (d.right)
    C = std::fmax(D, d.right->end - shortest(d.right->length) - len);
  else if (d.next_start)
    C = std::fmax(D, *d.next_start - len);
  else
    C = take_length + len;
  // The neighbours must not be stretched beyond four times their length either: this caps the
  // latest start for the left one, and the next step raises the earliest start for the right one.
  if (d.left) C = std::fmax(D, std::fmin(C, d.left->start + longest(d.left->length)));
  if (d.right && !d.ripple)
    D = std::fmin(C, std::fmax(D, d.right->end - longest(d.right->length) - len));
  v = clamp_value(v, D, C);
  auto end_snap = [&] {
    // Snaps the note's end, not its start, to the next onset. A linked right neighbour moves along
    // with the end, so there is nothing to snap to.
    if (!d.right && d.next_start && std::fabs(v + len - *d.next_start) <= r)
      return std::fmin(C, std::fmax(D, *d.next_start - len));
    return v;
  };
  double start;
  // The previous end is tried before the next onset, so it wins when both are within reach. With a
  // linked left neighbour, the start is a shared edge and has no previous end to snap to.
  if (!d.left) {
    if (d.prev_end >= D && std::fabs(v - d.prev_end) <= r)
      start = d.prev_end;
    else
      start = d.ripple ? v : end_snap();
  } else {
    start = d.ripple ? v : end_snap();
  }
  d.new_start = start;
  d.new_end = start + len;
}

// The start edge moved: within the note's length limits and the left neighbour's.
void move_start_edge(DragPreview::Time& d, double v, double r) {
  const double s_min = shortest(d.length);
  const double g_max = longest(d.length);
  v = std::fmax(v, 0.0);
  if (d.left) {
    // Both the note and its left neighbour must stay within their length limits. With the
    // neighbour at 0-1 and the note at 1-2, the start may go from 0.25 to 1.75. The outer fmax
    // keeps the range from turning inside out.
    const double D = std::fmax(d.orig_end - g_max, d.left->start + shortest(d.left->length));
    const double C =
        std::fmax(D, std::fmin(d.orig_end - s_min, d.left->start + longest(d.left->length)));
    d.new_start = clamp_value(v, D, C);
  } else {
    const double D = std::fmax(d.prev_end, d.orig_end - g_max);
    const double C = std::fmax(D, d.orig_end - s_min);
    // Snapping comes before the clamp, and only if the previous end is within the note's length
    // limit, so it cannot pull the start out of range.
    if (d.prev_end >= D && std::fabs(v - d.prev_end) <= r) v = d.prev_end;
    d.new_start = clamp_value(v, D, C);
  }
  d.new_end = d.orig_end;
}

// The end edge moved by dt: within the note's length limits and, without ripple, the
// right neighbour's or before the next onset (snapping to it).
void move_end_edge(DragPreview::Time& d, double dt, double len, double r, double take_length) {
  double D = d.orig_start + shortest(d.length);
  double C = d.orig_start + longest(d.length);
  double e = std::fmax(d.orig_end + dt, 0.0);
  // With ripple, later notes shift along, so only the note's own length limits apply. Otherwise,
  // for a note at 1-2 joined to one at 2-3, the end may go from 1.25 to 2.75.
  if (!d.ripple) {
    if (d.right) {
      D = std::fmax(D, d.right->end - longest(d.right->length));
      C = std::fmax(D, std::fmin(C, d.right->end - shortest(d.right->length)));
    } else {
      const double n = d.next_start ? *d.next_start : take_length + 2.0 * len;
      D = std::fmin(D, n);
      C = std::fmax(D, std::fmin(C, n));
      if (d.next_start && std::fabs(e - *d.next_start) <= r && *d.next_start <= C)
        e = *d.next_start;
    }
  }
  d.new_end = std::fmin(C, std::fmax(D, e));
  d.new_start = d.orig_start;
}

// The drag's retime event, with the linked neighbours' shared edges.
CanvasEvent::Retime retime_event(const DragPreview::Time& d) {
  CanvasEvent::Retime ev;
  if (d.left) {
    ev.has_left = true;
    ev.left = d.left->id;
    ev.left_start = d.left->start;
    ev.left_new_end = d.new_start;
  }
  if (d.right && !d.ripple) {
    ev.has_right = true;
    ev.right = d.right->id;
    ev.right_new_start = d.new_end;
    ev.right_end = d.right->end;
  }
  ev.note = d.note;
  ev.new_start = d.new_start;
  ev.new_end = d.new_end;
  ev.ripple = d.ripple;
  ev.final = false;
  return ev;
}

}  // namespace

// Works from the press position and the original times each time, so calls do not add up and going
// back to the press point undoes the shift, snapping aside. Ripple is read anew on each call and
// can change during the drag, but a left edge never ripples.
void update_time(DragPreview::Time& d, float x, float y, const CanvasLayout& layout,
                 double take_length, bool snap_off, bool ripple, CanvasEvents& events) {
  d.ripple = ripple && !d.left_edge;
  const float ax = std::fabs(x - d.press_x);
  // Once set, the flag is not cleared here. Moving 6 across and 4 down sets it, as 6 > 1.3 * 4 =
  // 5.2; 6 across and 5 down does not.
  if (ax >= 5.0f && ax > 1.3f * std::fabs(y - d.press_y)) d.horizontal = true;

  const double pps =
      std::fmax(static_cast<double>(layout.notes.width()) / std::fmax(layout.span, 1e-6), 1.0);
  // The snap reach is 8 pixels at any zoom: a width of 800 over a span of 10 s gives 80 pixels per
  // second and a reach of 0.1 s.
  const double r = snap_off ? 0.0 : 8.0 / pps;
  const double dt = static_cast<double>(x - d.press_x) / pps;
  const double len = std::fmax(d.orig_end - d.orig_start, 0.001);
  const double v = d.orig_start + dt;
  if (d.move)
    move_note(d, v, len, r, take_length);
  else if (d.left_edge)
    move_start_edge(d, v, r);
  else
    move_end_edge(d, dt, len, r, take_length);
  events.push_back({retime_event(d)});
}

// Times inside the note and its linked neighbours are stretched in proportion. Moving a note from
// 1-2 to 1.5-2.5 sends 1.5 to 2.0; 0.5 in a left neighbour at 0-1 goes to 0.75, and 2.5 in a right
// one at 2-3 goes to 2.75. With ripple, times after the note shift by as much as its end. Other
// times, and other kinds of drag, pass unchanged.
double map_time_through_drag(double t, const std::optional<DragPreview>& preview) {
  if (!preview) return t;
  const auto* d = preview->get<DragPreview::Time>();
  if (!d) return t;
  auto frac = [](double v, double a, double b) {
    return std::fmin(std::fmax((v - a) / std::fmax(b - a, 1e-6), 0.0), 1.0);
  };
  // The dragged note is tested first, so a time on a shared edge belongs to it and lands exactly
  // on the new edge.
  if (t >= d->orig_start - 1e-4 && t <= d->orig_end + 1e-4)
    return d->new_start + (d->new_end - d->new_start) * frac(t, d->orig_start, d->orig_end);
  if (d->left && t >= d->left->start - 1e-4 && t <= d->left->end + 1e-4)
    return d->left->start + (d->new_start - d->left->start) * frac(t, d->left->start, d->left->end);
  if (d->ripple && t > d->orig_end + 1e-4) return std::fmax(t + d->new_end - d->orig_end, 0.0);
  if (!d->ripple && d->right && t >= d->right->start && t <= d->right->end)
    return d->new_end + (d->right->end - d->new_end) * frac(t, d->right->start, d->right->end);
  return t;
}

void paint_time_drag_marks(const ui::Painter& painter, const CanvasLayout& layout, ui::Rect rect,
                           NoteId note, const std::optional<DragPreview>& preview, bool dark) {
  if (!preview) return;
  const auto* d = preview->get<DragPreview::Time>();
  if (!d || d->note != note) return;
  const bool joined = d->left || d->right;
  // Ripple outranks a link in the choice of colour, as it does in retime_event.
  const ui::Color32 c = d->ripple ? amber(dark) : joined ? violet(dark) : sky(dark);
  const float top = rect.min.y + 2.0f;
  const float bottom = rect.max.y - 2.0f;
  if (d->move) {
    vertical_line(painter, rect.min.x + 1.0f, top, bottom, 2.2f, c);
    vertical_line(painter, rect.max.x - 1.0f, top, bottom, 2.2f, c);
  } else if (d->left_edge) {
    vertical_line(painter, rect.min.x + 1.0f, top, bottom, 2.2f, c);
  } else {
    vertical_line(painter, rect.max.x - 1.0f, top, bottom, 2.2f, c);
  }
  const float g_top = clamp_value(rect.min.y - 18.0f, layout.notes.min.y, layout.notes.max.y);
  const float g_bottom = clamp_value(rect.max.y + 18.0f, layout.notes.min.y, layout.notes.max.y);
  const ui::Color32 guide = at_percent(c, 85.0f);
  // A guide shows that the edge has landed on its snap target, which a clamp can bring about as
  // well. An end of 0 means no earlier note, so it gets no guide.
  if (!d->left && d->prev_end > 0.0 && std::fabs(d->new_start - d->prev_end) <= 1e-4)
    vertical_line(painter, layout.x_of(d->prev_end), g_top, g_bottom, 1.4f, guide);
  if (!d->right && !d->ripple && d->next_start && std::fabs(d->new_end - *d->next_start) <= 1e-4)
    vertical_line(painter, layout.x_of(*d->next_start), g_top, g_bottom, 1.4f, guide);
}

void paint_edge_hover_marks(const ui::Painter& painter, std::span<const CanvasNote> notes,
                            std::uint8_t tool, bool busy, bool ripple_modifier,
                            std::optional<ui::Vec2> pointer, std::optional<NoteId> hovered,
                            std::optional<ui::Rect> hovered_rect, bool dark) {
  if (busy || !hovered || !hovered_rect || !pointer) return;
  const CanvasNote* note = find_note(notes, *hovered);
  if (!note) return;
  const ui::Rect r = *hovered_rect;
  const float x = pointer->x;
  const float top = r.min.y + 2.5f;
  const float bottom = r.max.y - 2.5f;
  const float w = r.width();
  if (tool == 7) {
    const bool left = joined_left(notes, *note).has_value();
    const bool right = joined_right(notes, *note).has_value();
    // The same zones as in begin_retime, so the mark shows the part that a press would take hold
    // of.
    const float zone = clamp_value(0.25f * w, 7.0f, 18.0f);
    if (x - r.min.x <= zone) {
      vertical_line(painter, r.min.x + 1.0f, top, bottom, 2.2f,
                    at_percent(left ? violet(dark) : sky(dark), 88.0f));
    } else if (r.max.x - x <= zone) {
      const ui::Color32 c = ripple_modifier ? amber(dark) : right ? violet(dark) : sky(dark);
      vertical_line(painter, r.max.x - 1.0f, top, bottom, 2.2f, at_percent(c, 88.0f));
    } else {
      // In the middle both edges are marked, more faintly than a single edge would be. The left
      // mark ignores the ripple modifier, which changes only what follows the note.
      vertical_line(painter, r.min.x + 1.0f, top, bottom, 2.2f,
                    at_percent(left ? violet(dark) : sky(dark), 62.0f));
      const ui::Color32 c = ripple_modifier   ? amber(dark)
                            : (left || right) ? violet(dark)
                                              : sky(dark);
      vertical_line(painter, r.max.x - 1.0f, top, bottom, 2.2f, at_percent(c, 62.0f));
    }
  } else if (tool == 0 && w >= 24.0f) {
    const float zone = clamp_value(0.22f * w, 4.5f, 9.0f);
    if (std::fabs(x - r.min.x) <= zone) {
      vertical_line(painter, r.min.x + 1.0f, top, bottom, 2.2f, at_percent(sky(dark), 88.0f));
    } else if (std::fabs(x - r.max.x) <= zone) {
      vertical_line(painter, r.max.x - 1.0f, top, bottom, 2.2f,
                    at_percent(ripple_modifier ? amber(dark) : sky(dark), 88.0f));
    }
  }
}

}  // namespace ostrel::pitch
