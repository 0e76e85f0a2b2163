#pragma once
// The vertical time grid behind a timeline's lanes: a faint line at every minor step
// and a stronger one at every major step, with the ruler's tick step as the major one.
//
// [ui thread]

#include <cstdint>

#include "ui/geometry.h"

namespace ui {
class Ui;
}

namespace ostrel::studio {

// The ruler step divided by 3 when it divides by 3, else by 2.
std::uint64_t grid_minor_step_ms(std::uint64_t major_ms);

// Lines at every multiple of the minor step within start..end (both included) across
// `rect`; nothing when start >= end or the rect is empty or not visible.
void paint_time_grid(ui::Ui& ui, ui::Rect rect, std::uint64_t start_ms, std::uint64_t end_ms);

}  // namespace ostrel::studio
