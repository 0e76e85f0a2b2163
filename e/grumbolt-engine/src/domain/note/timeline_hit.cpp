/*
 * Lays notes out as rectangles in a timeline view and finds the one under the pointer. The hit
 * test builds its rectangles with timeline_note_rect, so the two share one geometry. Among the
 * notes hit, the smallest squared distance wins.
 */
#include "grumbolt/domain/note/timeline_hit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace grumbolt {
namespace {

float time_x(std::uint64_t ms, const TimelineView& view) noexcept {
  // Subtracting as doubles lets a note that starts before the view get a negative offset; the
  // unsigned difference would wrap.
  const double offset = static_cast<double>(ms) - static_cast<double>(view.startMs);
  return view.left + static_cast<float>(offset / view.spanMs * static_cast<double>(view.width));
}

// A key whose integer order is the IEEE 754 total order of binary32.
std::int32_t total_order_key(float value) noexcept {
  const auto bits = std::bit_cast<std::int32_t>(value);
  // Negative floats order backwards by their bits, so all bits but the sign are flipped.
  return bits < 0 ? bits ^ std::numeric_limits<std::int32_t>::max() : bits;
}

float squared_distance(const NoteRect& r, float x, float y) noexcept {
  if (r.min_x > r.max_x || r.min_y > r.max_y) return std::numeric_limits<float>::infinity();
  const float dx = x < r.min_x ? r.min_x - x : (x > r.max_x ? x - r.max_x : 0.0f);
  const float dy = y < r.min_y ? r.min_y - y : (y > r.max_y ? y - r.max_y : 0.0f);
  return dx * dx + dy * dy;
}

}  // namespace

NoteRect timeline_note_rect(const EditorNote& note, const TimelineView& view) noexcept {
  NoteRect r;
  r.min_x = time_x(note.startMs, view);
  // Very short notes keep a width of 8 so they can still be seen and hit.
  r.max_x = std::max(time_x(note.endMs, view), r.min_x + 8.0f);
  // At least one row, or the division and rows - 1 below would break.
  const std::size_t rows = std::max<std::size_t>(view.rows, 1);
  const float row_height = (view.bottom - view.top) / static_cast<float>(rows);
  const std::size_t row = std::min(note.string, rows - 1);
  const float height = std::clamp(row_height - 1.0f, 1.0f, 15.0f);
  const float centre = view.top + row_height * (static_cast<float>(row) + 0.5f);
  r.min_y = centre - height / 2.0f;
  r.max_y = centre + height / 2.0f;
  return r;
}

std::optional<std::size_t> note_under_pointer(std::span<const EditorNote> notes,
                                              const TimelineView& view, float x, float y) noexcept {
  std::optional<std::size_t> best;
  std::int32_t best_key = 0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    const NoteRect r = timeline_note_rect(notes[i], view);
    // The margins let neighbouring notes both count as hit, which is why distance decides.
    const bool hit =
        x >= r.min_x - 3.0f && x <= r.max_x + 3.0f && y >= r.min_y - 2.0f && y <= r.max_y + 2.0f;
    if (!hit) continue;
    const std::int32_t key = total_order_key(squared_distance(r, x, y));
    // Strictly less, so the earlier note wins a tie.
    if (!best || key < best_key) {
      best = i;
      best_key = key;
    }
  }
  return best;
}

}  // namespace grumbolt
