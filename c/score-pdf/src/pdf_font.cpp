/*
 * Loads a font for a fixed set of characters, cuts it down to their glyphs and writes it into a
 * PDF as a composite font. Loading maps characters to source glyphs with FreeType, subsets them
 * with HarfBuzz and settles the final glyph ids, which then serve as text codes, width keys and
 * ToUnicode keys alike. Text should pass through shown_text before encode, since encode rejects a
 * whole string for one character without a glyph. Advances are kept in ems, while the font-wide
 * metrics are in thousandths of an em, the unit of PDF font dictionaries.
 */
#include "score_pdf/pdf_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H
#include <hb-subset.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/fnv1a.h"
#include "base/utf8.h"
#include "cff_reorder.h"
#include "score_pdf/text_font_source.h"

namespace score_pdf {
namespace {

// Owns a FreeType library and one face over memory that it does not copy, so the bytes must
// outlive it. The constructor reports failure by leaving face null, which callers test before
// using any method.
struct FreeTypeFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FreeTypeFace(std::span<const std::uint8_t> bytes, int index) {
    if (FT_Init_FreeType(&library) != 0) return;
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), index,
                           &face) != 0)
      face = nullptr;
  }
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
  // A copy would release the same two handles a second time.
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  // With no buffer and a length of 0 FreeType only reports the table's size, so success means that
  // the table exists.
  bool has_table(FT_ULong tag) const {
    FT_ULong length = 0;
    return FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) == 0;
  }
  // Asks for the length first and then reads that many bytes; nothing when the table is absent or
  // cannot be read.
  std::optional<std::vector<std::uint8_t>> table(FT_ULong tag) const {
    FT_ULong length = 0;
    if (FT_Load_Sfnt_Table(face, tag, 0, nullptr, &length) != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(length);
    if (FT_Load_Sfnt_Table(face, tag, 0, bytes.data(), &length) != 0) return std::nullopt;
    return bytes;
  }
  // Through the first Unicode character map that maps the character; 0 when none does.
  FT_UInt glyph_of(char32_t c) const {
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
      if (face->charmaps[i]->encoding != FT_ENCODING_UNICODE) continue;
      if (FT_Set_Charmap(face, face->charmaps[i]) != 0) continue;
      if (const FT_UInt g = FT_Get_Char_Index(face, c); g != 0) return g;
    }
    return 0;
  }
  FT_Fixed advance(FT_UInt glyph) const {
    // In font units; load divides it by the em.
    FT_Fixed a = 0;
    return FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &a) == 0 ? a : 0;
  }
};

// Gives UTF-8 for the two kinds of record it can read, big-endian UTF-16 and Mac Roman, and
// nothing for others or for UTF-16 of odd length, so that the caller tries the next record.
std::optional<std::string> decode_name(const FT_SfntName& n) {
  std::string out;
  const bool utf16 =
      n.platform_id == TT_PLATFORM_MICROSOFT || n.platform_id == TT_PLATFORM_APPLE_UNICODE;
  if (utf16) {
    if (n.string_len % 2 != 0) return std::nullopt;
    for (FT_UInt i = 0; i + 1 < n.string_len; i += 2) {
      const char32_t u = static_cast<char32_t>(n.string[i] << 8 | n.string[i + 1]);
      if (u >= 0xD800 && u < 0xE000) {
        out += '?';  // no PostScript name character lies there
        continue;
      }
      base::append_utf8(out, u);
    }
    return out;
  }
  if (n.platform_id == TT_PLATFORM_MACINTOSH && n.encoding_id == TT_MAC_ID_ROMAN) {
    // Copied byte for byte without mapping the upper half of Mac Roman: postscript_name keeps only
    // ASCII letters, digits and hyphens.
    out.assign(reinterpret_cast<const char*>(n.string), n.string_len);
    return out;
  }
  return std::nullopt;
}

// Uses the first PostScript name record that decodes, reduced to characters that need no escaping
// in a PDF name: "My Font_1-Bold" gives "MyFont1-Bold". When nothing remains, the fixed name is
// returned without trying further records.
std::string postscript_name(FT_Face face) {
  const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName n;
    if (FT_Get_Sfnt_Name(face, i, &n) != 0 || n.name_id != TT_NAME_ID_PS_NAME) continue;
    auto text = decode_name(n);
    if (!text) continue;
    std::string kept;
    for (char c : *text)
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')
        kept += c;
    return kept.empty() ? "EmbeddedCJK" : kept;
  }
  return "EmbeddedCJK";
}

