#include "ui/text_engine.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "base/utf8.h"
#include "ui/context.h"
#include "ui/unicode.h"

namespace ui {
namespace {

constexpr std::uint32_t kPad = 1;  // texels kept empty around every glyph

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
  FT_F26Dot6 current_size = -1;

  Face() = default;
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;
  ~Face() {
    if (hb_font) hb_font_destroy(hb_font);
    if (hb_face) hb_face_destroy(hb_face);
    if (blob) hb_blob_destroy(blob);
    if (ft) FT_Done_Face(ft);
  }
  float line_height() const { return ascender - descender + line_gap; }
  bool has(std::uint32_t cp) const {
    hb_codepoint_t g = 0;
    return hb_font_get_nominal_glyph(hb_font, cp, &g) && g != 0;
  }
};

std::expected<std::unique_ptr<Face>, FontError> open_face(FT_Library lib, const std::string& name,
                                                          const FontData& data) {
  if (!data.bytes || data.bytes->empty()) return std::unexpected(FontError::unparseable);
  auto f = std::make_unique<Face>();
  f->name = name;
  f->data = data;
  const auto* bytes = data.bytes->data();
  const auto size = static_cast<FT_Long>(data.bytes->size());
  FT_Face probe = nullptr;
  if (FT_New_Memory_Face(lib, bytes, size, -1, &probe) != 0 || !probe)
    return std::unexpected(FontError::unparseable);
  const FT_Long faces = probe->num_faces;
  FT_Done_Face(probe);
  if (static_cast<FT_Long>(data.index) >= faces) return std::unexpected(FontError::no_such_face);
  if (FT_New_Memory_Face(lib, bytes, size, static_cast<FT_Long>(data.index), &f->ft) != 0)
    return std::unexpected(FontError::unparseable);
  if (!FT_IS_SCALABLE(f->ft)) return std::unexpected(FontError::unparseable);
  f->blob = hb_blob_create(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(size),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  f->hb_face = hb_face_create(f->blob, data.index);
  f->hb_font = hb_font_create(f->hb_face);
  const unsigned upem = hb_face_get_upem(f->hb_face);
  if (upem == 0) return std::unexpected(FontError::unparseable);
  f->upem = static_cast<float>(upem);
  hb_font_set_scale(f->hb_font, static_cast<int>(upem), static_cast<int>(upem));

  if (!data.variations.empty()) {
    std::vector<hb_variation_t> vars;
    for (const FontVariation& v : data.variations) {
      if (v.tag.size() != 4 || !std::isfinite(v.value)) continue;
      vars.push_back({hb_tag_from_string(v.tag.data(), 4), v.value});
    }
    hb_font_set_variations(f->hb_font, vars.data(), static_cast<unsigned>(vars.size()));
    FT_MM_Var* mm = nullptr;
    if (FT_HAS_MULTIPLE_MASTERS(f->ft) && FT_Get_MM_Var(f->ft, &mm) == 0) {
      std::vector<FT_Fixed> coords(mm->num_axis);
      for (FT_UInt a = 0; a < mm->num_axis; ++a) {
        coords[a] = mm->axis[a].def;
        for (const hb_variation_t& v : vars)
          if (static_cast<FT_ULong>(v.tag) == mm->axis[a].tag)
            coords[a] = std::clamp(static_cast<FT_Fixed>(std::lround(v.value * 65536.0f)),
                                   mm->axis[a].minimum, mm->axis[a].maximum);
      }
      FT_Set_Var_Design_Coordinates(f->ft, mm->num_axis, coords.data());
      FT_Done_MM_Var(lib, mm);
    }
  }
  hb_font_extents_t ext{};
  if (hb_font_get_h_extents(f->hb_font, &ext) && ext.ascender > ext.descender) {
    f->ascender = static_cast<float>(ext.ascender) / f->upem;
    f->descender = static_cast<float>(ext.descender) / f->upem;
    f->line_gap = static_cast<float>(ext.line_gap) / f->upem;
  }
  return f;
}

// A rasterised glyph on one atlas page.
struct AtlasGlyph {
  std::uint32_t x = 0, y = 0, w = 0, h = 0;  // texels
  int left = 0, top = 0;                     // bitmap offset from the pen, pixels (y up)
};

struct Page {
  TextureId id;
  ColorImage image;
  std::uint32_t cursor_x = 0, cursor_y = 0, shelf_h = 0;
  bool whole_dirty = true;
  std::uint32_t dirty_x0 = 0, dirty_y0 = 0, dirty_x1 = 0, dirty_y1 = 0;  // empty when x0 >= x1
  std::unordered_map<std::uint64_t, AtlasGlyph> glyphs;

  void mark(std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h) {
    if (whole_dirty || w == 0 || h == 0) return;
    if (dirty_x0 >= dirty_x1) {
      dirty_x0 = x, dirty_y0 = y, dirty_x1 = x + w, dirty_y1 = y + h;
      return;
    }
    dirty_x0 = std::min(dirty_x0, x), dirty_y0 = std::min(dirty_y0, y);
    dirty_x1 = std::max(dirty_x1, x + w), dirty_y1 = std::max(dirty_y1, y + h);
  }
};

constexpr SampleOptions kAtlasSampling{TextureFilter::linear, TextureFilter::linear,
                                       TextureWrap::clamp_to_edge, MipmapMode::none};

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

// One shaped glyph of a line, positions in points from the line's start.
struct ShapedGlyph {
  std::uint32_t face = 0;
  std::uint32_t glyph = 0;
  std::uint32_t cluster = 0;  // byte of the text it starts at
  float x = 0.0f;             // pen position
  float advance = 0.0f;
  float x_offset = 0.0f, y_offset = 0.0f;
  float size = 0.0f;  // points, after the entry's tweak
};

std::uint32_t decode_at(std::string_view s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  std::uint32_t cp;
  std::size_t n;
  if (c < 0x80)
    cp = c, n = 1;
  else if (c < 0xE0)
    cp = c & 0x1F, n = 2;
  else if (c < 0xF0)
    cp = c & 0x0F, n = 3;
  else
    cp = c & 0x07, n = 4;
  for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return cp;
}

// Code points a face need not have for a grapheme to count as covered: joiners and
// variation selectors modify what comes before and are drawn by no glyph of their own.
bool is_ignorable(std::uint32_t cp) {
  return cp == 0x200D || cp == 0x200C || (cp >= 0xFE00 && cp <= 0xFE0F) ||
         (cp >= 0xE0100 && cp <= 0xE01EF);
}

}  // namespace

struct TextEngine::Impl {
  TextEngineOptions options;
  FontDefinitions defs;
  FT_Library ft = nullptr;
  hb_buffer_t* buffer = nullptr;
  std::vector<std::unique_ptr<Face>> faces;
  std::unordered_map<std::string, std::vector<std::uint32_t>> chains;  // family -> faces
  std::vector<Page> pages;
  Context* ctx = nullptr;
  float ppp = 1.0f;
  bool in_frame = false;
  std::uint64_t frame = 0;
  struct CacheEntry {
    GalleyPtr galley;
    std::uint64_t last_used = 0;
  };
  std::unordered_map<GalleyKey, CacheEntry, GalleyKeyHash> cache;
  std::uint64_t spare_page_number = std::uint64_t{1} << 62;

