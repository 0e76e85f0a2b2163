#pragma once
// The kit's own picture artwork, painted with the toolkit's painter in pixels (one point
// per pixel) over a transparent picture.

#include "ui/painter.h"

namespace ostrel::pictures {

// The tape-reel mark, 640 x 640.
void paint_reel(const ui::Painter& p);
// The logotype, white on transparency (views tint it), 800 x 144.
void paint_logotype(const ui::Painter& p);
// The channel prints, 3 x 3 cells of 168 x 136; cells 7 and 8 stay empty.
void paint_channel_prints(const ui::Painter& p);

}  // namespace ostrel::pictures