// The six capitals that PDF puts before the name of a subset font. They derive from the name and
// every character with its glyph id, in map order, so equal subsets get equal tags. Call it after
// the glyph ids are final.
std::string subset_tag(std::string_view name, const std::map<char32_t, PdfGlyph>& glyphs) {
  std::uint64_t hash = base::kFnv1a64OffsetBasis;
  const auto mix = [&](std::uint8_t b) { hash = base::fnv1a64_byte(hash, b); };
  for (char c : name) mix(static_cast<std::uint8_t>(c));
  for (const auto& [c, g] : glyphs) {
    for (int s = 24; s >= 0; s -= 8) mix(static_cast<std::uint8_t>(c >> s));
    mix(static_cast<std::uint8_t>(g.glyph_id >> 8));
    mix(static_cast<std::uint8_t>(g.glyph_id));
  }
  std::string tag;
  for (int i = 0; i < 6; ++i) {
    // Base 26 with the lowest digit first: a hash of 27 would give B, B and then four times A.
    tag += static_cast<char>('A' + hash % 26);
    hash /= 26;
  }
  return tag;
}

struct Subset {
  std::vector<std::uint8_t> file;
  // Source glyph id to its id in file, for the requested glyphs only; components that HarfBuzz
  // adds are not listed.
  std::map<std::uint32_t, std::uint32_t> old_to_new;
};

// HarfBuzz's subset of the given source glyphs, layout tables dropped so that no
// substitution brings in further glyphs.
std::optional<Subset> harfbuzz_subset(std::span<const std::uint8_t> bytes, int face_index,
                                      const std::vector<std::uint32_t>& glyphs) {
  // Read-only mode without a destroy callback: HarfBuzz reads the caller's bytes in place. The
  // face takes its own reference to the blob, so ours can be released straight away.
  hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<unsigned>(bytes.size()), HB_MEMORY_MODE_READONLY,
                                   nullptr, nullptr);
  hb_face_t* face = hb_face_create(blob, static_cast<unsigned>(face_index));
  hb_blob_destroy(blob);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  std::optional<Subset> result;
  if (input) {
    hb_set_t* keep = hb_subset_input_glyph_set(input);
    for (std::uint32_t g : glyphs) hb_set_add(keep, g);
    hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
    for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH"})
      hb_set_add(drop, hb_tag_from_string(tag, 4));
    if (hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(face, input)) {
      Subset subset;
      // Belongs to the plan, so the mapping is copied out before the plan is destroyed.
      const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan);
      for (std::uint32_t g : glyphs)
        if (const hb_codepoint_t n = hb_map_get(map, g); n != HB_MAP_VALUE_INVALID)
          subset.old_to_new[g] = n;
      if (hb_face_t* out = hb_subset_plan_execute_or_fail(plan)) {
        hb_blob_t* file = hb_face_reference_blob(out);
        unsigned length = 0;
        const char* data = hb_blob_get_data(file, &length);
        if (data && length > 0) {
          subset.file.assign(data, data + length);
          // Accepted only when every requested glyph has a new id, which is why load can use at()
          // without a check. The list must hold no duplicates, as the map would then be shorter
          // than it.
          if (subset.old_to_new.size() == glyphs.size()) result = std::move(subset);
        }
        hb_blob_destroy(file);
        hb_face_destroy(out);
      }
      hb_subset_plan_destroy(plan);
    }
    hb_subset_input_destroy(input);
  }
  hb_face_destroy(face);
  return result;
}

// Font units to thousandths of an em, with scale = 1000 / units per em: 1024 units of a 2048-unit
// em become 500.
float metric(float units, float scale) {
  return units * scale;
}

// Four hex digits of the low 16 bits, highest first: 0x41 becomes 0041.
void unit16(std::string& out, std::uint32_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int s = 12; s >= 0; s -= 4) out += kHex[(v >> s) & 15];
}

