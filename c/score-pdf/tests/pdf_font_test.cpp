/*
 * Loads subsets of the test fonts and checks them from three sides: the glyph map, the PDF objects
 * written for the font, and the embedded program as FreeType reads it. The embedded helper runs a
 * font through PdfDocument::finish without pages and splits the file into objects, while Face
 * opens a program or a source font so that outlines can be compared point for point. One rule
 * links the checks: a character's glyph id is also its CID and its two-byte code in text, so
 * widths, maps and encoded strings have to agree on it.
 */
#include "score_pdf/pdf_font.h"

#include <ft2build.h>
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include FT_FREETYPE_H
#include FT_CID_H
#include FT_OUTLINE_H

#include "pdf_test_support.h"
#include "score_pdf/pdf_document.h"
#include "score_pdf/text_font_source.h"
#include "testing/setup_tools.h"

namespace score_pdf {
namespace {
using testing::cjk_font;
using testing::objects_of;
using testing::test_font;
using testing::text_of;

// The base set is the 95 printable ASCII characters, which required_characters returns even for
// empty text. The extra ones are appended as given, unsorted, so a test can hand PdfFont::load
// characters out of order.
std::vector<char32_t> ascii_and(std::initializer_list<char32_t> more) {
  std::vector<char32_t> out = required_characters("", {});
  out.insert(out.end(), more);
  return out;
}

// Gives 95 + count characters, consecutive from U+4E00, so that a test can choose the exact size
// of the set.
std::vector<char32_t> ascii_and_cjk(int count) {
  std::vector<char32_t> out = required_characters("", {});
  for (int i = 0; i < count; ++i) out.push_back(0x4E00 + i);
  return out;
}

// The embedded objects of a font, as text, by number (2 font file … 6 Type0).
std::vector<std::string> embedded(const PdfFont& font) {
  // The vector counts from 0 and PDF objects from 1, so objects[1] in the tests is "2 0 obj", the
  // font file, and objects[3] is the CIDFont numbered 4.
  auto pdf = PdfDocument::finish("T", font, {});
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so need a
  // void function. After a failure objects_of gets an empty text and returns no objects, and the
  // callers' size check stops them before they index.
  EXPECT_TRUE(pdf.has_value());
  std::vector<std::string> out;
  for (const auto& o : objects_of(pdf ? text_of(*pdf) : "")) out.push_back(o.text);
  return out;
}

// Owns a FreeType library and one face opened from memory. FT_New_Memory_Face does not copy the
// bytes, so the vector must outlive the Face; this is why the tests keep font data in a named
// local or use the static cjk_font() instead of passing a temporary.
struct Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  Face(const std::vector<std::uint8_t>& bytes) {
    FT_Init_FreeType(&library);
    // FreeType returns zero for success. A failed open leaves face null, which the tests assert on
    // before they use it.
    if (FT_New_Memory_Face(library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &face))
      face = nullptr;
  }
  ~Face() {
    if (face) FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  // The outline points of a glyph in font units.
  std::vector<std::pair<long, long>> points(FT_UInt glyph) const {
    std::vector<std::pair<long, long>> out;
    // Without scaling and hinting the coordinates are the integers stored in the font, so subset
    // and source can be compared exactly. A glyph that does not load gives an empty list, as does
    // a blank one such as the space.
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return out;
    const FT_Outline& o = face->glyph->outline;
    for (int i = 0; i < o.n_points; ++i) out.emplace_back(o.points[i].x, o.points[i].y);
    return out;
  }
};

TEST(PdfFontCjk, NotoSubsetIsCidKeyedInFirstUseOrder) {
  ASSERT_FALSE(cjk_font().empty()) << "no NotoSansCJKsc-Regular.otf: run scripts/setup";
  const std::string title = "\u6D4B\u8BD5\u66F2\u8C31";  // 测试曲谱
  const std::vector<std::string> labels = {"Cmaj7", "F\u266F", "B\u266D"};
  const auto font = PdfFont::load(cjk_font(), 0, required_characters(title, labels));
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->is_cff);
  // New ids follow the smallest character that uses each glyph, from 1.
  EXPECT_EQ(font->glyphs.at(U' ').glyph_id, 1);
  EXPECT_EQ(font->glyphs.at(U'!').glyph_id, 2);
  // U+0041 lies 33 places after the space, which has id 1, hence 34.
  EXPECT_EQ(font->glyphs.at(U'A').glyph_id, 34);

