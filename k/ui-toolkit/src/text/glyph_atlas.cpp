/*
 * Rasterises glyphs with FreeType on demand and packs them in shelves on texture pages. A lookup
 * goes through glyph(), which answers from the current page's map or loads, renders, reserves a
 * place, copies the pixels and marks them dirty. The pixels stay in the page's own image until
 * upload() sends them and clears the dirty state. Growing a page, a reset and re-created page
 * textures raise generation_, by which stale galleys can be told.
 */
#include "glyph_atlas.h"

#include <algorithm>
#include <cmath>

#include FT_OUTLINE_H

#include "ui/context.h"

namespace ui::text_impl {
namespace {

// The loaded glyph's visible bounds before rendering: an outline's control box (exact
// horizontally, light hinting moves only y), else the glyph's metrics. Always true.
bool outline_box(FT_GlyphSlot slot, AtlasGlyph& g) {
  // FreeType gives these lengths in 26.6 fixed point, so dividing by 64 yields pixels: an xMin of
  // 96 is 1.5.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_BBox box;
    FT_Outline_Get_CBox(&slot->outline, &box);
    g.ink_x0 = static_cast<float>(box.xMin) / 64.0f;
    g.ink_y0 = static_cast<float>(box.yMin) / 64.0f;
    g.ink_x1 = static_cast<float>(box.xMax) / 64.0f;
    g.ink_y1 = static_cast<float>(box.yMax) / 64.0f;
  } else {
    const FT_Glyph_Metrics& m = slot->metrics;
    g.ink_x0 = static_cast<float>(m.horiBearingX) / 64.0f;
    g.ink_x1 = static_cast<float>(m.horiBearingX + m.width) / 64.0f;
    g.ink_y1 = static_cast<float>(m.horiBearingY) / 64.0f;
    g.ink_y0 = static_cast<float>(m.horiBearingY - m.height) / 64.0f;
  }
  return true;
}

constexpr std::uint32_t kPad = 1;  // texels kept empty around every glyph

constexpr SampleOptions kAtlasSampling{TextureFilter::linear, TextureFilter::linear,
                                       TextureWrap::clamp_to_edge, MipmapMode::none};

// FreeType's bitmap as premultiplied white texels at (x, y) of the page.
void copy_bitmap(const FT_Bitmap& bm, AtlasPage& page, std::uint32_t x, std::uint32_t y) {
  for (std::uint32_t row = 0; row < bm.rows; ++row) {
    // Rows are pitch bytes apart, which can differ from the width; the signed cast keeps a
    // negative pitch from becoming a huge unsigned offset.
    const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
    Color32* dst = &page.image.pixels[static_cast<std::size_t>(y + row) * page.image.width + x];
    for (std::uint32_t col = 0; col < bm.width; ++col) {
      switch (bm.pixel_mode) {
        case FT_PIXEL_MODE_MONO: {
          // One bit per pixel, highest bit first: column 10 is bit 5 of byte 1. White
          // premultiplied by its coverage has the same value in all four channels.
          const std::uint8_t a = (src[col >> 3] >> (7 - (col & 7))) & 1 ? 255 : 0;
          dst[col] = {a, a, a, a};
          break;
        }
        case FT_PIXEL_MODE_BGRA:  // premultiplied already
          dst[col] = {src[col * 4 + 2], src[col * 4 + 1], src[col * 4], src[col * 4 + 3]};
          break;
        default: {
          const std::uint8_t a = src[col];
          dst[col] = {a, a, a, a};
        }
      }
    }
  }
}

}  // namespace

// Widens the page's single dirty rectangle: (2, 3) sized 4 x 5, then (10, 1) sized 2 x 2, give x 2
// to 12 and y 1 to 8. A page due to go out whole needs no rectangle.
void AtlasPage::mark(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
  if (whole_dirty || w == 0 || h == 0) return;
  if (dirty_x0 >= dirty_x1) {
    dirty_x0 = x, dirty_y0 = y, dirty_x1 = x + w, dirty_y1 = y + h;
    return;
  }
  dirty_x0 = std::min(dirty_x0, x), dirty_y0 = std::min(dirty_y0, y);
  dirty_x1 = std::max(dirty_x1, x + w), dirty_y1 = std::max(dirty_y1, y + h);
}