// From ems to whole thousandths: 0.6 becomes 600. NaN is caught first because converting it to an
// integer is undefined.
std::int64_t rounded_width(float advance) {
  const float w = advance * 1000;
  if (std::isnan(w)) return 0;
  return static_cast<std::int64_t>(std::round(w));
}

}  // namespace

// All or nothing: a font comes back only if it has a glyph for every required character. Callers
// that can do without some ask coverage first and pass on what it found.
std::optional<PdfFont> PdfFont::load(std::span<const std::uint8_t> bytes, int face_index,
                                     const std::vector<char32_t>& required_in) {
  if (bytes.empty()) return std::nullopt;
  FreeTypeFace ft(bytes, face_index);
  if (!ft.face) return std::nullopt;
  // glyf outlines take precedence; a face counts as CFF only without them. The choice decides how
  // the program is rebuilt here and which font types embed writes.
  const bool has_glyf = ft.has_table(TTAG_glyf);
  if (!has_glyf && !ft.has_table(TTAG_CFF)) return std::nullopt;
  const float upem = ft.face->units_per_EM;
  if (upem == 0) return std::nullopt;

  std::vector<char32_t> required = required_in;
  std::sort(required.begin(), required.end());
  required.erase(std::unique(required.begin(), required.end()), required.end());

  PdfFont font;
  font.is_cff = !has_glyf;
  std::map<char32_t, std::uint32_t> source;  // character -> source glyph
  for (char32_t c : required) {
    const FT_UInt g = ft.glyph_of(c);
    // Left out for now; the loop at the end finds the character missing from glyphs and returns
    // nothing.
    if (g == 0) continue;
    source[c] = g;
    // The 0 is a placeholder until the subset's numbering is known.
    font.glyphs[c] = PdfGlyph{static_cast<float>(ft.advance(g)) / upem, 0};
  }
  if (source.empty()) return std::nullopt;

  // New ids in order of the smallest character using each glyph, 0 kept for .notdef.
  std::map<std::uint32_t, std::uint16_t> remap{{0, 0}};
  std::vector<std::uint32_t> order{0};
  for (const auto& [c, g] : source) {
    // emplace succeeds only for a glyph not seen yet, and the size of order is its next id. If A,
    // B and C use glyphs 50, 12 and 50, order becomes 0, 50, 12 and remap sends 50 to 1 and 12 to
    // 2.
    if (remap.emplace(g, static_cast<std::uint16_t>(order.size())).second) order.push_back(g);
  }

  auto subset = harfbuzz_subset(bytes, face_index, order);
  if (subset && font.is_cff) {
    // The subset is a file with a single face, hence index 0 whatever face_index was.
    FreeTypeFace sub(subset->file, 0);
    auto cff = sub.face ? sub.table(TTAG_CFF) : std::nullopt;
    if (!cff) return std::nullopt;
    // HarfBuzz keeps the source order; the program is put into the remapper's.
    std::vector<std::uint32_t> hb_order;
    // Translates order into the subset's numbering. If HarfBuzz made 12 into 1 and 50 into 2, the
    // order 0, 50, 12 becomes 0, 2, 1, and each glyph lands on the id that remap gives it.
    for (std::uint32_t g : order) hb_order.push_back(subset->old_to_new.at(g));
    auto program = reorder_cff_glyphs(*cff, hb_order);
    if (!program) return std::nullopt;
    font.program = std::move(*program);
    for (auto& [c, glyph] : font.glyphs) glyph.glyph_id = remap.at(source.at(c));
  } else if (subset) {
    // TrueType keeps HarfBuzz's numbering (component glyphs included); CIDToGIDMap
    // is the identity, so codes are the subset's glyph ids.
    font.program = std::move(subset->file);
    for (auto& [c, glyph] : font.glyphs)
      glyph.glyph_id = static_cast<std::uint16_t>(subset->old_to_new.at(source.at(c)));
  } else {
    const bool collection = bytes.size() > 11 && std::memcmp(bytes.data(), "ttcf", 4) == 0;
    // The last resort embeds the whole file under its source glyph ids. That works for a plain
    // TrueType file only: a CFF font is embedded as a bare table, and FontFile2 holds one font,
    // not a collection.
    if (font.is_cff || collection) return std::nullopt;
    font.program.assign(bytes.begin(), bytes.end());
    for (auto& [c, glyph] : font.glyphs) glyph.glyph_id = static_cast<std::uint16_t>(source.at(c));
  }

  const std::string name = postscript_name(ft.face);
  // Comes after all three branches because the tag hashes the final glyph ids.
  font.base_name = subset_tag(name, font.glyphs) + "+" + name;

  const float scale = 1000 / upem;
  const FT_Face f = ft.face;
  if (const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(f, FT_SFNT_HEAD)))
    font.bbox = {metric(head->xMin, scale), metric(head->yMin, scale), metric(head->xMax, scale),
                 metric(head->yMax, scale)};
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
  const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(f, FT_SFNT_HHEA));
  // FreeType marks a missing OS/2 table with version 0xFFFF. The table pointers belong to the face
  // and are valid as long as ft is.
  const bool has_os2 = os2 && os2->version != 0xFFFF;
  float ascender = 0, descender = 0;
  // Bit 7 of fsSelection, defined from version 4 on, asks for the typographic metrics. Otherwise
  // hhea decides, and a zero there falls back to the typographic and then the Windows values.
  if (has_os2 && os2->version >= 4 && (os2->fsSelection & (1 << 7))) {
    ascender = os2->sTypoAscender;
    descender = os2->sTypoDescender;
  } else {
    ascender = hhea ? hhea->Ascender : 0;
    descender = hhea ? hhea->Descender : 0;
    if (ascender == 0 && has_os2)
      ascender = os2->sTypoAscender != 0 ? os2->sTypoAscender : os2->usWinAscent;
    // usWinDescent counts downwards as a positive number, while a PDF descent is negative below
    // the baseline.
    if (descender == 0 && has_os2)
      descender = os2->sTypoDescender != 0 ? os2->sTypoDescender : -float(os2->usWinDescent);
  }
  font.ascent = metric(ascender, scale);
  font.descent = metric(descender, scale);
  // sCapHeight exists from OS/2 version 2 on; for older tables the ascent stands in.
  font.cap_height = has_os2 && os2->version >= 2 ? metric(os2->sCapHeight, scale) : font.ascent;
  font.notdef_advance = static_cast<float>(ft.advance(0)) / upem;

  for (char32_t c : required)
    if (!font.glyphs.contains(c)) return std::nullopt;
  return font;
}

