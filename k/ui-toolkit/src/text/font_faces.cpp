/*
 * Turns font definitions into FreeType and HarfBuzz objects and picks which of them draws a
 * grapheme. FaceSet::rebuild opens the entries with open_face and stores each family as a list of
 * indices into the face array, so those indices and the chain pointers handed out hold only until
 * the next rebuild or clear. A caller gets a chain from chain_of or exact_chain and passes it to
 * face_for, which tests code points with Face::has. The FreeType library passed in must outlive
 * the faces.
 */
#include "font_faces.h"

#include FT_MULTIPLE_MASTERS_H

#include <algorithm>
#include <cmath>

namespace ui::text_impl {
namespace {

// Expects well-formed UTF-8 with i on a lead byte. The lead byte gives the length and the top
// bits, and each further byte adds six: E2 80 A6 goes 0x2, 0x80, 0x2026. When the string ends
// early, i still advances by the full length and can land past the end, so callers must compare
// with <.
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

// Variation axis values go to HarfBuzz (shaping) and FreeType (outlines) alike.
void apply_variations(FT_Library lib, Face& f, const std::vector<FontVariation>& variations) {
  std::vector<hb_variation_t> vars;
  for (const FontVariation& v : variations) {
    if (v.tag.size() != 4 || !std::isfinite(v.value)) continue;
    vars.push_back({hb_tag_from_string(v.tag.data(), 4), v.value});
  }
  hb_font_set_variations(f.hb_font, vars.data(), static_cast<unsigned>(vars.size()));
  FT_MM_Var* mm = nullptr;
  if (FT_HAS_MULTIPLE_MASTERS(f.ft) && FT_Get_MM_Var(f.ft, &mm) == 0) {
    std::vector<FT_Fixed> coords(mm->num_axis);
    for (FT_UInt a = 0; a < mm->num_axis; ++a) {
      // An axis that no variation names stays at its default; a named one becomes 16.16 fixed
      // point (1.5 is 98304), held to the axis range. For a repeated tag the last value wins, as
      // the loop does not stop at a match.
      coords[a] = mm->axis[a].def;
      for (const hb_variation_t& v : vars)
        if (static_cast<FT_ULong>(v.tag) == mm->axis[a].tag)
          coords[a] = std::clamp(static_cast<FT_Fixed>(std::lround(v.value * 65536.0f)),
                                 mm->axis[a].minimum, mm->axis[a].maximum);
    }
    FT_Set_Var_Design_Coordinates(f.ft, mm->num_axis, coords.data());
    FT_Done_MM_Var(lib, mm);
  }
}

}  // namespace

// The body runs before the members are destroyed, so data still holds the font bytes while the
// handles reading them are released. The null checks cover a Face that open_face gave up on
// halfway.
Face::~Face() {
  if (hb_font) hb_font_destroy(hb_font);
  if (hb_face) hb_face_destroy(hb_face);
  if (blob) hb_blob_destroy(blob);
  if (ft) FT_Done_Face(ft);
}

// Glyph 0 is the missing-glyph box, so a mapping to it counts as not having the character.
bool Face::has(std::uint32_t cp) const {
  hb_codepoint_t g = 0;
  return hb_font_get_nominal_glyph(hb_font, cp, &g) && g != 0;
}

std::expected<std::unique_ptr<Face>, FontError> open_face(FT_Library lib, const std::string& name,
                                                          const FontData& data) {
  if (!data.bytes || data.bytes->empty()) return std::unexpected(FontError::unparseable);
  auto f = std::make_unique<Face>();
  f->name = name;
  f->data = data;
  const auto* bytes = data.bytes->data();
  const auto size = static_cast<FT_Long>(data.bytes->size());
  // Face index -1 makes FreeType report just the number of faces, which tells an index out of
  // range apart from data that cannot be parsed.
  FT_Face probe = nullptr;
  if (FT_New_Memory_Face(lib, bytes, size, -1, &probe) != 0 || !probe)
    return std::unexpected(FontError::unparseable);
  const FT_Long faces = probe->num_faces;
  FT_Done_Face(probe);
  if (static_cast<FT_Long>(data.index) >= faces) return std::unexpected(FontError::no_such_face);
  if (FT_New_Memory_Face(lib, bytes, size, static_cast<FT_Long>(data.index), &f->ft) != 0)
    return std::unexpected(FontError::unparseable);
  if (!FT_IS_SCALABLE(f->ft)) return std::unexpected(FontError::unparseable);
  // HarfBuzz reads the bytes in place, with no release callback; f->data keeps them alive.
  f->blob = hb_blob_create(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(size),
                           HB_MEMORY_MODE_READONLY, nullptr, nullptr);
  f->hb_face = hb_face_create(f->blob, data.index);
  f->hb_font = hb_font_create(f->hb_face);
  const unsigned upem = hb_face_get_upem(f->hb_face);
  if (upem == 0) return std::unexpected(FontError::unparseable);
  f->upem = static_cast<float>(upem);
  // With the scale set to units per em, HarfBuzz answers in font units, and dividing by upem gives
  // em fractions: 1900 at upem 2000 is 0.95.
  hb_font_set_scale(f->hb_font, static_cast<int>(upem), static_cast<int>(upem));
  if (!data.variations.empty()) apply_variations(lib, *f, data.variations);
  // Read after the variations, which can change the metrics. Without usable extents the Face keeps
  // its default ones.
  hb_font_extents_t ext{};
  if (hb_font_get_h_extents(f->hb_font, &ext) && ext.ascender > ext.descender) {
    f->ascender = static_cast<float>(ext.ascender) / f->upem;
    f->descender = static_cast<float>(ext.descender) / f->upem;
    f->line_gap = static_cast<float>(ext.line_gap) / f->upem;
  }
  return f;
}

void FaceSet::clear() {
  faces_.clear();
  chains_.clear();
}

std::vector<FontLoadError> FaceSet::rebuild(FT_Library lib, const FontDefinitions& defs) {
  std::vector<FontLoadError> errors;
  clear();
  std::unordered_map<std::string, std::uint32_t> index;
  for (const auto& [name, data] : defs.font_data) {
    auto f = open_face(lib, name, data);
    if (!f) {
      errors.push_back({name, f.error()});
      continue;
    }
    // The position comes from faces_, not from a count of entries, so a failed entry leaves no
    // gap.
    index[name] = static_cast<std::uint32_t>(faces_.size());
    faces_.push_back(std::move(*f));
  }
  // Names without a parsed face are dropped and the rest keep their order. A family left with none
  // is stored empty, which exact_chain reports as null.
  for (const auto& [family, names] : defs.families) {
    auto& chain = chains_[family];
    for (const auto& n : names)
      if (auto it = index.find(n); it != index.end()) chain.push_back(it->second);
  }
  return errors;
}

const std::vector<std::uint32_t>* FaceSet::exact_chain(std::string_view family) const {
  auto it = chains_.find(std::string(family));
  return it != chains_.end() && !it->second.empty() ? &it->second : nullptr;
}

const std::vector<std::uint32_t>* FaceSet::chain_of(std::string_view family) const {
  if (const auto* chain = exact_chain(family)) return chain;
  return exact_chain(kProportionalFamily);
}

// The chain must not be empty, since front() is the last resort; exact_chain never returns an
// empty one. For e plus U+0301, a later face with both beats an earlier one with only e. At most
// eight code points that are not ignorable are tested.
std::uint32_t FaceSet::face_for(const std::vector<std::uint32_t>& chain, std::string_view text,
                                std::size_t a, std::size_t b) const {
  std::uint32_t cps[8];
  std::size_t n = 0;
  for (std::size_t i = a; i < b && n < 8;) {
    const std::uint32_t cp = decode_at(text, i);
    if (!is_ignorable(cp)) cps[n++] = cp;
  }
  if (n == 0) return chain.front();
  for (std::uint32_t f : chain) {
    bool all = true;
    for (std::size_t k = 0; k < n && all; ++k) all = faces_[f]->has(cps[k]);
    if (all) return f;
  }
  for (std::uint32_t f : chain)
    if (faces_[f]->has(cps[0])) return f;
  return chain.front();
}

const Face* FaceSet::find(std::string_view name) const {
  for (const auto& f : faces_)
    if (f->name == name) return f.get();
  return nullptr;
}

}  // namespace ui::text_impl
