#pragma once
// A row of controls whose layout (a level of compactness) is picked from an estimate of
// its labels' widths, kept honest by the rows actually drawn: a row that came out wider
// than its room adds the overflow to a correction taken off the width the next frame's
// estimate sees, so it picks a denser layout instead of hiding its right end; a row
// with room to spare gives that room back when the estimate then picks a fuller layout,
// except at the width where a fuller layout last overflowed, and a fuller layout that
// did not fit is undone at once, so the row settles and never flips between two.
// Memory: one RowFit under the row's id, reset when the language changes.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <optional>

#include "base/language.h"
#include "ui/id.h"

namespace ui {
class Context;
}

namespace ostrel {

struct RowFit {
  std::uint8_t language = base::Language::kNoneByte;
  float correction = 0.0f;      // points taken off the room before estimating
  float blocked_width = -1.0f;  // the room where a fuller layout overflowed
  std::optional<float> fitted;  // the correction of the last row that fitted
};

// The room the row's estimate should work with this frame, for `available` points.
float row_fit_room(ui::Context& ctx, ui::Id id, base::Language language, float available);

// How the row's estimate answers for another room than this frame's: whether it picks
// a denser, or a fuller, layout than the one drawn.
struct RowFitEstimate {
  std::function<bool(float room)> denser_at;  // none: the drawn layout is the densest
  std::function<bool(float room)> fuller_at;  // none: the drawn layout is the fullest
};

// After drawing the row: `overflow` is how far it ran past its room (negative: the room
// left over). An overflow takes off at least enough room for the estimate to pick a
// denser layout (found by bisection of the room). Requests the frame a change needs.
void row_fit_measured(ui::Context& ctx, ui::Id id, float available, float overflow,
                      const RowFitEstimate& estimate);

}  // namespace ostrel
