/*
 * Turns text into galleys, cached by text, font, wrap width and colour, and keeps that cache true
 * to the fonts, the pixel scale and the glyph atlas. Galleys carry atlas coordinates, so
 * cache_generation records which atlas generation the cache belongs to, and a mismatch empties it.
 * A frame runs from begin_frame(), which takes up a new scale and counts the frame, to
 * end_frame(), which drops unused galleys and uploads the atlas.
 */
#include "ui/text_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/utf8.h"
#include "engine_impl.h"
#include "ui/context.h"
#include "ui/unicode.h"

namespace ui {

std::vector<FontLoadError> TextEngine::Impl::rebuild() {
  cache.clear();
  atlas.reset();
  // Read after the reset, so that a generation changed by it is not taken for a stale cache.
  cache_generation = atlas.generation();
  return faces.rebuild(ft, defs);
}

void TextEngine::Impl::drop_stale_galleys() {
  if (atlas.generation() == cache_generation) return;
  cache.clear();
  cache_generation = atlas.generation();
}

TextEngine::TextEngine(FontDefinitions fonts, TextEngineOptions options)
    : impl_(std::make_unique<Impl>(options)) {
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

bool TextEngine::has_family(std::string_view family) const {
  return impl_->defs.families.find(family) != impl_->defs.families.end();
}

std::expected<void, FontError> TextEngine::add_font(const std::string& name, FontData data,
                                                    std::string_view family,
                                                    FontPriority priority) {
  // Opened once as a trial: a font that fails returns its error with the definitions and the cache
  // untouched.
  auto probe = text_impl::open_face(impl_->ft, name, data);
  if (!probe) return std::unexpected(probe.error());
  // The trial face is let go before the data it was opened from is moved away.
  probe->reset();
  impl_->defs.insert(name, std::move(data), family, priority);
  impl_->rebuild();
  return {};
}

GalleyPtr TextEngine::layout(std::string_view text, const FontId& font, Color32 color,
                             float wrap_width) {
  Impl& m = *impl_;
  // NaN means no wrapping, as infinity does in build(); a negative width becomes 0, where a row
  // still takes at least one grapheme.
  const float wrap =
      std::isnan(wrap_width) ? std::numeric_limits<float>::infinity() : std::max(wrap_width, 0.0f);
  text_impl::GalleyKey key{std::string(text), font.family, font.size, wrap, color};
  if (auto it = m.cache.find(key); it != m.cache.end()) {
    it->second.last_used = m.frame;
    return it->second.galley;
  }
  GalleyPtr g = m.build(text, font, color, wrap);
  // A page that grew while this galley was made leaves the earlier ones stale.
  m.drop_stale_galleys();
  // Stored only now, since the clearing above would have taken the new galley too.
  m.cache[std::move(key)] = {g, m.frame};
  return g;
}

float TextEngine::row_height(const FontId& font) {
  const float size = std::isfinite(font.size) && font.size > 0.0f ? font.size : 0.0f;
  const auto* chain = impl_->faces.chain_of(font.family);
  if (!chain) return size;
  // The first face sets the height, as in build(), so this matches the rows of a galley.
  return impl_->faces[chain->front()].line_height() * size;
}

void TextEngine::attach(Context* ctx) {
  impl_->atlas.attach(ctx);
  impl_->drop_stale_galleys();
}

void TextEngine::begin_frame(float pixels_per_point) {
  Impl& m = *impl_;
  const float ppp =
      std::isfinite(pixels_per_point) && pixels_per_point > 0.0f ? pixels_per_point : 1.0f;
  if (ppp != m.ppp) {
    // Glyphs of the old physical size are of no more use.
    m.ppp = ppp;
    m.atlas.reset();
    m.cache.clear();
    m.cache_generation = m.atlas.generation();
  }
  m.atlas.set_in_frame(true);
  ++m.frame;
  m.atlas.current_page();
}

// A galley last used in frame 5 survives the end of frame 6 (5 + 1 is not below 6) and goes at the
// end of frame 7.
void TextEngine::end_frame() {
  Impl& m = *impl_;
  m.atlas.set_in_frame(false);
  // Galleys no frame asked for since the previous one are dropped.
  std::erase_if(m.cache, [&](const auto& e) { return e.second.last_used + 1 < m.frame; });
  m.atlas.upload();
}

TextEngine* text_engine_of(Context& ctx) {
  return dynamic_cast<TextEngine*>(ctx.text_layouter().get());
}

std::string TextEngine::face_for(std::string_view text, std::string_view family) {
  const auto* chain = impl_->faces.exact_chain(family);
  if (!chain) return {};
  const std::string t = sanitize_utf8(text);
  const std::uint32_t end = t.empty() ? 0 : next_grapheme(t, 0);
  return impl_->faces[impl_->faces.face_for(*chain, t, 0, end)].name;
}

std::optional<bool> TextEngine::covers(std::string_view entry, std::string_view text) const {
  const text_impl::Face* face = impl_->faces.find(entry);
  // No such entry gives nullopt, which differs from false, a face that lacks a character; empty
  // text gives true.
  if (!face) return std::nullopt;
  const auto scalars = base::decode_utf8(sanitize_utf8(text));
  for (char32_t cp : scalars.value_or(std::u32string{}))
    if (!face->has(static_cast<std::uint32_t>(cp))) return false;
  return true;
}

AtlasStats TextEngine::atlas_stats() const {
  return impl_->atlas.stats();
}

std::size_t TextEngine::cached_galleys() const {
  return impl_->cache.size();
}

float TextEngine::pixels_per_point() const {
  return impl_->ppp;
}

}  // namespace ui
