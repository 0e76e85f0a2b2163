#pragma once
// Colour arithmetic of the studio widgets. Besides `mix` below they use the kit's
// `scale_color` (a premultiplied colour at an opacity) and `fade_linear` (scaling in
// linear light), so each rule exists once.

#include "ui/geometry.h"

namespace ostrel::studio {

// Each of the four premultiplied channels becomes (1 - t) c + t d, plus 0.5, truncated
// and clamped to 0..255; unlike the kit's mix_colors nothing is unpremultiplied, so a
// translucent pair mixes exactly as stored. A t that is not a number reads as 0.
ui::Color32 mix(ui::Color32 c, ui::Color32 d, float t);

}  // namespace ostrel::studio
