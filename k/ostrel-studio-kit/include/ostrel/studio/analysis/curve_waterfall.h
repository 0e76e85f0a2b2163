#pragma once
// One aged copy of a curve in a waterfall: the older the copy (age 0 just taken, 1 the
// oldest), the smaller, higher and further right it is drawn, fading in just after it
// was taken and out as it grows old, with a shaded body that partly hides the older
// copies drawn before it. Callers draw the copies from the oldest to the newest.
//
// [ui thread]

#include <array>
#include <span>

#include "ostrel/studio/analysis/plot_line.h"
#include "ui/geometry.h"
#include "ui/painter.h"

namespace ostrel::studio {

// ramp: the plot rectangle and its colours; aged: the colours the ramp moves towards
// with age; visibility: the animated on/off state of the waterfall (0..1). An in-between
// copy (interpolated between two snapshots) has no body and a faint line. Nothing for
// fewer than two points, a non-finite point or age, an empty rectangle, a visibility
// that is not positive, or a copy of no strength (age 0 or 1).
void paint_waterfall_curve(const ColourRamp& ramp, const ui::Painter& painter,
                           std::span<const ui::Vec2> points, float age, float visibility,
                           ui::Color32 background, const std::array<ui::Color32, 3>& aged,
                           bool in_between);

}  // namespace ostrel::studio
