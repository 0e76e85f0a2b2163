#pragma once
// The parts that make a control look like studio hardware: a round knob cap in sixteen
// finishes, a hexagonal nut, and a push button made of a cap on a nut. Cap images are
// generated once per style and GUI context (kept in that context's temporary memory)
// and drawn as one textured quad; everything else is plain shapes.
//
// [ui thread]

#include <cstdint>
#include <memory>

#include "ostrel/primitives/print.h"
#include "ui/geometry.h"
#include "ui/painter.h"

namespace ui {
class Context;
}

namespace ostrel::studio {

// The finish of a cap, 0..15; a larger value paints nothing.
using CapStyle = std::uint8_t;
inline constexpr CapStyle kCapStyles = 16;
inline constexpr std::uint32_t kCapImageSide = 136;  // pixels

// The angle (radians, y downward) at which a knob draws the normalised position p:
// (1.5 p - 1.25) pi, so 0 is lower left, 0.5 straight up and 1 lower right.
float knob_angle(float p);

// The style's 136 x 136 cap image (premultiplied; transparent outside the edge), the same
// pixels on every call; empty for a style above 15. [any thread]
ui::ColorImage generate_cap_image(CapStyle style);

// The style's picture in this context, generated and stored on first use under the id
// ("studio-hardware", "cap", style); nothing for a style above 15.
std::shared_ptr<const Print> cap_print(ui::Context& ctx, CapStyle style);

// A cap of radius `radius` centred at (cx, cy): drop shadows, a base disc, the image and
// the style's pointer along the unit vector (pointer_dx, pointer_dy), y downward;
// (0, 0) draws no pointer. `accent` colours only style 6's pointer dot. Nothing for a
// non-finite position, a radius that is not positive and finite, or a bad style.
void paint_knob_cap(const ui::Painter& painter, float cx, float cy, float radius, CapStyle style,
                    float pointer_dx, float pointer_dy, ui::Color32 accent);

// A six-sided nut of circumradius `radius`, its facets lit from the upper left.
void paint_hex_nut(const ui::Painter& painter, float cx, float cy, float radius);

// A push button of nominal radius `radius`: shadow, rim, nut, shaft and the cap, lifted
// 1 point when pressed and 0.2 radius when raised.
void paint_push_button(const ui::Painter& painter, float cx, float cy, float radius, bool pressed,
                       CapStyle style);

}  // namespace ostrel::studio