  const auto objects = embedded(*font);
  ASSERT_EQ(objects.size(), 10u);
  // CIDFontType0C is the PDF name for a bare CFF program with CID-keyed glyphs, and such a program
  // belongs under FontFile3 in the descriptor.
  EXPECT_NE(objects[1].find("/Subtype/CIDFontType0C"), std::string::npos);
  EXPECT_NE(objects[2].find("/FontFile3 2 0 R"), std::string::npos);
  EXPECT_NE(objects[3].find("<</Type/Font/Subtype/CIDFontType0/BaseFont/" + font->base_name +
                            "/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>"
                            "/FontDescriptor 3 0 R/DW 1000/W[0["),
            std::string::npos)
      << objects[3];
  // CIDToGIDMap applies only to TrueType-based CIDFonts. A CFF program carries its own mapping
  // from CID to glyph, which the last loop of this test reads back.
  EXPECT_EQ(objects[3].find("CIDToGIDMap"), std::string::npos);
  EXPECT_TRUE(font->base_name.ends_with("+NotoSansCJKsc-Regular"));

  // The program's glyphs are the source glyphs of the characters, and each CID is its
  // glyph id.
  Face program(font->program), source(cjk_font());
  ASSERT_TRUE(program.face && source.face);
  for (const auto& [c, glyph] : font->glyphs)
    EXPECT_EQ(program.points(glyph.glyph_id), source.points(FT_Get_Char_Index(source.face, c)))
        << std::hex << static_cast<std::uint32_t>(c);
  // Starts with 0 for .notdef, which no character maps to. Using a set counts a glyph shared by
  // several characters once, so its size is the number of glyphs the program should hold.
  std::set<std::uint16_t> ids{0};
  for (const auto& [c, glyph] : font->glyphs) ids.insert(glyph.glyph_id);
  EXPECT_EQ(program.face->num_glyphs, static_cast<FT_Long>(ids.size()));
  for (FT_UInt gid = 0; gid < static_cast<FT_UInt>(program.face->num_glyphs); ++gid) {
    FT_UInt cid = 0xFFFF;
    // The call fails for a font that is not CID-keyed, so its success is part of the check. The
    // 0xFFFF above cannot pass for a valid result in a subset this small.
    ASSERT_EQ(FT_Get_CID_From_Glyph_Index(program.face, gid, &cid), 0);
    EXPECT_EQ(cid, gid);
  }
}

TEST(PdfFontCjk, LoadTextFontUsesTheProcessWideSource) {
  ASSERT_FALSE(cjk_font().empty());
  const std::vector<std::string> labels = {"Am", "G7"};
  const auto font = load_text_font("\u4E2D\u6587", labels);
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->glyphs.contains(U'\u4E2D'));
  // 95 ASCII characters plus the two ideographs of the title; the letters and digits of the labels
  // are already among the 95.
  EXPECT_EQ(font->glyphs.size(), 97u);
  // A character the font lacks no longer fails the whole font: it is drawn as the
  // replacement, and what shows as nothing is left out.
  const auto lacking = load_text_font("\U0010FFFD", labels);
  ASSERT_TRUE(lacking);
  EXPECT_FALSE(lacking->glyphs.contains(U'\U0010FFFD'));
  // encode refuses a character that has no glyph, so text has to pass through shown_text first,
  // with the same font that will encode it.
  EXPECT_TRUE(lacking->encode(shown_text(*lacking, "\U0010FFFD")));
}

