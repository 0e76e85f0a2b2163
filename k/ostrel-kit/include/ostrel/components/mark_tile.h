#pragma once
// The square tile that carries a product mark or a status icon: a tone-tinted rounded
// square with a hairline outline, a highlight along its top edge, an optional arc that
// turns while work is in progress, and the mark or icon in its middle.
//
// [ui thread]

#include <cstdint>
#include <functional>
#include <variant>

#include "ostrel/components/badge.h"
#include "ostrel/primitives/icon.h"
#include "ui/painter.h"
#include "ui/response.h"

namespace ui {
class Ui;
}

namespace ostrel {

struct Theme;

// What the tile shows: a product's own painter (given the painter and the tile shrunk
// by 6 points on every side) or one of the kit's icons.
using MarkPainter = std::function<void(const ui::Painter&, ui::Rect)>;
using MarkSpec = std::variant<Icon, MarkPainter>;

// The tile's tint: the kit's five tones (0 neutral, 1 accent, 2 success, 3 warning,
// 4 danger; any other byte is neutral), as badges and chips use them.
using MarkTone = BadgeTone;

// Allocates a size x size square (no interaction) and paints the tile in it. With
// `busy`, an arc of 100.8 degrees runs clockwise from phase x 360 degrees past the top.
ui::Response mark_tile(ui::Ui& ui, const Theme& theme, const MarkSpec& mark, float size,
                       MarkTone tone, bool busy, float phase);

}  // namespace ostrel