  Impl() {
    FT_Init_FreeType(&ft);
    buffer = hb_buffer_create();
  }
  ~Impl() {
    faces.clear();
    hb_buffer_destroy(buffer);
    if (ft) FT_Done_FreeType(ft);
  }

  std::vector<FontLoadError> rebuild() {
    std::vector<FontLoadError> errors;
    faces.clear();
    chains.clear();
    cache.clear();
    reset_atlas();
    std::unordered_map<std::string, std::uint32_t> index;
    for (const auto& [name, data] : defs.font_data) {
      auto f = open_face(ft, name, data);
      if (!f) {
        errors.push_back({name, f.error()});
        continue;
      }
      index[name] = static_cast<std::uint32_t>(faces.size());
      faces.push_back(std::move(*f));
    }
    for (const auto& [family, names] : defs.families) {
      auto& chain = chains[family];
      for (const auto& n : names)
        if (auto it = index.find(n); it != index.end()) chain.push_back(it->second);
    }
    return errors;
  }

  const std::vector<std::uint32_t>* chain_of(std::string_view family) {
    auto it = chains.find(std::string(family));
    if (it != chains.end() && !it->second.empty()) return &it->second;
    it = chains.find(std::string(kProportionalFamily));
    if (it != chains.end() && !it->second.empty()) return &it->second;
    return nullptr;
  }