// Lists the wanted characters that have a glyph, in the given order with any duplicates, without
// subsetting. The face must pass load's table checks, so is_cff means the same in both.
std::optional<FaceCoverage> PdfFont::coverage(std::span<const std::uint8_t> bytes, int face_index,
                                              std::span<const char32_t> wanted) {
  if (bytes.empty()) return std::nullopt;
  FreeTypeFace ft(bytes, face_index);
  if (!ft.face) return std::nullopt;
  const bool has_glyf = ft.has_table(TTAG_glyf);
  if (!has_glyf && !ft.has_table(TTAG_CFF)) return std::nullopt;
  FaceCoverage result;
  result.is_cff = !has_glyf;
  for (char32_t c : wanted)
    if (ft.glyph_of(c) != 0) result.covered.push_back(c);
  return result;
}

// Two bytes per character, the glyph id high byte first, as Identity-H reads them: id 300 becomes
// 01 2C. Invalid UTF-8 or a character outside glyphs yields nothing, not a partial string.
std::optional<std::vector<std::uint8_t>> PdfFont::encode(std::string_view text) const {
  const auto chars = base::decode_utf8(text);
  if (!chars) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(chars->size() * 2);
  for (char32_t c : *chars) {
    const auto it = glyphs.find(c);
    if (it == glyphs.end()) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(it->second.glyph_id >> 8));
    out.push_back(static_cast<std::uint8_t>(it->second.glyph_id));
  }
  return out;
}

// In ems, so multiply by the font size. A character without a glyph counts as .notdef and
// malformed UTF-8 is repaired first; encode refuses both.
float PdfFont::text_width(std::string_view text) const {
  float width = 0;
  const std::string checked = base::utf8_lossy(text);
  for (std::size_t i = 0; i < checked.size();) {
    const base::Utf8Step step = base::decode_utf8_step(checked, i);
    i += step.length;
    const auto it = glyphs.find(step.code_point);
    width += it == glyphs.end() ? notdef_advance : it->second.advance;
  }
  return width;
}

