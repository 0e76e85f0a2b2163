#pragma once
// Where a note sits on the timeline canvas and which note the pointer is over. Screen
// coordinates in pixels, y down.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "grumbolt/domain/note/editor_note.h"

namespace grumbolt {

// The visible part of the timeline: the canvas's horizontal extent, the lane's vertical
// extent holding one row per string, and the time window it shows.
struct TimelineView {
  float left = 0.0f;     // x of the canvas's left edge
  float width = 0.0f;    // px the time window spans
  float top = 0.0f;      // y of the lane's top
  float bottom = 0.0f;   // y of the lane's bottom
  std::size_t rows = 4;  // one per string
  std::uint64_t startMs = 0;
  double spanMs = 1.0;
};

struct NoteRect {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;
};

// The note's rectangle: x from its times (at least 8 px wide), centred in its string's
// row, row height - 1 high within 1..15 px.
NoteRect timeline_note_rect(const EditorNote& note, const TimelineView& view) noexcept;

// The note under the pointer: hit within its rectangle grown by 3 px left and right and
// 2 px up and down (bounds included), nearest rectangle first, the earlier note on ties;
// none when no note is hit.
std::optional<std::size_t> note_under_pointer(std::span<const EditorNote> notes,
                                              const TimelineView& view, float x, float y) noexcept;

}  // namespace grumbolt
