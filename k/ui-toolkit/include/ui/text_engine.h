#pragma once
// The text engine: FreeType faces, HarfBuzz shaping, ICU line and grapheme breaks,
// single-line and wrapped galleys cached by (text, font, width, colour), and glyphs
// rasterised at the physical size into an atlas whose growth and patches go out as the
// context's texture changes. The atlas's first page is managed texture 0, whose texel
// (0, 0) stays opaque white.
//
// [ui thread] One engine per context (it holds that context's atlas).
//
//   auto engine = std::make_shared<ui::TextEngine>();
//   ctx.set_text_layouter(engine);

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/fonts.h"
#include "ui/text.h"

namespace ui {

struct TextEngineOptions {
  // The largest atlas page side in texels; a page that would grow beyond it is left
  // as it is and a new page (a new texture) is started.
  std::uint32_t max_texture_side = 4096;
  // The side of a new page's first image, texels (grows by doubling its height).
  std::uint32_t initial_page_side = 512;
};

struct AtlasStats {
  std::size_t pages = 0;
  std::uint32_t width = 0;   // of the first page
  std::uint32_t height = 0;  // of the first page
  std::size_t glyphs = 0;    // rasterised glyphs held
};

class TextEngine final : public TextLayouter {
 public:
  explicit TextEngine(FontDefinitions fonts = FontDefinitions::builtin(),
                      TextEngineOptions options = {});
  ~TextEngine() override;
  TextEngine(const TextEngine&) = delete;
  TextEngine& operator=(const TextEngine&) = delete;

  // Replaces the font definitions (drops cached galleys); entries that fail to parse
  // are skipped and reported.
  std::vector<FontLoadError> set_fonts(FontDefinitions fonts);
  const FontDefinitions& fonts() const;
  // Installs one entry into one family (front or back); the entry is refused with
  // its error, leaving the definitions unchanged, when it does not parse.
  std::expected<void, FontError> add_font(const std::string& name, FontData data,
                                          std::string_view family, FontPriority priority);

  GalleyPtr layout(std::string_view text, const FontId& font, Color32 color,
                   float wrap_width) override;
  float row_height(const FontId& font) override;
  // Families of the definitions (an empty family counts: it draws missing-glyph boxes).
  bool has_family(std::string_view family) const override;
  void attach(Context* ctx) override;
  void begin_frame(float pixels_per_point) override;
  void end_frame() override;

  // The entry name of the face that draws the grapheme starting at byte 0 of `text`
  // in `family` (the first entry when none has it); empty for an unknown family.
  std::string face_for(std::string_view text, std::string_view family);
  // Whether the installed entry `entry` has a glyph for every code point of `text`;
  // nothing when no installed entry has that name.
  std::optional<bool> covers(std::string_view entry, std::string_view text) const;
  AtlasStats atlas_stats() const;
  std::size_t cached_galleys() const;
  float pixels_per_point() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The engine installed in the context, if the context's layouter is one (where font
// registration finds the families to change).
TextEngine* text_engine_of(Context& ctx);

}  // namespace ui
