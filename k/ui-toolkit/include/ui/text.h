#pragma once
// Text as the painter and the widgets see it: a laid-out galley of glyph quads drawn
// from a texture, and the interface of whatever lays text out (the text engine, or a
// stand-in font in tests).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ui/geometry.h"
#include "ui/texture.h"

namespace ui {

// A font request: size in points and a named family ("proportional", "monospace", or a
// family the application registered).
struct FontId {
  float size = 14.0f;
  std::string family = "proportional";
  bool operator==(const FontId&) const = default;
};

// One glyph quad, relative to the galley's top-left corner.
struct GalleyGlyph {
  Rect rect;  // points
  Rect uv;    // normalised texture coordinates
  Color32 color;
};

struct GalleyRow {
  Rect rect;  // points, relative to the galley
  std::uint32_t first_glyph = 0;
  std::uint32_t glyph_count = 0;
};

// Immutable laid-out text; shared between passes through a cache.
struct Galley {
  std::string text;
  Vec2 size;  // points
  TextureId texture = kDefaultTexture;
  std::vector<GalleyGlyph> glyphs;
  std::vector<GalleyRow> rows;
};

using GalleyPtr = std::shared_ptr<const Galley>;

class TextLayouter {
 public:
  virtual ~TextLayouter() = default;
  // Lays text out in one line when wrap_width is infinite, wrapped otherwise.
  virtual GalleyPtr layout(std::string_view text, const FontId& font, Color32 color,
                           float wrap_width) = 0;
  virtual float row_height(const FontId& font) = 0;
};

}  // namespace ui
