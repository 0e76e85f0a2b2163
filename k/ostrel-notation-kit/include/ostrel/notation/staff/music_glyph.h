#pragma once
// Music glyphs on screen: the engraving library's SMuFL font registered as the family
// "score-music", and glyphs placed by their visible bounds (not their advance box) so
// that a glyph is centred or right-aligned on a point exactly. A glyph of size u (the
// staff space, points) is laid out at font size 4 u: one em is four staff spaces.
//
// [ui thread]

#include <cstdint>
#include <string_view>

#include "ui/context.h"
#include "ui/painter.h"

namespace ostrel::notation {

inline constexpr std::string_view kMusicFamily = "score-music";

enum class GlyphAlign : std::uint8_t { left = 0, centre = 1, right = 2 };

// Puts the music font first in the family "score-music" (made when missing). An
// unchanged context is left alone. Nothing when the context's layouter is not a text
// engine.
void score_music_font(ui::Context& ctx);

// The rectangle that nothing drawn gives: left and top +infinity, right and bottom
// -infinity, so that a union with it keeps the other rectangle.
ui::Rect empty_glyph_rect();

// Draws `text` (usually one code point) with the reference of its ink (left, middle or
// right) on x and the first glyph's baseline on y; returns the drawn ink rectangle, the
// empty one when the family is missing or the text shows nothing.
ui::Rect draw_music_glyph(const ui::Painter& painter, std::string_view text, float x, float y,
                          float u, GlyphAlign align, ui::Color32 color);

// The accidental of an alteration (beyond ±2 the double signs) at `position`.
ui::Rect draw_accidental(const ui::Painter& painter, ui::Vec2 position, float u,
                         std::int8_t alteration, GlyphAlign align, ui::Color32 color);

// `count` augmentation dots on one line: dot i at x + (0.28 + 0.55 i) s.
void draw_dots(const ui::Painter& painter, std::uint8_t count, float x, float y, float s,
               ui::Color32 color);

}  // namespace ostrel::notation
