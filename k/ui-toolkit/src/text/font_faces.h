#pragma once
// The text engine's parsed fonts: one FreeType face and one HarfBuzz font per font entry,
// and each family's fallback chain as indices into them. Private to the library.

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui/fonts.h"

namespace ui::text_impl {

// One parsed font entry: the FreeType face rasterises, the HarfBuzz font shapes; both
// read the entry's shared bytes, which the entry keeps alive.
struct Face {
  std::string name;
  FontData data;
  FT_Face ft = nullptr;
  hb_blob_t* blob = nullptr;
  hb_face_t* hb_face = nullptr;
  hb_font_t* hb_font = nullptr;
  float upem = 1000.0f;
  float ascender = 0.8f;  // fractions of the em
  float descender = -0.2f;
  float line_gap = 0.0f;
  FT_F26Dot6 current_size = -1;  // the size FreeType is set to, 26.6 pixels

  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face();
  float line_height() const { return ascender - descender + line_gap; }
  bool has(std::uint32_t cp) const;
};

// Parses one entry (face `data.index` of a collection, variation axes applied).
std::expected<std::unique_ptr<Face>, FontError> open_face(FT_Library lib, const std::string& name,
                                                          const FontData& data);

class FaceSet {
 public:
  // Parses every entry of the definitions; entries that fail are left out and reported.
  std::vector<FontLoadError> rebuild(FT_Library lib, const FontDefinitions& defs);
  void clear();

  // The chain of a family, the proportional family's for an unknown or empty one;
  // nothing when neither has a face.
  const std::vector<std::uint32_t>* chain_of(std::string_view family) const;
  // The chain of exactly this family; nothing when it is unknown or empty.
  const std::vector<std::uint32_t>* exact_chain(std::string_view family) const;
  // The face of the grapheme text[a, b): the first in the chain that has all its code
  // points, else the first that has its first one, else the chain's first (whose
  // missing-glyph box is drawn).
  std::uint32_t face_for(const std::vector<std::uint32_t>& chain, std::string_view text,
                         std::size_t a, std::size_t b) const;

  Face& operator[](std::uint32_t i) const { return *faces_[i]; }
  // The parsed face of the entry named `name`; nothing when it was left out or is unknown.
  const Face* find(std::string_view name) const;

 private:
  std::vector<std::unique_ptr<Face>> faces_;
  std::unordered_map<std::string, std::vector<std::uint32_t>> chains_;
};

}  // namespace ui::text_impl