// Bidi marks, a byte-order mark, joiners and variation selectors show as nothing, so
// they are never required nor drawn; a character the font lacks (an emoji) is drawn
// as the font's replacement.
TEST(PdfFontCjk, ShownTextDropsWhatShowsAsNothingAndReplacesWhatTheFontLacks) {
  ASSERT_FALSE(cjk_font().empty());
  struct Case {
    const char* name;
    std::string text, shown;  // "@" stands for the replacement
  };
  const Case cases[] = {
      {"byte-order mark", "\uFEFFAm", "Am"},
      {"right-to-left override", "C\u202E7", "C7"},
      {"right-to-left mark", "Dm\u200F", "Dm"},
      {"Arabic letter mark", "\u061CG", "G"},
      {"zero-width joiner", "A\u200Db", "Ab"},
      {"emoji", "Song \U0001F3B9", "Song @"},
      {"emoji with a variation selector", "\U0001F3B5\uFE0F", "@"},
      {"controls", "F\x01m\u0085", "Fm"},
      {"ill-formed", "E\xFF", "E@"},
      {"CJK", "\u4E2D\u6587", "\u4E2D\u6587"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> labels{c.text};
    const auto font = load_text_font(c.text, labels);
    ASSERT_TRUE(font) << c.name;
    // Which replacement appears depends on the loaded font, so the expectation is built from its
    // glyph map.
    const std::string r = font->glyphs.contains(kShownReplacement) ? "\uFFFD" : "?";
    std::string want;
    // Going byte by byte is sound in UTF-8, because the byte for "@" never occurs inside a
    // multi-byte character: "Song @" becomes "Song " plus the replacement, and the CJK case is
    // copied unchanged.
    for (char ch : c.shown) want += ch == '@' ? r : std::string(1, ch);
    const std::string shown = shown_text(*font, c.text);
    EXPECT_EQ(shown, want) << c.name;
    EXPECT_TRUE(font->encode(shown)) << c.name;
  }
  // visible_text takes no font: it drops what shows as nothing and replaces nothing. The two
  // isolate marks after the x go as well.
  EXPECT_EQ(visible_text("\uFEFF\u202Ex\u2066\u2069"), "x");
}

// U+FFFD where the font has it, else "?", else nothing.
TEST(PdfFontTrueType, TheReplacementIsTheFontsOwn) {
  // Builds a font from map keys alone, with default glyphs and no program, since the choice of
  // replacement depends on which characters the map contains.
  const auto font_with = [](std::initializer_list<char32_t> chars) {
    PdfFont font;
    for (char32_t c : chars) font.glyphs[c] = {};
    return font;
  };
  EXPECT_EQ(shown_text(font_with({U'A', U'?', kShownReplacement}), "A\U0001F3B9"), "A\uFFFD");
  EXPECT_EQ(shown_text(font_with({U'A', U'?'}), "A\U0001F3B9"), "A?");
  EXPECT_EQ(shown_text(font_with({U'A'}), "A\U0001F3B9"), "A");
}

TEST(PdfFontCjk, SystemCollectionFaceZeroServesAsFallback) {
  const auto collection = system_text_font();
  // Has to come before the tag check, which reads the first four bytes.
  if (collection.empty()) SUITE_MISSING_SETUP_TOOL("the system CJK collection (fonts-noto-cjk)");
  // "ttcf" is the tag that opens a font collection, so the 0 passed to load picks one face out of
  // several. The subset must come out as a single CID-keyed program.
  ASSERT_EQ(std::string(collection.begin(), collection.begin() + 4), "ttcf");
  const auto font = PdfFont::load(collection, 0, required_characters("\u4E2D\u6587", {}));
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->is_cff);
  Face program(font->program);
  ASSERT_TRUE(program.face);
  for (FT_UInt gid = 0; gid < static_cast<FT_UInt>(program.face->num_glyphs); ++gid) {
    FT_UInt cid = 0xFFFF;
    ASSERT_EQ(FT_Get_CID_From_Glyph_Index(program.face, gid, &cid), 0);
    EXPECT_EQ(cid, gid);
  }
}

TEST(PdfFontTrueType, SubsetEmbedsAsCidTrueTypeWithIdentityMap) {
  const auto font = PdfFont::load(test_font("quadratic.ttf"), 0, ascii_and({0x4E00}));
  ASSERT_TRUE(font);
  EXPECT_FALSE(font->is_cff);
  // The name is a six-letter subset tag, a plus sign and the font's own name, so substr(6) starts
  // at the plus.
  EXPECT_EQ(font->base_name.substr(6), "+QuadTest-Regular");
  for (char c : font->base_name.substr(0, 6)) EXPECT_TRUE(c >= 'A' && c <= 'Z');
  const auto objects = embedded(*font);
  ASSERT_EQ(objects.size(), 10u);
  // A TrueType program goes under FontFile2, whose stream has no Subtype. Length1 is the size of
  // the program before any stream filter, hence the comparison with program.size().
  EXPECT_EQ(objects[1].find("Subtype"), std::string::npos);
  EXPECT_TRUE(objects[1].starts_with("2 0 obj\n<</Length1 " + std::to_string(font->program.size()) +
                                     "/Length "));
  EXPECT_NE(objects[2].find("/FontName/" + font->base_name + "/Flags 4/FontBBox[0 0 450 700]"),
            std::string::npos)
      << objects[2];
  EXPECT_NE(objects[2].find("/ItalicAngle 0/Ascent 880/Descent -120/CapHeight 700/StemV 80"
                            "/FontFile2 2 0 R>>"),
            std::string::npos)
      << objects[2];
  EXPECT_NE(objects[3].find("/Subtype/CIDFontType2/"), std::string::npos);
  // The identity map holds because the subset is renumbered so that glyph ids and CIDs coincide.
  EXPECT_TRUE(objects[3].ends_with("/CIDToGIDMap/Identity>>\nendobj\n")) << objects[3];
  EXPECT_EQ(objects[5],
            "6 0 obj\n<</Type/Font/Subtype/Type0/BaseFont/" + font->base_name +
                "/Encoding/Identity-H/DescendantFonts[4 0 R]/ToUnicode 5 0 R>>\nendobj\n");

  // Widths: .notdef 500, then every glyph of the map, in one run from 0.
  std::string widths = "/W[0[500";
  // Sorting by id gives the order of the W array and merges characters that share a glyph.
  // Advances are fractions of the em and PDF widths are thousandths, so 0.5 becomes 500.
  std::map<std::uint16_t, int> by_id;
  for (const auto& [c, g] : font->glyphs)
    by_id[g.glyph_id] = static_cast<int>(std::lround(g.advance * 1000));
  std::uint16_t expect = 1;
  for (const auto& [id, w] : by_id) {
    // A single run starting at CID 0 has no room for gaps: one missing id would shift the widths
    // of all later glyphs.
    ASSERT_EQ(id, expect++);
    widths += " " + std::to_string(w);
  }
  // The two brackets close the run and the array, so no width may follow the last glyph.
  EXPECT_NE(objects[3].find(widths + "]]"), std::string::npos) << objects[3];

  // The subset program draws the source glyphs.
  const auto source_bytes = test_font("quadratic.ttf");
  Face program(font->program), source(source_bytes);
  ASSERT_TRUE(program.face && source.face);
  for (const auto& [c, glyph] : font->glyphs)
    EXPECT_EQ(program.points(glyph.glyph_id), source.points(FT_Get_Char_Index(source.face, c)));
}