void GlyphAtlas::attach(Context* ctx) {
  ctx_ = ctx;
  // A new context knows none of the pages: send them whole.
  for (AtlasPage& p : pages_) p.whole_dirty = true;
  if (ctx && pages_.size() > 1) {
    for (std::size_t i = 1; i < pages_.size(); ++i)
      pages_[i].id = ctx->load_texture(pages_[i].image, kAtlasSampling).value_or(kDefaultTexture);
    ++generation_;
  }
}

AtlasPage& GlyphAtlas::new_page() {
  AtlasPage p;
  const std::uint32_t side =
      std::max<std::uint32_t>(16, std::min(options_.initial_page_side, options_.max_texture_side));
  p.image = ColorImage(side, side);
  if (pages_.empty()) {
    // Texture 0: untextured shapes sample texel (0, 0), which stays opaque white.
    p.id = kDefaultTexture;
    p.image.pixels[0] = Color32::white();
    // The first glyph lands at (2, 0), past the white texel and an empty one; the shelf height of
    // 1 keeps the next shelf clear of it too.
    p.cursor_x = 1 + kPad;
    p.shelf_h = 1;
  } else if (ctx_) {
    p.id = ctx_->load_texture(p.image, kAtlasSampling).value_or(kDefaultTexture);
    p.whole_dirty = false;  // the load sent the blank image; glyphs go as patches
  } else {
    p.id = TextureId{TextureKind::managed, spare_page_number_++};
  }
  // The push may move the pages in memory, so pointers and references to pages taken before it
  // must not be used afterwards.
  pages_.push_back(std::move(p));
  return pages_.back();
}

void GlyphAtlas::reset() {
  if (pages_.empty()) return;
  // Page 0 is not freed, since its replacement takes the same id. The list must be empty before
  // new_page() for it to build that first page.
  for (std::size_t i = 1; i < pages_.size(); ++i)
    if (ctx_) ctx_->free_texture(pages_[i].id);
  pages_.clear();
  ++generation_;
  new_page();
}

AtlasPage& GlyphAtlas::current_page() {
  if (pages_.empty()) new_page();
  return pages_.back();
}

// A place for a w x h bitmap on the current page: grows the page (doubling its height)
// or starts a new one. False when the bitmap can never fit a page.
bool GlyphAtlas::reserve(std::uint32_t w, std::uint32_t h, std::uint32_t& x, std::uint32_t& y,
                         bool& page_changed) {
  const std::uint32_t max_side = std::max<std::uint32_t>(16, options_.max_texture_side);
  if (w + 2 * kPad > max_side || h + 2 * kPad > max_side) return false;
  AtlasPage* p = &current_page();
  // Pages grow in height only, so a bitmap wider than the page is refused.
  if (w + 2 * kPad > p->image.width) return false;
  // On a page 256 wide with the cursor at 250, a bitmap 10 wide needs 261, so a new shelf opens
  // below the tallest glyph of this one.
  if (p->cursor_x + w + kPad > p->image.width) {
    p->cursor_y += p->shelf_h + kPad;
    p->cursor_x = kPad;
    p->shelf_h = 0;
  }
  // One doubling may not be enough: from height 16, a cursor at 10 and a bitmap 30 high need 41,
  // which takes two.
  while (p->cursor_y + h + kPad > p->image.height) {
    if (p->image.height * 2 <= max_side) {
      grow(*p);
      page_changed = true;
    } else {
      p = &new_page();
      p->cursor_x = kPad;
      p->cursor_y = kPad;
      page_changed = true;
    }
  }
  x = p->cursor_x;
  y = p->cursor_y;
  p->cursor_x += w + kPad;
  p->shelf_h = std::max(p->shelf_h, h);
  return true;
}

void GlyphAtlas::grow(AtlasPage& p) {
  ColorImage bigger(p.image.width, p.image.height * 2);
  // The width is unchanged, so old pixels keep their index. Texel positions stay right but
  // normalised ones do not: row 64 goes from 0.5 at height 128 to 0.25 at 256.
  std::copy(p.image.pixels.begin(), p.image.pixels.end(), bigger.pixels.begin());
  p.image = std::move(bigger);
  p.whole_dirty = true;
  // Normalised coordinates of every galley made so far are stale now.
  ++generation_;
  if (ctx_) {
    if (in_frame_) ctx_->request_discard("the font atlas grew");
    ctx_->request_repaint();
  }
}