  // The face of the grapheme text[a, b): the first in the chain that has all its code
  // points, else the first that has its first one, else the chain's first (whose
  // missing-glyph box is drawn).
  std::uint32_t face_for(const std::vector<std::uint32_t>& chain, std::string_view text,
                         std::size_t a, std::size_t b) {
    std::uint32_t cps[8];
    std::size_t n = 0;
    for (std::size_t i = a; i < b && n < 8;) {
      const std::uint32_t cp = decode_at(text, i);
      if (!is_ignorable(cp)) cps[n++] = cp;
    }
    if (n == 0) return chain.front();
    for (std::uint32_t f : chain) {
      bool all = true;
      for (std::size_t k = 0; k < n && all; ++k) all = faces[f]->has(cps[k]);
      if (all) return f;
    }
    for (std::uint32_t f : chain)
      if (faces[f]->has(cps[0])) return f;
    return chain.front();
  }

  // ---- atlas ----
  Page& new_page() {
    Page p;
    const std::uint32_t side =
        std::max<std::uint32_t>(16, std::min(options.initial_page_side, options.max_texture_side));
    p.image = ColorImage(side, side);
    if (pages.empty()) {
      // Texture 0: untextured shapes sample texel (0, 0), which stays opaque white.
      p.id = kDefaultTexture;
      p.image.pixels[0] = Color32::white();
      p.cursor_x = 1 + kPad;
      p.shelf_h = 1;
    } else if (ctx) {
      p.id = ctx->load_texture(p.image, kAtlasSampling).value_or(kDefaultTexture);
      p.whole_dirty = false;  // the load sent the blank image; glyphs go as patches
    } else {
      p.id = TextureId{TextureKind::managed, spare_page_number++};
    }
    pages.push_back(std::move(p));
    return pages.back();
  }

  // Forgets every glyph: the first page is cleared (its white texel kept) and sent
  // whole again, the others are freed.
  void reset_atlas() {
    if (pages.empty()) return;
    for (std::size_t i = 1; i < pages.size(); ++i)
      if (ctx) ctx->free_texture(pages[i].id);
    pages.clear();
    cache.clear();
    new_page();
  }

  Page& current_page() {
    if (pages.empty()) new_page();
    return pages.back();
  }