TEST(PdfFontTrueType, CffTestFaceEmbedsAsFontFile3) {
  const auto font = PdfFont::load(test_font("outlines.otf"), 0, ascii_and({0x4E01, 0x4E00}));
  ASSERT_TRUE(font);
  EXPECT_TRUE(font->is_cff);
  EXPECT_EQ(font->base_name.substr(6), "+OutlineTest-Regular");
  const auto source_bytes = test_font("outlines.otf");
  Face program(font->program), source(source_bytes);
  ASSERT_TRUE(program.face && source.face);
  for (const auto& [c, glyph] : font->glyphs)
    EXPECT_EQ(program.points(glyph.glyph_id), source.points(FT_Get_Char_Index(source.face, c)));
  EXPECT_EQ(font->glyphs.at(U' ').glyph_id, 1);
  // The ideographs were passed in descending order, yet ids follow the character code: ASCII takes
  // 1 to 95, then U+4E00 gets 96 and U+4E01 gets 97.
  EXPECT_EQ(font->glyphs.at(0x4E00).glyph_id, 96);
  EXPECT_EQ(font->glyphs.at(0x4E01).glyph_id, 97);
}

TEST(PdfFontTrueType, NamesTagsAndFailures) {
  const auto quad = test_font("quadratic.ttf");
  const auto a = PdfFont::load(quad, 0, ascii_and({0x4E00}));
  const auto again = PdfFont::load(quad, 0, ascii_and({0x4E00}));
  const auto more = PdfFont::load(quad, 0, ascii_and({0x4E00, 0x4E01}));
  ASSERT_TRUE(a && again && more);
  // The same font and characters give the same tag, so output is repeatable, while one more
  // character changes the tag and leaves the rest of the name alone.
  EXPECT_EQ(a->base_name, again->base_name);
  EXPECT_NE(a->base_name.substr(0, 6), more->base_name.substr(0, 6));
  EXPECT_EQ(a->base_name.substr(6), more->base_name.substr(6));

  const auto nameless = PdfFont::load(test_font("nameless.ttf"), 0, ascii_and({}));
  ASSERT_TRUE(nameless);
  EXPECT_EQ(nameless->base_name.substr(6), "+EmbeddedCJK");

  // load is strict: one character without a glyph fails the whole font, where load_text_font would
  // go on with a replacement.
  EXPECT_FALSE(PdfFont::load(quad, 0, ascii_and({0x4E20})));  // a character it lacks
  EXPECT_FALSE(PdfFont::load({}, 0, ascii_and({})));
  const std::vector<std::uint8_t> junk(100, 7);
  EXPECT_FALSE(PdfFont::load(junk, 0, ascii_and({})));
  EXPECT_FALSE(PdfFont::load(quad, 3, ascii_and({})));  // no such face
  EXPECT_FALSE(PdfFont::load(quad, 0, {0x4E20}));       // nothing recorded
}

