#pragma once
// The text engine's glyph atlas: glyphs rasterised at the physical size onto pages, each
// page one managed texture of the context. A full page doubles its height; a page at the
// size limit is left as it is and a new one started. What changed goes out as whole pages
// or one patch per page at the end of a frame. Private to the library.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "font_faces.h"
#include "ui/text_engine.h"
#include "ui/texture.h"

namespace ui {
class Context;
}

namespace ui::text_impl {

// A rasterised glyph on one atlas page.
struct AtlasGlyph {
  std::uint32_t x = 0, y = 0, w = 0, h = 0;  // texels
  int left = 0, top = 0;                     // bitmap offset from the pen, pixels (y up)
  // The outline's control box from the pen, unrounded pixels (y up).
  float ink_x0 = 0, ink_y0 = 0, ink_x1 = 0, ink_y1 = 0;
};

struct AtlasPage {
  TextureId id;
  ColorImage image;
  std::uint32_t cursor_x = 0, cursor_y = 0, shelf_h = 0;
  bool whole_dirty = true;
  std::uint32_t dirty_x0 = 0, dirty_y0 = 0, dirty_x1 = 0, dirty_y1 = 0;  // empty when x0 >= x1
  std::unordered_map<std::uint64_t, AtlasGlyph> glyphs;

  void mark(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h);
};

class GlyphAtlas {
 public:
  explicit GlyphAtlas(const TextEngineOptions& options) : options_(options) {}

  // The context whose textures the pages are: every page is sent whole to a new one.
  void attach(Context* ctx);
  void set_in_frame(bool in_frame) { in_frame_ = in_frame; }
  // Forgets every glyph: the first page is cleared (its white texel kept) and sent whole
  // again, the others are freed.
  void reset();

  AtlasPage& current_page();
  // The glyph on the current page, rasterised on first use. Nothing for glyphs without
  // pixels (spaces) or that fail to render. page_changed is set when the page grew or a
  // new page was started: glyphs placed before have coordinates of another image.
  const AtlasGlyph* glyph(Face& face, std::uint32_t face_index, std::uint32_t gid, float px_size,
                          bool& page_changed);
  // At the end of a frame: whole pages or the patch of what was drawn since.
  void upload();

  AtlasStats stats() const;
  // Grows whenever normalised coordinates or texture ids of galleys made before went
  // stale (a page grew, the atlas was reset, pages became new textures).
  std::uint64_t generation() const { return generation_; }

 private:
  AtlasPage& new_page();
  bool reserve(std::uint32_t w, std::uint32_t h, std::uint32_t& x, std::uint32_t& y,
               bool& page_changed);
  void grow(AtlasPage& p);

  TextEngineOptions options_;
  std::vector<AtlasPage> pages_;
  Context* ctx_ = nullptr;
  bool in_frame_ = false;
  std::uint64_t spare_page_number_ = std::uint64_t{1} << 62;
  std::uint64_t generation_ = 0;
};

}  // namespace ui::text_impl