const AtlasGlyph* GlyphAtlas::glyph(Face& f, std::uint32_t face, std::uint32_t gid, float px_size,
                                    bool& page_changed) {
  const auto size26 = static_cast<FT_F26Dot6>(std::lround(px_size * 64.0f));
  if (size26 <= 0) return nullptr;
  // Size in the low 24 bits, glyph id from bit 24, face from bit 48. Sizes are rounded to 1/64
  // pixel, so 12.0 and 12.004 share the entry for 768.
  const std::uint64_t key = (static_cast<std::uint64_t>(face) << 48) ^
                            (static_cast<std::uint64_t>(gid) << 24) ^
                            static_cast<std::uint64_t>(size26 & 0xFFFFFF);
  AtlasPage& page = current_page();
  if (auto it = page.glyphs.find(key); it != page.glyphs.end())
    return it->second.w ? &it->second : nullptr;
  // At 72 dpi a point is a pixel. The size is remembered only once FreeType has accepted it.
  if (f.current_size != size26) {
    if (FT_Set_Char_Size(f.ft, 0, size26, 72, 72) != 0) return nullptr;
    f.current_size = size26;
  }
  AtlasGlyph g;
  // The box is read between loading and rendering, because rendering turns the slot's outline into
  // a bitmap. A failure is stored with zero width, so the page's map answers the next request
  // without another try.
  if (FT_Load_Glyph(f.ft, gid, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT | FT_LOAD_COLOR) != 0 ||
      !outline_box(f.ft->glyph, g) || FT_Render_Glyph(f.ft->glyph, FT_RENDER_MODE_LIGHT) != 0) {
    page.glyphs[key] = g;
    return nullptr;
  }
  const FT_Bitmap& bm = f.ft->glyph->bitmap;
  g.w = bm.width;
  g.h = bm.rows;
  g.left = f.ft->glyph->bitmap_left;
  g.top = f.ft->glyph->bitmap_top;
  if (g.w == 0 || g.h == 0) {
    page.glyphs[key] = AtlasGlyph{};
    return nullptr;
  }
  std::uint32_t x = 0, y = 0;
  // This may reallocate the pages, so `page` is not used from here on.
  if (!reserve(g.w, g.h, x, y, page_changed)) {
    current_page().glyphs[key] = AtlasGlyph{};
    return nullptr;
  }
  AtlasPage& target = current_page();  // reserving may have started a new page
  g.x = x;
  g.y = y;
  copy_bitmap(bm, target, x, y);
  target.mark(x, y, g.w, g.h);
  return &(target.glyphs[key] = g);
}

void GlyphAtlas::upload() {
  if (!ctx_) return;
  for (AtlasPage& p : pages_) {
    if (p.whole_dirty) {
      ctx_->set_texture(p.id, ImageDelta{p.image, kAtlasSampling, std::nullopt});
    } else if (p.dirty_x0 < p.dirty_x1 && p.dirty_y0 < p.dirty_y1) {
      ColorImage patch(p.dirty_x1 - p.dirty_x0, p.dirty_y1 - p.dirty_y0);
      for (std::uint32_t row = 0; row < patch.height; ++row)
        std::copy_n(
            &p.image
                 .pixels[static_cast<std::size_t>(p.dirty_y0 + row) * p.image.width + p.dirty_x0],
            patch.width, &patch.pixels[static_cast<std::size_t>(row) * patch.width]);
      ctx_->set_texture(
          p.id, ImageDelta{std::move(patch), kAtlasSampling, std::pair{p.dirty_x0, p.dirty_y0}});
    }
    p.whole_dirty = false;
    // Equal x values alone mean an empty rectangle; mark() then overwrites all four.
    p.dirty_x0 = p.dirty_x1 = 0;
  }
}

AtlasStats GlyphAtlas::stats() const {
  AtlasStats s;
  s.pages = pages_.size();
  if (!pages_.empty()) {
    s.width = pages_.front().image.width;
    s.height = pages_.front().image.height;
  }
  for (const AtlasPage& p : pages_)
    for (const auto& [k, g] : p.glyphs) s.glyphs += g.w ? 1 : 0;
  return s;
}

}  // namespace ui::text_impl
