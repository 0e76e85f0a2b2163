/*
 * Registers the music font with a context and draws single music symbols with it. Each glyph is
 * aligned by its visible ink and baseline, and the ink rectangle is returned in painter
 * coordinates, so callers can hang dots and accidentals on a head they have just drawn. When
 * nothing can be laid out, a rectangle with infinite edges comes back instead.
 */
#include "ostrel/notation/staff/music_glyph.h"

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "engrave/staff/music_font.h"
#include "ui/fonts.h"
#include "ui/text_engine.h"

namespace ostrel::notation {
namespace {

// The toolkit's font data holds its bytes in a shared vector: one copy of the embedded
// file per process, shared by every context.
const std::shared_ptr<const std::vector<std::uint8_t>>& music_font_data() {
  static const auto bytes = [] {
    const auto view = engrave::music_font_bytes();
    return std::make_shared<const std::vector<std::uint8_t>>(view.begin(), view.end());
  }();
  return bytes;
}

std::string code_text(char32_t code) {
  std::string out;
  base::append_utf8(out, code);
  return out;
}

}  // namespace

void score_music_font(ui::Context& ctx) {
  ui::TextEngine* engine = ui::text_engine_of(ctx);
  if (!engine) return;
  // Works on a copy, which keeps the other fonts and leaves the engine's own set to compare with.
  ui::FontDefinitions defs = engine->fonts();
  ui::FontData data;
  data.bytes = music_font_data();
  defs.insert(std::string(kMusicFamily), std::move(data), kMusicFamily, ui::FontPriority::highest);
  // Installing drops the engine's caches: only when something changed.
  if (defs == engine->fonts()) return;
  engine->set_fonts(std::move(defs));
}

// Inverted and infinite: callers recognise it by testing one edge with std::isfinite before
// placing anything beside it.
ui::Rect empty_glyph_rect() {
  constexpr float inf = std::numeric_limits<float>::infinity();
  return ui::Rect{{inf, inf}, {-inf, -inf}};
}

// The parameter u is the staff space: the font size is 4 * u, so one em covers the four spaces of
// a staff. The parameter y is the glyph's baseline, not its top.
ui::Rect draw_music_glyph(const ui::Painter& painter, std::string_view text, float x, float y,
                          float u, GlyphAlign align, ui::Color32 color) {
  ui::Context& ctx = painter.ctx();
  if (text.empty() || !ctx.has_font_family(kMusicFamily)) return empty_glyph_rect();
  const ui::GalleyPtr galley =
      ctx.layout_text(text, ui::FontId{4.0f * u, std::string(kMusicFamily)}, color,
                      std::numeric_limits<float>::infinity());
  if (galley->rows.empty() || galley->rows.front().glyph_count == 0) return empty_glyph_rect();
  const ui::Rect ink = galley->ink;
  // Written as a negation so that NaN bounds are also treated as empty.
  if (!(ink.min.x <= ink.max.x)) return empty_glyph_rect();
  // Aligning on ink instead of the advance box leaves out the font's side bearings, so
  // neighbouring marks keep exact gaps.
  const float reference = align == GlyphAlign::left     ? ink.min.x
                          : align == GlyphAlign::centre ? (ink.min.x + ink.max.x) / 2
                                                        : ink.max.x;
  const ui::Vec2 offset{x - reference, y - galley->rows.front().baseline};
  // Ink without area is not painted, but its position is still returned.
  if (ink.is_positive()) painter.galley(offset, galley);
  return ink.translate(offset);
}

ui::Rect draw_accidental(const ui::Painter& painter, ui::Vec2 position, float u,
                         std::int8_t alteration, GlyphAlign align, ui::Color32 color) {
  return draw_music_glyph(painter, code_text(engrave::accidental_code(alteration)), position.x,
                          position.y, u, align, color);
}

void draw_dots(const ui::Painter& painter, std::uint8_t count, float x, float y, float s,
               ui::Color32 color) {
  const std::string dot = code_text(engrave::kAugmentationDot);
  for (std::uint8_t i = 0; i < count; ++i) {
    // The first dot's ink starts 0.28 spaces after x and each further one 0.55 later: at s = 10,
    // offsets of 2.8 and 8.3.
    draw_music_glyph(painter, dot, x + (0.28f + 0.55f * static_cast<float>(i)) * s, y, s,
                     GlyphAlign::left, color);
  }
}

}  // namespace ostrel::notation
