/*
 * Checks the PDF writer by comparing its output with exact text, from single numbers and values up
 * to whole files. Small helpers turn values, page operations and finished documents into strings,
 * and objects_of splits a file into numbered objects with their offsets. Most expectations are
 * byte for byte, so a change in spacing, entry order or object numbering shows up here even where
 * the PDF would still be valid. Page tests give y measured from the top and expect it measured
 * from the bottom.
 */
#include "score_pdf/pdf_document.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <regex>

#include "pdf_test_support.h"

namespace score_pdf {
namespace {
using testing::objects_of;
using testing::test_font;
using testing::text_of;

std::string written(const PdfObject& o) {
  std::string out;
  write_object(out, o);
  return out;
}

std::string content_text(const std::vector<PdfOperation>& ops) {
  return text_of(encode_content(ops));
}

PdfFont quadratic_font() {
  auto font = PdfFont::load(test_font("quadratic.ttf"), 0, required_characters("", {}));
  // A fatal ASSERT needs a function returning void, so failure is recorded here and an empty font
  // returned.
  EXPECT_TRUE(font.has_value());
  return font ? std::move(*font) : PdfFont{};
}

// Returns an empty string after a failure, which is already recorded with its message; a test that
// goes on to take the text apart checks for that first.
std::string finished(std::string_view title, std::vector<std::vector<PdfOperation>> pages) {
  auto pdf = PdfDocument::finish(title, quadratic_font(), std::move(pages));
  EXPECT_TRUE(pdf.has_value()) << (pdf ? "" : pdf.error());
  return pdf ? text_of(*pdf) : std::string();
}

std::uint32_t be32(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  // Without the cast, a byte above 127 could be sign-extended and overwrite the higher bytes
  // already gathered in v.
  for (int i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

TEST(PdfReals, ShortestRoundTripDigitsWithoutExponent) {
  // The differences from kPageHeight matter as much as the constants: float subtraction must land
  // on a value whose shortest digits are still 803.89, without a tail of rounding digits.
  const std::pair<float, const char*> cases[] = {
      {1.0f, "1"},
      {841.89f, "841.89"},
      {0.56f, "0.56"},
      {-2.5f, "-2.5"},
      {0.0f, "0"},
      {-0.0f, "0"},
      {1e-7f, "0.0000001"},
      {1e20f, "100000000000000000000"},
      {547.28f, "547.28"},
      {803.89f, "803.89"},
      {kPageHeight - 38.0f, "803.89"},
      {kPageHeight - 0.0f, "841.89"},
      {kPageHeight - kPageHeight, "0"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(format_real(value), text) << value;
}

TEST(PdfObjects, SyntaxOfValues) {
  using O = PdfObject;
  // The array cases show where spaces are needed: before a number or reference that follows
  // another value, but not after a bracket or before a name. In the literal string, the pair
  // around b stays bare, while the ) after c and the last ( have no partner and are escaped.
  const std::pair<PdfObject, const char*> cases[] = {
      {O::array({O::integer(0), O::array({O::integer(1000), O::integer(587)})}), "[0[1000 587]]"},
      {O::array({O::reference({9, 0}), O::reference({11, 0})}), "[9 0 R 11 0 R]"},
      {O::array({O::name("F1"), O::real(9), O::name("A")}), "[/F1 9/A]"},
      {O::dictionary(
           {{"Type", O::name("Page")}, {"Parent", O::reference({1, 0})}, {"Kids", O::array()}}),
       "<</Type/Page/Parent 1 0 R/Kids[]>>"},
      {O::hex_string({0x00, 0x24, 0xAB}), "<0024AB>"},
      {O::hex_string({}), "<>"},
      {O::literal_string("a(b)c)\\\r("), "(a(b)c\\)\\\\\\r\\()"},
      {O::name("A B#"), "/A#20B#23"},
      {O::stream({}, {}), "<</Length 0>>stream\n\nendstream"},
  };
  for (const auto& [object, text] : cases) EXPECT_EQ(written(object), text);
}

TEST(PdfObjects, ClassicCrossReferenceTable) {
  PdfObjects doc;
  const PdfRef catalog = doc.add(PdfObject::dictionary({{"Type", PdfObject::name("Catalog")}}));
  doc.add(PdfObject::integer(7));
  doc.set_trailer("Root", PdfObject::reference(catalog));
  auto body = doc.write_objects("1.5");
  ASSERT_TRUE(body);
  const std::vector<std::uint64_t> offsets = body->offsets;
  // The table begins right where the body ends, so the body's size is also the number expected
  // after startxref.
  const std::size_t xref = body->bytes.size();
  const auto bytes = append_xref_table(*body, doc.trailer());
  ASSERT_TRUE(bytes);
  const std::string text(bytes->begin(), bytes->end());
  const auto entry = [](std::uint64_t offset) {
    // Twenty characters for the entry and one for the terminating zero.
    char line[21];
    std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
    return std::string(line);
  };
  EXPECT_EQ(text.substr(xref), "xref\n0 3\n0000000000 65535 f \n" + entry(offsets[0]) +
                                   entry(offsets[1]) +
                                   "trailer\n<</Size 3/Root 1 0 R>>\nstartxref\n" +
                                   std::to_string(xref) + "\n%%EOF\n");
  // An offset must lead to the object's number, not to its value.
  EXPECT_EQ(text.substr(offsets[1], 7), "2 0 obj");
}

TEST(PdfObjects, StreamsDeflateOnlyWhenThatSavesMoreThan19Bytes) {
  std::vector<std::uint8_t> repeated(400, 'a'), random;
  std::uint32_t state = 1;
  // A fixed multiplication sequence, so the noise is the same on every run. The state starts odd
  // and is multiplied by an odd number, so it never sticks at zero.
  for (int i = 0; i < 64; ++i)
    random.push_back(static_cast<std::uint8_t>((state *= 1664525u) >> 24));
  PdfObject packed = PdfObject::stream({}, repeated);
  packed.compress();
  ASSERT_NE(packed.get("Filter"), nullptr);
  EXPECT_EQ(packed.get("Filter")->text(), "FlateDecode");
  EXPECT_EQ(packed.get("Length")->as_integer(), static_cast<std::int64_t>(packed.content().size()));
  std::vector<std::uint8_t> back(400);
  uLongf size = back.size();
  // Unpacked with zlib, a different library from the one that packed it, which shows that the
  // bytes are in the zlib format FlateDecode expects.
  ASSERT_EQ(uncompress(back.data(), &size, packed.content().data(), packed.content().size()), Z_OK);
  EXPECT_EQ(back, repeated);

  // Just over the break-even: 19 bytes saved is not enough.
  for (std::size_t n = 1; n < 60; ++n) {
    std::vector<std::uint8_t> raw(n, 'b');
    // Holds the room available before compress2 and the packed size after it.
    uLongf bound = compressBound(n);
    std::vector<std::uint8_t> z(bound);
    ASSERT_EQ(compress2(z.data(), &bound, raw.data(), n, 9), Z_OK);
    PdfObject s = PdfObject::stream({}, raw);
    s.compress();
    // zlib's size stands in for libdeflate's on these short runs. If a run packs to 12 bytes, for
    // example, 31 raw bytes stay plain (12 + 19 is not below 31) and 32 are packed.
    EXPECT_EQ(s.get("Filter") != nullptr, bound + 19 < n) << n;
  }
  PdfObject noise = PdfObject::stream({}, random);
  noise.compress();
  // Noise doesn't shrink, so the stream must come back with its content untouched and no Filter.
  EXPECT_EQ(noise.get("Filter"), nullptr);
  EXPECT_EQ(noise.content(), random);
}

TEST(PdfPage, StrokesFlipYAndKeepTheirOrder) {
  PdfPage page;
  page.stroke_line(38, 38, 547.28f, 38, 0.56f);
  page.stroke_curve(0, 0, 10, 841.89f, 20, 20.5f, 30, 30, 1);
  // Each y is taken from the page height of 841.89: 38 becomes 803.89, 20.5 becomes 821.39 and
  // 841.89 itself becomes 0. Both control points of the curve are flipped as well as its ends.
  EXPECT_EQ(content_text(page.operations),
            "0.56 w\n38 803.89 m\n547.28 803.89 l\nS\n"
            "1 w\n0 841.89 m\n10 0 20 821.39 30 811.89 c\nS");
}

TEST(PdfPage, TextRunsAreCompleteTextObjectsOrNothing) {
  const PdfFont font = quadratic_font();
  PdfPage page{{}, &font, nullptr};
  // The expected hex is built from the font's own encoding, so the test doesn't depend on which
  // codes the glyphs receive.
  const auto codes = *font.encode("AH");
  page.text("AH", 38, 819.89f, 9);
  std::string hex;
  for (std::uint8_t b : codes) {
    char two[3];
    std::snprintf(two, sizeof two, "%02X", b);
    hex += two;
  }
  EXPECT_EQ(content_text(page.operations), "BT\n/F1 9 Tf\n1 0 0 1 38 " +
                                               format_real(kPageHeight - 819.89f) + " Tm\n<" + hex +
                                               "> Tj\nET");
  page.operations.clear();
  page.text("", 10, 10, 12);
  // Empty text still makes a whole text object: BT, Tf, Tm, Tj and ET, with Tj at index 3.
  EXPECT_EQ(page.operations.size(), 5u);
  EXPECT_EQ(content_text({page.operations[3]}), "<> Tj");
  page.operations.clear();
  // Each of these strings must be refused as a whole, even when its first character could be
  // shown. One operation left behind would be caught by the check at the end, as the page isn't
  // cleared in between.
  page.text("A\u4E20", 10, 10, 12);  // not in the font
  page.text("A\x01", 10, 10, 12);    // a control character
  page.text("\xff", 10, 10, 12);     // not UTF-8
  PdfPage fontless;
  fontless.text("A", 10, 10, 12);
  EXPECT_TRUE(page.operations.empty());
  EXPECT_TRUE(fontless.operations.empty());
}

TEST(PdfPage, GlyphFillsConvertQuadraticsAndCentre) {
  auto music = MusicFont::open(test_font("quadratic.ttf"));
  ASSERT_TRUE(music);
  PdfPage page{{}, nullptr, &*music};
  // One em = four staff spaces: 250 points per staff space is one point per unit.
  page.fill_glyph(0xE050, 0, kPageHeight, 250, false);
  ASSERT_GE(page.operations.size(), 4u);
  // PDF has only cubic curves. A quadratic from (0, 0) to (60, 0) with control point (30, 60) gets
  // control points two thirds of the way from each end: (20, 40) and (40, 40).
  EXPECT_EQ(content_text({page.operations[0], page.operations[1]}), "0 0 m\n20 40 40 40 60 0 c");
  EXPECT_EQ(page.operations.back().op, "f");
  // The outline is closed before it is filled.
  EXPECT_EQ(page.operations[page.operations.size() - 2].op, "h");

  page.operations.clear();
  page.fill_glyph(0xE050, 100, 0, 6, true);  // advance 1.18 em at 24 points per em
  ASSERT_FALSE(page.operations.empty());
  // Centring moves the glyph left by half its advance: 1.18 × 24 is 28.32, and half of that is
  // 14.16. The outline starts at the glyph's origin, so its first point shows the shift directly.
  EXPECT_NEAR(page.operations[0].operands[0].as_real(), 100 - 14.16, 1e-4);
  EXPECT_NEAR(page.operations[0].operands[1].as_real(), kPageHeight, 1e-4);

  page.operations.clear();
  page.fill_glyph(0xE999, 100, 100, 6, true);   // unmapped
  page.fill_glyph(0xE051, 100, 100, 6, false);  // a glyph without outline
  PdfPage no_music;
  no_music.fill_glyph(0xE050, 1, 1, 6, false);
  EXPECT_TRUE(page.operations.empty());
  EXPECT_TRUE(no_music.operations.empty());
}

TEST(PdfDocument, OnePageFileLayout) {
  PdfPage page;
  const PdfFont font = quadratic_font();
  page.text_font = &font;
  page.stroke_line(38, 38, 547.28f, 38, 0.56f);
  page.text("Title", 38, 22, 9);
  const std::string pdf = finished("Score", {std::move(page.operations)});
  ASSERT_FALSE(pdf.empty());
  // Fifteen bytes: nine for the version line and six for the binary comment with its line end.
  EXPECT_EQ(pdf.substr(0, 15), "%PDF-1.7\n%\xBB\xAD\xC0\xDE\n");

  const auto objects = objects_of(pdf);
  ASSERT_EQ(objects.size(), 12u);
  for (std::uint32_t i = 0; i < 12; ++i) EXPECT_EQ(objects[i].number, i + 1);
  // The page tree is object 1 and names page 9, which comes later in the file, while the page
  // names 1 as its parent.
  EXPECT_EQ(objects[0].text, "1 0 obj\n<</Type/Pages/Kids[9 0 R]/Count 1>>\nendobj\n");
  EXPECT_EQ(objects[6].text, "7 0 obj\n<</Font<</F1 6 0 R>>>>\nendobj\n");
  EXPECT_EQ(objects[8].text,
            "9 0 obj\n<</Type/Page/Parent 1 0 R/Contents 8 0 R/Resources 7 0 R"
            "/MediaBox[0 0 595.28 841.89]>>\nendobj\n");
  EXPECT_EQ(objects[9].text, "10 0 obj\n<</Type/Catalog/Pages 1 0 R>>\nendobj\n");
  // The title is UTF-16 with the high byte first, after the byte order mark FEFF; S is 0053.
  EXPECT_EQ(objects[10].text, "11 0 obj\n<</Title<FEFF00530063006F00720065>>>\nendobj\n");
  const std::string content = "0.56 w\n38 803.89 m\n547.28 803.89 l\nS\nBT";
  // The content can be searched as plain text because it is too short for compression to pay.
  EXPECT_NE(objects[7].text.find(content), std::string::npos) << objects[7].text;
  EXPECT_TRUE(objects[7].text.ends_with("\nendstream \nendobj\n"));

  // Twelve entries of seven bytes make the Length of 84, and Size is 13 because it counts object
  // 0.
  const std::string xref_head =
      "12 0 obj\n<</Root 10 0 R/Info 11 0 R/Type/XRef/Size 13/W[1 4 2]/Index[1 12]/Length 84>>"
      "stream\n";
  ASSERT_EQ(objects[11].text.substr(0, xref_head.size()), xref_head);
  const std::size_t table = objects[11].offset + xref_head.size();
  for (std::uint32_t i = 0; i < 12; ++i) {
    EXPECT_EQ(pdf[table + 7 * i], '\x01');
    // Entry i belongs to object i + 1, and the last one is the cross-reference stream's own
    // position.
    EXPECT_EQ(be32(pdf, table + 7 * i + 1), objects[i].offset) << i + 1;
    EXPECT_EQ(pdf.substr(table + 7 * i + 5, 2), std::string(2, '\0'));
  }
  EXPECT_EQ(pdf.substr(table + 84),
            "\nendstream \nendobj\n\nstartxref\n" + std::to_string(objects[11].offset) + "\n%%EOF");
}

TEST(PdfDocument, EdgeFiles) {
  const std::string none = finished("", {});
  const auto objects = objects_of(none);
  // Two objects fewer than with one page: no content stream and no page, so the catalog moves up
  // to number 8.
  ASSERT_EQ(objects.size(), 10u);
  EXPECT_EQ(objects[0].text, "1 0 obj\n<</Type/Pages/Kids[]/Count 0>>\nendobj\n");
  EXPECT_EQ(objects[7].text, "8 0 obj\n<</Type/Catalog/Pages 1 0 R>>\nendobj\n");
  EXPECT_EQ(objects[8].text, "9 0 obj\n<</Title<FEFF>>>\nendobj\n");
  EXPECT_NE(objects[9].text.find(
                "/Root 8 0 R/Info 9 0 R/Type/XRef/Size 11/W[1 4 2]/Index[1 10]/Length 70>>"),
            std::string::npos);

  // The second character lies above U+FFFF and must become the surrogate pair D834 DD1E. The page
  // has no operations but still gets a content stream, with Length 0.
  const auto empty_page = objects_of(finished("\u4E2D\U0001D11E", {{}}));
  ASSERT_EQ(empty_page.size(), 12u);
  EXPECT_EQ(empty_page[7].text, "8 0 obj\n<</Length 0>>stream\n\nendstream \nendobj\n");
  EXPECT_EQ(empty_page[10].text, "11 0 obj\n<</Title<FEFF4E2DD834DD1E>>>\nendobj\n");

  PdfPage busy;
  for (int i = 0; i < 200; ++i) busy.stroke_line(38, 38 + i, 547.28f, 38 + i, 0.56f);
  const auto packed = objects_of(finished("Busy", {std::move(busy.operations)}));
  ASSERT_EQ(packed.size(), 12u);
  // The length is left open because it depends on the compressor. Length stands before Filter
  // since compress replaces the one in place and appends the other.
  EXPECT_TRUE(std::regex_search(
      packed[7].text, std::regex("^8 0 obj\n<</Length \\d+/Filter/FlateDecode>>stream\n")))
      << packed[7].text.substr(0, 60);
}

// The page draws a line and no text, yet the document is refused: a missing font is an error
// whatever the pages contain, and the caller gets the message instead of bytes.
TEST(PdfDocument, NoFontFailsBeforeAnyPage) {
  PdfPage page;
  page.stroke_line(0, 0, 1, 1, 1);
  const auto pdf = PdfDocument::finish("Score", std::nullopt, {std::move(page.operations)});
  ASSERT_FALSE(pdf.has_value());
  EXPECT_EQ(pdf.error(), "The PDF font cannot show characters in the score title or chords.");
}

}  // namespace
}  // namespace score_pdf