std::string to_unicode_cmap(const PdfFont& font) {
  std::map<std::uint16_t, char32_t> by_glyph;
  // glyphs runs in ascending character order and emplace keeps the first entry, so a glyph shared
  // by a space and a no-break space is read back as the plain space.
  for (const auto& [c, g] : font.glyphs) by_glyph.emplace(g.glyph_id, c);
  std::string out =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n"
      "<0000> <FFFF>\nendcodespacerange\n";
  auto it = by_glyph.begin();
  while (it != by_glyph.end()) {
    // A bfchar block may hold at most 100 entries: 250 glyphs are written as blocks of 100, 100
    // and 50.
    const std::size_t n = std::min<std::size_t>(100, std::distance(it, by_glyph.end()));
    out += std::to_string(n) + " beginbfchar\n";
    for (std::size_t i = 0; i < n; ++i, ++it) {
      out += '<';
      unit16(out, it->first);
      out += "> <";
      const char32_t c = it->second;
      // The target is UTF-16, so a character beyond 16 bits is written as its two surrogates
      // within one pair of brackets.
      if (c >= 0x10000) {
        unit16(out, 0xD800 + ((c - 0x10000) >> 10));
        unit16(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        unit16(out, c);
      }
      out += ">\n";
    }
    out += "endbfchar\n";
  }
  out += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return out;
}

// Adds objects from the inside out, program, descriptor, CID font, then the Type0 font, because
// each needs the reference of the one before. The returned reference is the one to list in a
// page's resources.
PdfRef PdfFont::embed(PdfObjects& doc) const {
  using O = PdfObject;
  // Length1 is the length of the program before compression, hence program.size() and not the size
  // of the stream.
  PdfObject::Entries file_entries{
      {"Length1", O::integer(static_cast<std::int64_t>(program.size()))}};
  if (is_cff) file_entries.emplace_back("Subtype", O::name("CIDFontType0C"));
  PdfObject file = O::stream(std::move(file_entries), program);
  file.compress();
  const PdfRef file_ref = doc.add(std::move(file));

  const PdfRef descriptor = doc.add(O::dictionary({
      {"Type", O::name("FontDescriptor")},
      {"FontName", O::name(base_name)},
      {"Flags", O::integer(4)},
      {"FontBBox",
       O::array({O::real(bbox[0]), O::real(bbox[1]), O::real(bbox[2]), O::real(bbox[3])})},
      {"ItalicAngle", O::integer(0)},
      {"Ascent", O::real(ascent)},
      {"Descent", O::real(descent)},
      {"CapHeight", O::real(cap_height)},
      {"StemV", O::integer(80)},
      {is_cff ? "FontFile3" : "FontFile2", O::reference(file_ref)},
  }));

  // Keyed by glyph id, so characters sharing a glyph yield one entry, in ascending order as the
  // runs below need.
  std::map<std::uint16_t, std::int64_t> widths{{0, rounded_width(notdef_advance)}};
  for (const auto& [c, g] : glyphs) widths[g.glyph_id] = rounded_width(g.advance);
  std::vector<PdfObject> w;
  for (auto it = widths.begin(); it != widths.end();) {
    const std::uint16_t first = it->first;
    std::vector<PdfObject> run;
    std::uint32_t next = first;
    // Gathers consecutive ids into one array after the first id: widths for 0, 1, 2 and 5 become 0
    // [w0 w1 w2] 5 [w5].
    while (it != widths.end() && it->first == next) {
      run.push_back(O::integer(it->second));
      ++it, ++next;
    }
    w.push_back(O::integer(first));
    w.push_back(O::array(std::move(run)));
  }
  PdfObject::Entries cid{
      {"Type", O::name("Font")},
      {"Subtype", O::name(is_cff ? "CIDFontType0" : "CIDFontType2")},
      {"BaseFont", O::name(base_name)},
      {"CIDSystemInfo", O::dictionary({{"Registry", O::literal_string("Adobe")},
                                       {"Ordering", O::literal_string("Identity")},
                                       {"Supplement", O::integer(0)}})},
      {"FontDescriptor", O::reference(descriptor)},
      {"DW", O::integer(1000)},
      {"W", O::array(std::move(w))},
  };
  // Only TrueType CID fonts take this entry; with Identity a code selects the glyph of the same
  // number.
  if (!is_cff) cid.emplace_back("CIDToGIDMap", O::name("Identity"));
  const PdfRef cid_font = doc.add(O::dictionary(std::move(cid)));

  const std::string cmap = to_unicode_cmap(*this);
  const PdfRef to_unicode =
      doc.add(O::stream({}, std::vector<std::uint8_t>(cmap.begin(), cmap.end())));
  return doc.add(O::dictionary({
      {"Type", O::name("Font")},
      {"Subtype", O::name("Type0")},
      {"BaseFont", O::name(base_name)},
      {"Encoding", O::name("Identity-H")},
      {"DescendantFonts", O::array({O::reference(cid_font)})},
      {"ToUnicode", O::reference(to_unicode)},
  }));
}

// Removes what has no visible shape: control characters, DEL to U+009F and default ignorables.
// Nothing is put in their place, so a tab between two letters leaves them adjacent.
std::string visible_text(std::string_view text) {
  const std::string checked = base::utf8_lossy(text);
  std::string out;
  out.reserve(checked.size());
  for (std::size_t i = 0; i < checked.size();) {
    const base::Utf8Step step = base::decode_utf8_step(checked, i);
    const char32_t c = step.code_point;
    if (c >= 0x20 && !(c >= 0x7F && c <= 0x9F) && !base::is_default_ignorable(c))
      out.append(checked, i, step.length);
    i += step.length;
  }
  return out;
}

// Printable ASCII is included whatever the texts hold. The rest goes through visible_text, so that
// the font is not searched for characters that are never drawn.
std::vector<char32_t> required_characters(std::string_view title,
                                          std::span<const std::string> labels) {
  std::vector<char32_t> out;
  for (char32_t c = 0x20; c <= 0x7E; ++c) out.push_back(c);
  const auto add = [&](std::string_view text) {
    const std::string shown = visible_text(text);
    for (std::size_t i = 0; i < shown.size();) {
      const base::Utf8Step step = base::decode_utf8_step(shown, i);
      i += step.length;
      out.push_back(step.code_point);
    }
  };
  add(title);
  for (const std::string& label : labels) add(label);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Makes a string that encode accepts with this font: each visible character is either in glyphs or
// replaced by one that is. If the font has neither replacement, the missing characters are
// dropped.
std::string shown_text(const PdfFont& font, std::string_view text) {
  const std::string visible = visible_text(text);
  std::string replacement;
  for (char32_t r : {kShownReplacement, kShownReplacementFallback}) {
    if (font.glyphs.contains(r)) {
      base::append_utf8(replacement, r);
      break;
    }
  }
  std::string out;
  out.reserve(visible.size());
  for (std::size_t i = 0; i < visible.size();) {
    const base::Utf8Step step = base::decode_utf8_step(visible, i);
    if (font.glyphs.contains(step.code_point))
      out.append(visible, i, step.length);
    else
      out += replacement;
    i += step.length;
  }
  return out;
}

std::optional<PdfFont> load_text_font(std::string_view title, std::span<const std::string> labels) {
  const std::span<const std::uint8_t> bytes = embedded_font_data();
  std::vector<char32_t> wanted = required_characters(title, labels);
  wanted.push_back(kShownReplacement);
  const auto coverage = PdfFont::coverage(bytes, 0, wanted);
  if (!coverage) return std::nullopt;
  // A score never fails for a character the font lacks: shown_text draws the
  // replacement in its place, so the font must hold one of the two.
  std::vector<char32_t> required = coverage->covered;
  // coverage keeps the order of wanted, where the replacement was added at the end, so the list
  // has to be sorted before the binary searches.
  std::sort(required.begin(), required.end());
  if (!std::binary_search(required.begin(), required.end(), kShownReplacement) &&
      !std::binary_search(required.begin(), required.end(), kShownReplacementFallback))
    return std::nullopt;
  // Every character passed here was found by coverage in the same face, so load does not fail for
  // a missing one.
  return PdfFont::load(bytes, 0, required);
}

}  // namespace score_pdf