TEST(PdfFontTrueType, EncodingAndWidths) {
  const auto font = PdfFont::load(test_font("quadratic.ttf"), 0, ascii_and({0xA0}));
  ASSERT_TRUE(font);
  // Two characters sharing one glyph get one id; ToUnicode names the lower one.
  EXPECT_EQ(font->glyphs.at(0xA0).glyph_id, font->glyphs.at(U' ').glyph_id);
  const std::string cmap = to_unicode_cmap(*font);
  EXPECT_NE(cmap.find("<0001> <0020>\n"), std::string::npos);
  EXPECT_EQ(cmap.find("<00A0>"), std::string::npos);

  const auto codes = font->encode("A \u00A0");
  ASSERT_TRUE(codes);
  const std::uint16_t a = font->glyphs.at(U'A').glyph_id;
  // Codes are two bytes each, high byte first. The space and the no-break space share glyph 1, so
  // both come out as 0, 1.
  EXPECT_EQ(*codes, (std::vector<std::uint8_t>{std::uint8_t(a >> 8), std::uint8_t(a), 0, 1, 0, 1}));
  // Empty text is a success with no bytes, distinct from the empty optional that the next two
  // cases return.
  EXPECT_EQ(font->encode(""), std::vector<std::uint8_t>{});
  EXPECT_FALSE(font->encode("A\x01"));
  EXPECT_FALSE(font->encode("A\u4E00"));
  // Unlike encode, text_width accepts a character without a glyph and counts it as half an em, the
  // width .notdef has in the W array.
  EXPECT_FLOAT_EQ(font->text_width("A\u4E00"), font->glyphs.at(U'A').advance + 0.5f);
  EXPECT_FLOAT_EQ(font->text_width(""), 0);
}

TEST(PdfFontTrueType, RequiredCharactersSkipControls) {
  const std::vector<std::string> labels = {"C\x01", "\u0085D\u00E9\u200F"};
  const auto set = required_characters("\x7F\u4E00\t\uFEFF", labels);
  // 95 ASCII characters plus one from a label and one from the title; C and D are in ASCII
  // already, and the controls and marks add nothing.
  EXPECT_EQ(set.size(), 97u);
  EXPECT_EQ(set.front(), U' ');
  EXPECT_EQ(set[95], U'\u00E9');
  EXPECT_EQ(set[96], U'\u4E00');
}

TEST(PdfFontTrueType, ToUnicodeBlocksOfAHundred) {
  const std::string prefix =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n1 begincodespacerange\n"
      "<0000> <FFFF>\nendcodespacerange\n";
  const std::string suffix = "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  ASSERT_EQ(prefix.size(), 238u);
  ASSERT_EQ(suffix.size(), 62u);
  const auto quad = test_font("quadratic.ttf");
  const struct {
    int cjk;
    std::vector<std::string> blocks;
  } cases[] = {{5, {"100 beginbfchar\n"}}, {6, {"100 beginbfchar\n", "1 beginbfchar\n"}}};
  // A CMap allows at most 100 entries in one bfchar block. 95 + 5 characters fill one block
  // exactly, and 95 + 6 spill a single entry into a second.
  for (const auto& c : cases) {
    const auto font = PdfFont::load(quad, 0, ascii_and_cjk(c.cjk));
    ASSERT_TRUE(font);
    const std::string cmap = to_unicode_cmap(*font);
    EXPECT_TRUE(cmap.starts_with(prefix));
    EXPECT_TRUE(cmap.ends_with("endbfchar\n" + suffix));
    std::size_t at = 0, found = 0;
    while ((at = cmap.find("beginbfchar\n", at)) != std::string::npos) ++found, ++at;
    EXPECT_EQ(found, c.blocks.size()) << c.cjk;
    // The leading newline ties the count to the start of a line, so "1 beginbfchar" cannot match
    // the end of a longer number.
    for (const std::string& b : c.blocks) EXPECT_NE(cmap.find("\n" + b), std::string::npos);
  }
  const auto font = PdfFont::load(quad, 0, ascii_and({0x1D11E}));
  EXPECT_FALSE(font);  // not in the font: nothing to spell, but the surrogate form is
  PdfFont astral;
  astral.glyphs[0x1D11E] = PdfGlyph{1, 7};
  // ToUnicode values are UTF-16BE. 0x1D11E less 0x10000 is 0xD11E; its upper bits, 0x34, give D834
  // and its lower ten, 0x11E, give DD1E.
  EXPECT_NE(to_unicode_cmap(astral).find("1 beginbfchar\n<0007> <D834DD1E>\nendbfchar\n"),
            std::string::npos);
}

}  // namespace
}  // namespace score_pdf
