#pragma once
// Ties and slurs: quadratic curves between two placed heads, split at a system break
// into a piece that runs out to the first system's edge and one that comes in from the
// second system's staff lines.
//
// [ui thread]

#include <cstdint>

#include "engrave/staff/placement_model.h"
#include "ui/painter.h"

namespace ostrel::notation {

// The curve from p0 to p1 bending `depth` × 1.1 towards `direction` (+1 down the
// screen), as 13 points; nothing when the ends are less than a point apart across or
// the curve misses the clip.
void paint_curve(const ui::Painter& painter, ui::Vec2 p0, ui::Vec2 p1, float depth,
                 ui::Color32 color, float direction);

// `ink` for the curves that start in the cursor's span while the cursor shows,
// `faded` for the others. A pair naming a note beyond the list aborts.
void paint_ties(const ui::Painter& painter, const engrave::NotationPlacement& placement,
                bool cursor_shown, std::uint64_t cursor_span, float s, ui::Color32 ink,
                ui::Color32 faded);
void paint_slurs(const ui::Painter& painter, const engrave::NotationPlacement& placement,
                 bool cursor_shown, std::uint64_t cursor_span, float s, ui::Color32 ink,
                 ui::Color32 faded);

// The note a tie or slur names; aborts with a message when the layout broke its promise.
const engrave::PlacedNote& linked_note(const engrave::NotationPlacement& placement,
                                       std::uint64_t index);

}  // namespace ostrel::notation