  // A place for a w x h bitmap on the current page: grows the page (doubling its height)
  // or starts a new one. False when the bitmap can never fit a page.
  bool reserve(std::uint32_t w, std::uint32_t h, std::uint32_t& x, std::uint32_t& y,
               bool& page_changed) {
    const std::uint32_t max_side = std::max<std::uint32_t>(16, options.max_texture_side);
    if (w + 2 * kPad > max_side || h + 2 * kPad > max_side) return false;
    Page* p = &current_page();
    if (w + 2 * kPad > p->image.width) return false;
    if (p->cursor_x + w + kPad > p->image.width) {
      p->cursor_y += p->shelf_h + kPad;
      p->cursor_x = kPad;
      p->shelf_h = 0;
    }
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

  void grow(Page& p) {
    ColorImage bigger(p.image.width, p.image.height * 2);
    std::copy(p.image.pixels.begin(), p.image.pixels.end(), bigger.pixels.begin());
    p.image = std::move(bigger);
    p.whole_dirty = true;
    // Normalised coordinates of every galley made so far are stale now.
    cache.clear();
    if (ctx) {
      if (in_frame) ctx->request_discard("the font atlas grew");
      ctx->request_repaint();
    }
  }

  // The glyph on the current page, rasterised on first use. Nothing for glyphs without
  // pixels (spaces) or that fail to render.
  const AtlasGlyph* glyph(std::uint32_t face, std::uint32_t gid, float px_size,
                          bool& page_changed) {
    const auto size26 = static_cast<FT_F26Dot6>(std::lround(px_size * 64.0f));
    if (size26 <= 0) return nullptr;
    const std::uint64_t key = (static_cast<std::uint64_t>(face) << 48) ^
                              (static_cast<std::uint64_t>(gid) << 24) ^
                              static_cast<std::uint64_t>(size26 & 0xFFFFFF);
    Page& page = current_page();
    if (auto it = page.glyphs.find(key); it != page.glyphs.end())
      return it->second.w ? &it->second : nullptr;
    Face& f = *faces[face];
    if (f.current_size != size26) {
      if (FT_Set_Char_Size(f.ft, 0, size26, 72, 72) != 0) return nullptr;
      f.current_size = size26;
    }
    AtlasGlyph g;
    if (FT_Load_Glyph(f.ft, gid, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT | FT_LOAD_COLOR) != 0 ||
        FT_Render_Glyph(f.ft->glyph, FT_RENDER_MODE_LIGHT) != 0) {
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
    if (!reserve(g.w, g.h, x, y, page_changed)) {
      current_page().glyphs[key] = AtlasGlyph{};
      return nullptr;
    }
    Page& target = current_page();  // reserving may have started a new page
    g.x = x;
    g.y = y;
    for (std::uint32_t row = 0; row < g.h; ++row) {
      const unsigned char* src = bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch;
      Color32* dst =
          &target.image.pixels[static_cast<std::size_t>(y + row) * target.image.width + x];
      for (std::uint32_t col = 0; col < g.w; ++col) {
        switch (bm.pixel_mode) {
          case FT_PIXEL_MODE_MONO: {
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
    target.mark(x, y, g.w, g.h);
    return &(target.glyphs[key] = g);
  }

  // ---- shaping ----
  // Glyphs of text[a, b) (no newlines inside), faces chosen per grapheme.
  void shape_line(std::string_view text, std::size_t a, std::size_t b,
                  const std::vector<std::uint32_t>& bounds, const std::vector<std::uint32_t>& chain,
                  float size, std::vector<ShapedGlyph>& out) {
    auto first = std::lower_bound(bounds.begin(), bounds.end(), static_cast<std::uint32_t>(a));
    float pen = 0.0f;
    std::size_t run_start = a;
    std::uint32_t run_face = std::numeric_limits<std::uint32_t>::max();
    auto flush = [&](std::size_t run_end) {
      if (run_end <= run_start || run_face == std::numeric_limits<std::uint32_t>::max()) return;
      Face& f = *faces[run_face];
      const float fsize = size * (std::isfinite(f.data.tweak.scale) && f.data.tweak.scale > 0.0f
                                      ? f.data.tweak.scale
                                      : 1.0f);
      const float scale = fsize / f.upem;
      hb_buffer_clear_contents(buffer);
      hb_buffer_add_utf8(buffer, text.data(), static_cast<int>(text.size()),
                         static_cast<unsigned>(run_start), static_cast<int>(run_end - run_start));
      hb_buffer_guess_segment_properties(buffer);
      hb_shape(f.hb_font, buffer, nullptr, 0);
      unsigned n = 0;
      const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &n);
      const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &n);
      const bool rtl = HB_DIRECTION_IS_BACKWARD(hb_buffer_get_direction(buffer));
      const std::size_t start = out.size();
      for (unsigned i = 0; i < n; ++i) {
        ShapedGlyph g;
        g.face = run_face;
        g.glyph = info[i].codepoint;
        g.cluster = info[i].cluster;
        g.advance = static_cast<float>(pos[i].x_advance) * scale;
        g.x_offset = static_cast<float>(pos[i].x_offset) * scale;
        g.y_offset = static_cast<float>(pos[i].y_offset) * scale;
        g.size = fsize;
        out.push_back(g);
      }
      // Right-to-left runs come in visual order; put them in logical order for the
      // cursor, keeping their visual positions.
      float run_width = 0.0f;
      for (std::size_t i = start; i < out.size(); ++i) run_width += out[i].advance;
      float x = pen;
      for (std::size_t i = start; i < out.size(); ++i) {
        out[i].x = x;
        x += out[i].advance;
      }
      if (rtl) std::reverse(out.begin() + static_cast<std::ptrdiff_t>(start), out.end());
      pen += run_width;
      run_start = run_end;
    };
    for (auto it = first; it != bounds.end() && *it < b; ++it) {
      const std::size_t ga = *it;
      const std::size_t gb = std::min<std::size_t>(it + 1 != bounds.end() ? *(it + 1) : b, b);
      const std::uint32_t f = face_for(chain, text, ga, gb);
      if (f != run_face) {
        flush(ga);
        run_start = ga;
        run_face = f;
      }
    }
    flush(b);
  }

  GalleyPtr build(std::string_view raw_text, const FontId& font, Color32 color, float wrap);
};

// ---------------------------------------------------------------------------------------

GalleyPtr TextEngine::Impl::build(std::string_view raw_text, const FontId& font, Color32 color,
                                  float wrap) {
  auto g = std::make_shared<Galley>();
  g->text = sanitize_utf8(raw_text);
  const std::string_view text = g->text;
  const float size = std::isfinite(font.size) && font.size > 0.0f ? font.size : 0.0f;
  const auto* chain = chain_of(font.family);
  const bool wrapping = std::isfinite(wrap);
  if (!chain || size == 0.0f) {
    g->rows.push_back(
        GalleyRow{Rect{{0, 0}, {0, size}}, 0, 0, 0, static_cast<std::uint32_t>(text.size())});
    g->cursor_stops.push_back({0, 0, 0.0f});
    g->size = {0.0f, size};
    return g;
  }
  const Face& primary = *faces[chain->front()];
  const float row_h = primary.line_height() * size;
  const float ascent = primary.ascender * size;
  const auto bounds = grapheme_boundaries(text);
  const auto breaks = wrapping ? line_break_opportunities(text) : std::vector<std::uint32_t>{};

  for (int attempt = 0; attempt < 2; ++attempt) {
    g->glyphs.clear();
    g->rows.clear();
    g->cursor_stops.clear();
    bool page_changed = false;
    current_page();
    float width = 0.0f;
    float y = 0.0f;
    std::vector<ShapedGlyph> shaped;
    std::vector<float> xs;  // x of every grapheme boundary of the line (index parallel)
    std::size_t line_start = 0;
    while (true) {
      std::size_t line_end = text.find('\n', line_start);
      const bool last_line = line_end == std::string_view::npos;
      if (last_line) line_end = text.size();
      std::size_t content_end = line_end;
      if (content_end > line_start && text[content_end - 1] == '\r') --content_end;
      shaped.clear();
      shape_line(text, line_start, content_end, bounds, *chain, size, shaped);
      // Boundaries of this line and their x (sum of the advances of earlier clusters).
      auto b0 =
          std::lower_bound(bounds.begin(), bounds.end(), static_cast<std::uint32_t>(line_start));
      auto b1 =
          std::upper_bound(bounds.begin(), bounds.end(), static_cast<std::uint32_t>(content_end));
      std::vector<std::uint32_t> lb(b0, b1);
      if (lb.empty() || lb.back() != content_end)
        lb.push_back(static_cast<std::uint32_t>(content_end));
      if (lb.front() != line_start) lb.insert(lb.begin(), static_cast<std::uint32_t>(line_start));
      xs.assign(lb.size(), 0.0f);
      {
        float x = 0.0f;
        std::size_t gi = 0;
        for (std::size_t k = 0; k < lb.size(); ++k) {
          while (gi < shaped.size() && shaped[gi].cluster < lb[k])
            x = shaped[gi].x + shaped[gi].advance, ++gi;
          xs[k] = x;
        }
      }
      auto x_at = [&](std::uint32_t byte) {
        auto it = std::lower_bound(lb.begin(), lb.end(), byte);
        return it == lb.end() ? xs.back() : xs[static_cast<std::size_t>(it - lb.begin())];
      };
      // Rows of the line: [start, end) byte ranges.
      std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
      auto trimmed = [&](std::uint32_t a, std::uint32_t b) {
        while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
        return b;
      };
      if (!wrapping) {
        rows.push_back(
            {static_cast<std::uint32_t>(line_start), static_cast<std::uint32_t>(content_end)});
      } else {
        std::uint32_t rs = static_cast<std::uint32_t>(line_start);
        const auto ce = static_cast<std::uint32_t>(content_end);
        while (rs < ce) {
          std::uint32_t best = 0;
          for (auto it = std::upper_bound(breaks.begin(), breaks.end(), rs); it != breaks.end();
               ++it) {
            const std::uint32_t o = *it;
            if (o > ce) break;
            if (x_at(trimmed(rs, o)) - x_at(rs) <= wrap + 1e-3f)
              best = o;
            else
              break;
          }
          if (best == 0) {
            // One unbreakable piece wider than the row: cut it between graphemes.
            for (std::uint32_t bb : lb) {
              if (bb <= rs) continue;
              if (best != 0 && x_at(bb) - x_at(rs) > wrap + 1e-3f) break;
              best = bb;
            }
          }
          rows.push_back({rs, best});
          rs = best;
        }
        if (rows.empty()) rows.push_back({ce, ce});
      }
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto [rs, re] = rows[r];
        const bool row_last = r + 1 == rows.size();
        const float x0 = x_at(rs);
        GalleyRow row;
        row.first_glyph = static_cast<std::uint32_t>(g->glyphs.size());
        row.byte_begin = rs;
        row.byte_end =
            row_last ? static_cast<std::uint32_t>(last_line ? line_end : line_end + 1) : re;
        const auto row_index = static_cast<std::uint32_t>(g->rows.size());
        const float baseline_px = std::round((y + ascent) * ppp);
        for (const ShapedGlyph& sg : shaped) {
          if (sg.cluster < rs || sg.cluster >= re) continue;
          // Control characters (a tab) take their room but draw no missing-glyph box.
          if (static_cast<unsigned char>(text[sg.cluster]) < 0x20) continue;
          const Face& f = *faces[sg.face];
          const AtlasGlyph* ag = glyph(sg.face, sg.glyph, sg.size * ppp, page_changed);
          if (!ag) continue;
          const float yoff = size * f.data.tweak.y_offset_factor + f.data.tweak.y_offset;
          const float left_px =
              std::round((sg.x - x0 + sg.x_offset) * ppp) + static_cast<float>(ag->left);
          const float top_px =
              baseline_px - std::round((sg.y_offset - (std::isfinite(yoff) ? yoff : 0.0f)) * ppp) -
              static_cast<float>(ag->top);
          const Page& p = current_page();
          const float iw = 1.0f / static_cast<float>(p.image.width);
          const float ih = 1.0f / static_cast<float>(p.image.height);
          GalleyGlyph gg;
          gg.rect = Rect{{left_px / ppp, top_px / ppp},
                         {(left_px + static_cast<float>(ag->w)) / ppp,
                          (top_px + static_cast<float>(ag->h)) / ppp}};
          gg.uv = Rect{
              {static_cast<float>(ag->x) * iw, static_cast<float>(ag->y) * ih},
              {static_cast<float>(ag->x + ag->w) * iw, static_cast<float>(ag->y + ag->h) * ih}};
          gg.color = color;
          g->glyphs.push_back(gg);
        }
        row.glyph_count = static_cast<std::uint32_t>(g->glyphs.size()) - row.first_glyph;
        const float row_w = x_at(trimmed(rs, re)) - x0;
        row.rect = Rect{{0.0f, y}, {row_w, y + row_h}};
        g->rows.push_back(row);
        width = std::max(width, row_w);
        for (std::uint32_t bb : lb) {
          if (bb < rs) continue;
          if (bb > re || (bb == re && !row_last)) break;
          g->cursor_stops.push_back({bb, row_index, x_at(bb) - x0});
        }
        y += row_h;
      }
      if (last_line) break;
      line_start = line_end + 1;
    }
    g->size = {width, y};
    g->texture = current_page().id;
    // Glyphs that went onto a page started midway, or before the page grew, have
    // coordinates of another image: lay the text out once more on the new state.
    if (!page_changed) break;
  }
  return g;
}

// ---------------------------------------------------------------------------------------

TextEngine::TextEngine(FontDefinitions fonts, TextEngineOptions options)
    : impl_(std::make_unique<Impl>()) {
  impl_->options = options;
  impl_->defs = std::move(fonts);
  impl_->rebuild();
}

TextEngine::~TextEngine() = default;

std::vector<FontLoadError> TextEngine::set_fonts(FontDefinitions fonts) {
  impl_->defs = std::move(fonts);
  return impl_->rebuild();
}

const FontDefinitions& TextEngine::fonts() const {
  return impl_->defs;
}

std::expected<void, FontError> TextEngine::add_font(const std::string& name, FontData data,
                                                    std::string_view family,
                                                    FontPriority priority) {
  auto probe = open_face(impl_->ft, name, data);
  if (!probe) return std::unexpected(probe.error());
  probe->reset();
  impl_->defs.insert(name, std::move(data), family, priority);
  impl_->rebuild();
  return {};
}

GalleyPtr TextEngine::layout(std::string_view text, const FontId& font, Color32 color,
                             float wrap_width) {
  Impl& m = *impl_;
  const float wrap =
      std::isnan(wrap_width) ? std::numeric_limits<float>::infinity() : std::max(wrap_width, 0.0f);
  GalleyKey key{std::string(text), font.family, font.size, wrap, color};
  if (auto it = m.cache.find(key); it != m.cache.end()) {
    it->second.last_used = m.frame;
    return it->second.galley;
  }
  GalleyPtr g = m.build(text, font, color, wrap);
  m.cache[std::move(key)] = {g, m.frame};
  return g;
}

float TextEngine::row_height(const FontId& font) {
  const float size = std::isfinite(font.size) && font.size > 0.0f ? font.size : 0.0f;
  const auto* chain = impl_->chain_of(font.family);
  if (!chain) return size;
  return impl_->faces[chain->front()]->line_height() * size;
}

void TextEngine::attach(Context* ctx) {
  impl_->ctx = ctx;
  // A new context knows none of the pages: send them whole.
  for (Page& p : impl_->pages) p.whole_dirty = true;
  if (ctx && impl_->pages.size() > 1) {
    for (std::size_t i = 1; i < impl_->pages.size(); ++i)
      impl_->pages[i].id =
          ctx->load_texture(impl_->pages[i].image, kAtlasSampling).value_or(kDefaultTexture);
    impl_->cache.clear();
  }
}

void TextEngine::begin_frame(float pixels_per_point) {
  Impl& m = *impl_;
  const float ppp =
      std::isfinite(pixels_per_point) && pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
  if (ppp != m.ppp) {
    // Glyphs of the old physical size are of no more use.
    m.ppp = ppp;
    m.reset_atlas();
    m.cache.clear();
  }
  m.in_frame = true;
  ++m.frame;
  m.current_page();
}

void TextEngine::end_frame() {
  Impl& m = *impl_;
  m.in_frame = false;
  // Galleys no frame asked for since the previous one are dropped.
  std::erase_if(m.cache, [&](const auto& e) { return e.second.last_used + 1 < m.frame; });
  if (!m.ctx) return;
  for (Page& p : m.pages) {
    if (p.whole_dirty) {
      m.ctx->set_texture(p.id, ImageDelta{p.image, kAtlasSampling, std::nullopt});
    } else if (p.dirty_x0 < p.dirty_x1 && p.dirty_y0 < p.dirty_y1) {
      ColorImage patch(p.dirty_x1 - p.dirty_x0, p.dirty_y1 - p.dirty_y0);
      for (std::uint32_t row = 0; row < patch.height; ++row)
        std::copy_n(
            &p.image
                 .pixels[static_cast<std::size_t>(p.dirty_y0 + row) * p.image.width + p.dirty_x0],
            patch.width, &patch.pixels[static_cast<std::size_t>(row) * patch.width]);
      m.ctx->set_texture(
          p.id, ImageDelta{std::move(patch), kAtlasSampling, std::pair{p.dirty_x0, p.dirty_y0}});
    }
    p.whole_dirty = false;
    p.dirty_x0 = p.dirty_x1 = 0;
  }
}

TextEngine* text_engine_of(Context& ctx) {
  return dynamic_cast<TextEngine*>(ctx.text_layouter().get());
}

std::string TextEngine::face_for(std::string_view text, std::string_view family) {
  auto it = impl_->chains.find(std::string(family));
  if (it == impl_->chains.end() || it->second.empty()) return {};
  const std::string t = sanitize_utf8(text);
  const std::uint32_t end = t.empty() ? 0 : next_grapheme(t, 0);
  return impl_->faces[impl_->face_for(it->second, t, 0, end)]->name;
}

std::optional<bool> TextEngine::covers(std::string_view entry, std::string_view text) const {
  for (const auto& f : impl_->faces) {
    if (f->name != entry) continue;
    const auto scalars = base::decode_utf8(sanitize_utf8(text));
    for (char32_t cp : scalars.value_or(std::u32string{}))
      if (!f->has(static_cast<std::uint32_t>(cp))) return false;
    return true;
  }
  return std::nullopt;
}

AtlasStats TextEngine::atlas_stats() const {
  AtlasStats s;
  s.pages = impl_->pages.size();
  if (!impl_->pages.empty()) {
    s.width = impl_->pages.front().image.width;
    s.height = impl_->pages.front().image.height;
  }
  for (const Page& p : impl_->pages)
    for (const auto& [k, g] : p.glyphs) s.glyphs += g.w ? 1 : 0;
  return s;
}

std::size_t TextEngine::cached_galleys() const {
  return impl_->cache.size();
}

float TextEngine::pixels_per_point() const {
  return impl_->ppp;
}

}  // namespace ui
