#pragma once
// The text engine's state: parsed faces, the shaper, the glyph atlas and the galley
// cache. Private to the library; the layout steps live in text_layout.cpp.

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "font_faces.h"
#include "glyph_atlas.h"
#include "shaper.h"
#include "ui/text_engine.h"

namespace ui {

namespace text_impl {

struct GalleyKey {
  std::string text;
  std::string family;
  float size = 0.0f;
  float wrap = 0.0f;
  Color32 color;
  bool operator==(const GalleyKey&) const = default;
};

struct GalleyKeyHash {
  std::size_t operator()(const GalleyKey& k) const noexcept {
    std::size_t h = std::hash<std::string>{}(k.text);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(k.family));
    mix(std::hash<float>{}(k.size));
    mix(std::hash<float>{}(k.wrap));
    std::uint32_t c;
    std::memcpy(&c, &k.color, 4);
    mix(c);
    return h;
  }
};

struct LayoutRequest;
struct ShapedLine;
struct RowSpan;

}  // namespace text_impl

struct TextEngine::Impl {
  TextEngineOptions options;
  FontDefinitions defs;
  FT_Library ft = nullptr;
  text_impl::FaceSet faces;
  text_impl::Shaper shaper;
  text_impl::GlyphAtlas atlas;
  float ppp = 1.0f;
  std::uint64_t frame = 0;
  struct CacheEntry {
    GalleyPtr galley;
    std::uint64_t last_used = 0;
  };
  std::unordered_map<text_impl::GalleyKey, CacheEntry, text_impl::GalleyKeyHash> cache;
  std::uint64_t cache_generation = 0;  // the atlas generation the cached galleys belong to

  explicit Impl(const TextEngineOptions& o) : options(o), atlas(o) { FT_Init_FreeType(&ft); }
  ~Impl() {
    faces.clear();  // the faces belong to the FreeType library
    if (ft) FT_Done_FreeType(ft);
  }

  std::vector<FontLoadError> rebuild();
  // Drops every cached galley once the atlas has made their coordinates stale.
  void drop_stale_galleys();

  // ---- layout (text_layout.cpp) ----
  GalleyPtr build(std::string_view raw_text, const FontId& font, Color32 color, float wrap);
  // One layout of the whole text into g; true when the atlas page changed meanwhile
  // (the glyphs placed before have coordinates of another image).
  bool lay_out(const text_impl::LayoutRequest& req, Galley& g);
  void shape(const text_impl::LayoutRequest& req, text_impl::ShapedLine& line);
  std::vector<text_impl::RowSpan> break_rows(const text_impl::LayoutRequest& req,
                                             const text_impl::ShapedLine& line) const;
  void emit_row(const text_impl::LayoutRequest& req, const text_impl::ShapedLine& line,
                const text_impl::RowSpan& row, bool row_last, float y, Galley& g,
                bool& page_changed);
};

}  // namespace ui
