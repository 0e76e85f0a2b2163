#pragma once
// A round push button with a ring of 18 level lamps around it and a short label in the
// "digital" display face. It only paints: the caller allocates the rectangle and senses
// the input, and passes the response whose hover, focus and press it shows.
//
// [ui thread]

#include <string_view>

#include "ui/geometry.h"
#include "ui/response.h"
#include "ui/ui.h"

namespace ostrel::studio {

inline constexpr int kRingLamps = 18;

// Lamps light from the lower left over the top to the lower right as `level` (0..1)
// rises, the last one partly; a non-finite level lights none. Nothing for a rectangle
// outside the visible area or under 26 points on its shorter side.
void paint_ring_button(ui::Ui& ui, ui::Rect rect, std::string_view label, ui::Color32 accent,
                       bool lit, float level, const ui::Response& response);

}  // namespace ostrel::studio
