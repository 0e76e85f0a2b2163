#pragma once
// Text as the painter and the widgets see it: a laid-out galley of glyph quads drawn
// from a texture, and the interface of whatever lays text out (the text engine, or a
// stand-in font in tests).

#include <cstdint>
#include <limits>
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
  // Bytes of the galley's text on this row: [byte_begin, byte_end), the row's line
  // break (a newline, or the spaces a wrap hangs at the row's end) included.
  std::uint32_t byte_begin = 0;
  std::uint32_t byte_end = 0;
  float baseline = 0.0f;  // y of the row's baseline, points relative to the galley
};

// A place the text cursor may stand: a grapheme boundary on a row, x in points from the
// galley's left edge.
struct CursorStop {
  std::uint32_t byte = 0;
  std::uint32_t row = 0;
  float x = 0.0f;
};

// Immutable laid-out text; shared between passes through a cache.
struct Galley {
  std::string text;
  Vec2 size;  // points
  TextureId texture = kDefaultTexture;
  std::vector<GalleyGlyph> glyphs;
  std::vector<GalleyRow> rows;
  // Every grapheme boundary of every row, in text order (a layouter that fills no
  // stops gives galleys without cursor placement).
  std::vector<CursorStop> cursor_stops;
  // The visible bounds of the glyphs' outlines (their control boxes), relative to the
  // galley: what an exact placement aligns, unlike the pixel quads or the advances.
  // Rect::nothing() when nothing is visible or the layouter fills no bounds.
  Rect ink = Rect::nothing();

  // The stop of the cursor standing before byte `byte` (clamped to the text; a
  // boundary where a row wraps belongs to the next row). Nothing without stops.
  const CursorStop* stop_at(std::uint32_t byte) const;
  // The cursor's rectangle at byte `byte`: zero width, the row's height.
  Rect cursor_rect(std::uint32_t byte) const;
  // The byte of the stop nearest to pos (points, relative to the galley).
  std::uint32_t byte_at(Vec2 pos) const;
};

using GalleyPtr = std::shared_ptr<const Galley>;

class Context;

class TextLayouter {
 public:
  virtual ~TextLayouter() = default;
  // Lays text out in one line when wrap_width is infinite, wrapped otherwise.
  virtual GalleyPtr layout(std::string_view text, const FontId& font, Color32 color,
                           float wrap_width) = 0;
  virtual float row_height(const FontId& font) = 0;
  // Whether a family of this name is defined. A layouter without named families draws
  // every family in its one face.
  virtual bool has_family(std::string_view family) const {
    (void)family;
    return true;
  }

  // The context whose textures the layouter draws into: set when it is installed,
  // nullptr when it is replaced or the context goes away.
  virtual void attach(Context* ctx) { (void)ctx; }
  // The start of a frame, once its pixels per point are known (glyphs are rasterised
  // at that physical size).
  virtual void begin_frame(float pixels_per_point) { (void)pixels_per_point; }
  // After the frame's last pass, before its texture changes go out: the layouter
  // sends what it drew into its textures.
  virtual void end_frame() {}
};

// The size of text laid out on one line.
Vec2 measure_text(TextLayouter& layouter, std::string_view text, const FontId& font);

// Text shortened at the end with an ellipsis (U+2026) to fit max_width (points), cut between
// graphemes; elided tells whether it was shortened. A text that fits (to half a point)
// comes back whole; when not even the ellipsis fits, the ellipsis alone.
struct ElidedText {
  GalleyPtr galley;
  bool elided = false;
};
ElidedText layout_elided(TextLayouter& layouter, std::string_view text, const FontId& font,
                         Color32 color, float max_width);

// Text laid out with limits: wrapped at wrap_width (infinite: rows only at newlines), at
// most max_rows rows. Text that needs more rows ends its last row with the overflow mark,
// cut at a grapheme boundary where the most text still fits with the mark (the spaces
// before the mark dropped). Without break_on_newline, newlines lay out as spaces.
struct LayoutJob {
  std::string text;
  FontId font;
  Color32 color = Color32::white();
  float wrap_width = std::numeric_limits<float>::infinity();  // points
  std::uint32_t max_rows = std::numeric_limits<std::uint32_t>::max();
  std::string overflow = "\u2026";
  bool break_on_newline = true;
};
// A row limit of 0 gives an empty galley (nothing drawn) reported as elided.
ElidedText layout_job(TextLayouter& layouter, const LayoutJob& job);

}  // namespace ui
