/*
 * Does the arithmetic that links times and pitches to canvas positions and keeps zoom and scroll
 * in bounds. TimeView stores a start and a zoom that may be out of range or not finite;
 * visible_range clamps them on each read, and the other TimeView methods build on its result.
 * CanvasLayout turns a visible range and a row height into rectangles and conversions in both
 * directions. CanvasView changes the row height and fits notes, but leaves vertical scrolling as a
 * pending request in its fields instead of carrying it out.
 */
#include "ostrel/pitch/canvas/canvas_view.h"

#include <cmath>
#include <limits>

#include "ostrel/pitch/canvas/numeric.h"

namespace ostrel::pitch {

// The hint counts only when finite and above 0.0001. Otherwise the length is end minus start,
// raised to 0.001 so that it is positive even for a reversed note or a NaN.
double note_length(const CanvasNote& note) {
  if (std::isfinite(note.length_hint) && note.length_hint > 1e-4) return note.length_hint;
  return std::fmax(note.end - note.start, 0.001);
}

float property_value(const CanvasNote& note, PropertyKind kind) {
  switch (kind) {
    case PropertyKind::Gain:
      return note.gain;
    case PropertyKind::Formant:
      return note.formant;
    case PropertyKind::Vibrato:
      return note.vibrato;
    case PropertyKind::Drift:
      return note.drift;
    case PropertyKind::Fine:
      return note.fine;
  }
  // Reached only when kind holds a value that is none of the enumerators.
  return 0.0f;
}

float display_target(const CanvasNote& note) {
  // A note without a finite target is treated as pitch 60, so callers can round and clamp the
  // result.
  return std::isfinite(note.target_pitch) ? note.target_pitch : 60.0f;
}

// ---- time axis ----

TimeView::Range TimeView::visible_range(double total) const {
  // The axis covers at least half a second, so an empty take still has a window to draw and divide
  // by.
  const double total_ = std::fmax(total, 0.5);
  // fmax/fmin drop a NaN, so a non-finite zoom falls through to the least window.
  const double z = clamp_value(zoom, kMinZoom, kMaxZoom);
  // A total of 10 at zoom 4 shows 2.5 seconds. The window never drops below 0.25 and never exceeds
  // the axis.
  const double window = std::fmin(std::fmax(total_ / z, 0.25), total_);
  // Keeps the window inside the axis: with a total of 10 and a window of 2.5, a start of 9 is read
  // as 7.5.
  const double s =
      std::isfinite(start) ? clamp_value(start, 0.0, std::fmax(total_ - window, 0.0)) : 0.0;
  return {s, window};
}

TimeView::Fraction TimeView::scroll_fraction(double total) const {
  const Range r = visible_range(total);
  const double scrollable = std::fmax(std::fmax(total, 0.5) - r.window, 0.0);
  // When everything fits there is nothing to scroll, and the division below would be by zero.
  if (scrollable <= 1e-6) return {0.0f, scrollable};
  return {static_cast<float>(clamp_value(r.start / scrollable, 0.0, 1.0)), scrollable};
}

void TimeView::zoom_about(double total, double factor, double anchor) {
  const double total_ = std::fmax(total, 0.5);
  // Taken before the zoom changes, because the old window tells which time lies under the anchor.
  const Range r = visible_range(total);
  const double a = clamp_value(anchor, 0.0, 1.0);
  const double anchor_time = r.start + a * r.window;
  const double z = clamp_value(zoom * factor, kMinZoom, kMaxZoom);
  // A non-finite factor leaves the zoom as it was rather than storing NaN for good.
  if (z == z) zoom = z;
  const double window = std::fmax(total_ / clamp_value(zoom, kMinZoom, kMaxZoom), 0.25);
  // Puts the anchor's time back where it was. For a total of 10, a start of 2 and a zoom going
  // from 2 to 4 about the middle, the anchor is at 4.5 and the new window is 2.5, so the start
  // becomes 3.25.
  const double s = anchor_time - a * window;
  start =
      std::isfinite(s)
          ? clamp_value(s, 0.0, std::fmax(std::fmax(total, 0.25) - std::fmin(total_, window), 0.0))
          : 0.0;
}

void TimeView::set_scroll_fraction(double total, double fraction) {
  const Range r = visible_range(total);
  // The comparison with itself fails only for NaN, which scrolls to the beginning.
  const double f = fraction == fraction ? clamp_value(fraction, 0.0, 1.0) : 0.0;
  start = f * std::fmax(std::fmax(total, 0.5) - r.window, 0.0);
}

// ---- layout ----

CanvasLayout CanvasLayout::over(ui::Rect full, double start, double span, float row_height) {
  CanvasLayout l;
  l.full = full;
  // The key column gives way on a narrow canvas: 64 wide at 400, 40 at 80, and never below 24.
  const float key_width = clamp_value(full.width() - 40.0f, 24.0f, 64.0f);
  l.key = {{full.min.x, full.min.y}, {full.min.x + key_width, full.max.y}};
  const float left = l.key.max.x;
  // Leaves 14 points free on the right, but keeps the notes area at least 20 wide, even if it then
  // reaches past the canvas edge.
  l.notes = {{left, full.min.y}, {std::fmax(full.max.x - 14.0f, left + 20.0f), full.max.y}};
  l.start = start;
  l.span = span;
  l.row_height = row_height == row_height ? clamp_value(row_height, kMinRowHeight, kMaxRowHeight)
                                          : kDefaultRowHeight;
  return l;
}

// Not clamped: a time outside the span gives an x outside the notes area. The floor on span
// prevents a division by zero.
float CanvasLayout::x_of(double t) const {
  const double w = static_cast<double>(notes.max.x) - static_cast<double>(notes.min.x);
  return static_cast<float>(static_cast<double>(notes.min.x) +
                            (t - start) / std::fmax(span, 1e-6) * w);
}

// The half row puts a pitch at the centre of its row. With a highest pitch of 96 and rows of 20,
// pitch 96 lies 10 below the top and 95 lies 30 below.
float CanvasLayout::y_of(float p) const {
  return notes.min.y + (static_cast<float>(highest) - p + 0.5f) * row_height;
}

double CanvasLayout::time_at_x(float x) const {
  return start + span * static_cast<double>(x - notes.min.x) /
                     static_cast<double>(std::fmax(notes.width(), 1.0f));
}

// The inverse of y_of, limited to the layout's pitches, so a point above or below the rows gives
// the highest or lowest one.
float pitch_at_y(const CanvasLayout& layout, float y) {
  return clamp_value(static_cast<float>(layout.highest) + 0.5f -
                         (y - layout.notes.min.y) / std::fmax(layout.row_height, 1.0f),
                     static_cast<float>(layout.lowest), static_cast<float>(layout.highest));
}

// ---- view ----

float CanvasView::zoom_rows(float factor, float anchor_y) {
  const float current = row_height == row_height
                            ? clamp_value(row_height, kMinRowHeight, kMaxRowHeight)
                            : kDefaultRowHeight;
  const float next = clamp_value(factor * current, kMinRowHeight, kMaxRowHeight);
  // A NaN factor changes nothing.
  if (!(next == next)) return current;
  // At a zoom limit the height does not change, and no scroll is requested either.
  if (std::fabs(next - current) >= 0.001f) {
    // A request not yet carried out replaces the current offset, so that several zooms in a row
    // add up instead of starting from an outdated position.
    const float offset = scroll_pending ? scroll_request : scroll_offset;
    const float a = std::fmax(anchor_y, 0.0f);
    row_height = next;
    scroll_pending = true;
    // Keeps the content under the anchor in place: with an offset of 100, an anchor of 50 and rows
    // going from 20 to 30, (100 + 50) / 20 * 30 - 50 gives 175.
    scroll_request = std::fmax((offset + a) / current * next - a, 0.0f);
  }
  return next;
}

float CanvasView::zoom_rows_centred(float factor) {
  // The floor of 80 gives a usable anchor while the viewport height is still zero or very small.
  return zoom_rows(factor, std::fmax(0.5f * viewport_height, 80.0f));
}

void CanvasView::fit_notes(std::span<const CanvasNote> notes, const NoteSelection& selection,
                           double total) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double earliest = kInf;
  double latest = -kInf;
  float lowest = std::numeric_limits<float>::infinity();
  float highest = -std::numeric_limits<float>::infinity();
  for (const CanvasNote& n : notes) {
    // An empty selection means that the whole list is fitted.
    if (!selection.empty() && !selection.contains(n.id)) continue;
    if (std::isfinite(n.start)) earliest = std::fmin(earliest, n.start);
    if (std::isfinite(n.end)) latest = std::fmax(latest, n.end);
    if (std::isfinite(n.target_pitch)) {
      lowest = std::fmin(lowest, n.target_pitch);
      highest = std::fmax(highest, n.target_pitch);
    }
  }
  // The infinities survive when no note had a usable value, which leads to the reset below.
  // highest needs no test, as it is set together with lowest.
  if (std::isfinite(latest) && std::isfinite(earliest) && std::isfinite(lowest)) {
    const double total_ = std::fmax(total, 0.5);
    const double length = latest - earliest;
    // Notes from 2 to 6 in a take of 20 have a length of 4 and a margin of 0.88, so the span is
    // 5.76 and the view starts at 1.12.
    const double margin = std::fmax(0.22 * length, 0.25);
    const double span = std::fmin(std::fmax(length + 2.0 * margin, 0.4), total_);
    time.zoom = clamp_value(total_ / span, kMinZoom, kMaxZoom);
    centre_pending = true;
    centre_pitch = (lowest + highest) / 2.0f;
    const double from = earliest - margin;
    time.start = std::isfinite(from) ? std::fmin(std::fmax(total_ - std::fmax(span, 0.15), 0.0),
                                                 std::fmax(from, 0.0))
                                     : 0.0;
  } else {
    time.zoom = 1.0;
    row_height = kDefaultRowHeight;
    centred = false;
    time.start = 0.0;
  }
  // A scroll requested by an earlier zoom_rows belongs to the old view and must not outlast the
  // fit.
  scroll_pending = false;
}

bool CanvasView::has_interaction() const {
  return drag.has_value() || marquee.has_value() || draw_stroke.has_value();
}

PropertyKind CanvasView::property() const {
  // Formant is the result when the conversion leaves k unwritten.
  PropertyKind k = PropertyKind::Formant;
  property_kind_from_byte(property_kind, k);
  return k;
}

}  // namespace ostrel::pitch
