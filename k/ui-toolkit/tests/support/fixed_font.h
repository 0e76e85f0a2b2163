#pragma once
// A stand-in font for tests: every character (UTF-8 code point) advances half the font
// size, rows are one font size tall, glyph quads sample the white texel of the default
// texture. Wrapping breaks between characters.

#include <cmath>
#include <memory>

#include "ui/text.h"

namespace ui::test {

class FixedAdvanceFont final : public TextLayouter {
 public:
  GalleyPtr layout(std::string_view text, const FontId& font, Color32 color,
                   float wrap_width) override {
    auto g = std::make_shared<Galley>();
    g->text = std::string(text);
    const float size = std::isfinite(font.size) && font.size > 0.0f ? font.size : 0.0f;
    const float advance = size * 0.5f;
    float x = 0.0f, y = 0.0f, width = 0.0f;
    GalleyRow row;
    auto finish_row = [&] {
      row.rect = Rect{{0.0f, y}, {x, y + size}};
      g->rows.push_back(row);
      width = std::max(width, x);
      row = GalleyRow{};
      row.first_glyph = static_cast<std::uint32_t>(g->glyphs.size());
      x = 0.0f;
      y += size;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if ((c & 0xC0) == 0x80) continue;  // continuation byte
      if (c == '\n') {
        finish_row();
        continue;
      }
      if (std::isfinite(wrap_width) && x > 0.0f && x + advance > wrap_width) finish_row();
      g->glyphs.push_back(GalleyGlyph{Rect{{x, y}, {x + advance, y + size}}, Rect{}, color});
      ++row.glyph_count;
      x += advance;
    }
    finish_row();
    g->size = {width, y};
    return g;
  }
  float row_height(const FontId& font) override { return font.size; }
};

inline std::shared_ptr<FixedAdvanceFont> make_fixed_font() {
  return std::make_shared<FixedAdvanceFont>();
}

}  // namespace ui::test
