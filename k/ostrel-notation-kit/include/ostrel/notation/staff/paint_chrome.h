#pragma once
// The painting pass of an engraved grand staff, every frame, limited to what meets the
// painter's clip: per system its staff lines, brace, signatures, barlines, label and
// placed items, the cursor with its glow and measure tint, then the repeat barlines,
// ties and slurs. Colours are mixes from the paper towards the ink by role.
//
// [ui thread] Reads the shared engraving and keeps nothing between frames.

#include <cstdint>
#include <optional>

#include "engrave/staff/placement_model.h"
#include "ostrel/notation/staff/captions.h"
#include "ostrel/notation/staff/engraving.h"
#include "score/timeline.h"
#include "ui/painter.h"

namespace ostrel::notation {

// What the caller keeps of one staff view between frames.
struct StaffView {
  bool cursor_present = false;
  std::uint64_t cursor_span = 0;
  std::optional<std::uint64_t> menu_note;  // the note or rest whose menu is open
  std::uint32_t zoom_set = 0;
  float zoom = 1;
  engrave::StaffInput input;
  std::uint64_t part_index = 0;
  std::uint64_t cursor_tick = 0;
  bool keep_in_view = false;  // follow the cursor
};

// The playback cursor: the span it is in and how far through that measure.
struct StaffCursor {
  bool shown = false;
  std::uint64_t span_index = 0;
  float fraction = 0;
};

// Paper (token 0) mixed towards ink (token 3) by t.
ui::Color32 staff_mix(const StaffPalette& palette, float t);

// Two cubic curves from (x + w, top) in to (x, middle) and out to (x + w, bottom),
// w = 7/8.5 of the spacing g.
void paint_brace(const ui::Painter& painter, const engrave::SystemBrace& brace, float g,
                 ui::Color32 color);

// The five lines of each staff from the system's left x + 44 to its last measure's right.
void paint_staff_lines(const ui::Painter& painter, const engrave::StaffSystem& system,
                       std::uint8_t staff_count, float s, ui::Color32 color);

// The right barline of `measure`: its score measure's style when a part is given,
// else a final barline on the piece's last measure and a plain one elsewhere.
void paint_barline(const ui::Painter& painter, const engrave::StaffSystem& system,
                   const engrave::SystemMeasure& measure, const score::ScorePart* part,
                   std::uint64_t span_count, std::uint8_t staff_count, float s,
                   ui::Color32 thin, ui::Color32 thick);

void paint_staff(const ui::Painter& painter, const StaffView& view, const score::ScorePart* part,
                 const StaffEngraving& engraving, const StaffCursor& cursor,
                 const StaffPalette& palette);

}  // namespace ostrel::notation
