#pragma once
// The pieces of the score painter shared by its files. [ui thread]

#include <string>

#include "views/score/paint/score_paint.h"

namespace zephyne::score {

std::string utf8_of(char32_t code);
// The flag glyph: one, two, or three and more flags, up or down.
char32_t flag_code(std::uint8_t count, bool down) noexcept;
// The notehead glyph of a piece where only the piece is known (previews).
char32_t preview_head_code(onset::DrumPiece piece) noexcept;
bool is_selected(std::span<const std::string> selection, const std::string& id);

// The notehead with its ledger line, halo and marks.
void paint_notehead(const ui::Painter& p, const ScoreFrame& f, const LayoutMeasure& m,
                    const LayoutNotehead& head);
// Hover preview, drag preview, playhead and selection rectangle.
void paint_overlays(const ui::Painter& p, const ScoreFrame& f);

}  // namespace zephyne::score
