/*
 * Checks the finished PDF and the text handling beneath it: encoding, widths, the choice of a
 * fallback font and its embedding. Most tests render a small session to bytes and search them as
 * text, which works because the streams are not compressed. Text that fits the WinAnsi encoding
 * stays in the standard fonts. Other text goes to a fallback font under the name F5 if one is
 * found, and otherwise prints question marks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>

#include "engrave/tab/bass/tab_render.h"
#include "engrave/tab/bass/tab_text.h"
#include "tab_test_support.h"

namespace engrave::tab {
namespace {

using tab_test::texts_of;
namespace fs = std::filesystem;

// The build defines this macro as the folder of the small test fonts.
const fs::path kFonts = ENGRAVE_TAB_TEST_FONTS;
const fs::path kDroid = "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf";

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::size_t count_of(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  // The search resumes one character after each match, so overlapping matches count too.
  for (std::size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

TabDocument small_session(std::size_t bars = 2) {
  TabDocument doc;
  doc.tuning = TabTuning::standard4();
  doc.tempo = 100.0f;
  doc.bars.resize(bars);
  for (std::size_t b = 0; b < bars; ++b) {
    doc.bars[b].number = static_cast<std::uint32_t>(b + 1);
    // Onsets at least one beat apart keep the rows at five bars, which the page counts below rely
    // on.
    doc.bars[b].notes = {{0, 1, 4, 5}, {1, 1, 3, 7}, {2, 2, 1, 12}};
  }
  doc.bars[0].chords = {{"Am7", 0}};
  return doc;
}

// Widths are in em and belong to the text as it is written, so a replaced character has the width
// of a question mark: "C?" is 0.722 + 0.556. Bytes that are not valid UTF-8 give one question mark
// each. Invisible marks are dropped without making the text unrepresentable.
TEST(WinAnsi, CodesWidthsAndRepresentability) {
  struct Case {
    const char* text;
    bool winansi;
    const char* bytes;
    float width;  // em
  };
  const Case cases[] = {
      {"", true, "", 0},
      {"Page 1 / 1", true, "Page 1 / 1", 4.559f},
      {"caf\u00E9", true, "caf\xE9", 1.89f},
      {"\u201Cx\u201D\u2026", true, "\x93x\x94\x85", 2.168f},
      {"\u2013\u2014\u2018\u2019\u2022", true, "\x96\x97\x91\x92\x95", 2.78f},
      {"\u00B7", true, "\xB7", 0.278f},
      {"\x7F", false, "?", 0.556f},
      {"C\u4E2D", false, "C?", 1.278f},
      {"\xFF\xFE", false, "??", 1.112f},
      // Marks that show as nothing are never written.
      {"\uFEFFAm\u202E", true, "Am", 1.5f},
      {"C\u200F\u061C7", true, "C7", 1.278f},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_winansi_text(c.text), c.winansi) << c.text;
    EXPECT_EQ(encode_winansi(c.text), c.bytes) << c.text;
    EXPECT_NEAR(helvetica_text_width(c.text), c.width, 1e-5) << c.text;
  }
}

// Plain ASCII stays a literal string. Anything else becomes big-endian UTF-16 behind the mark FE
// FF, even an accent that WinAnsi could hold. The last case lies beyond 16 bits and needs a
// surrogate pair.
TEST(WinAnsi, InfoTitleIsLiteralOrUtf16) {
  struct Case {
    const char* text;
    bool hex;
    std::string bytes;
  };
  // The explicit lengths are needed because a plain C string would end at the zero byte.
  const Case cases[] = {
      {"Groove (take 2)", false, "Groove (take 2)"},
      {"\u00E9", true, std::string("\xFE\xFF\x00\xE9", 4)},
      {"\U0001D11E", true, std::string("\xFE\xFF\xD8\x34\xDD\x1E", 6)},
  };
  for (const Case& c : cases) {
    const auto o = pdf_text_string(c.text);
    EXPECT_EQ(o.kind() == score_pdf::PdfObject::Kind::HexString, c.hex) << c.text;
    EXPECT_EQ(o.text(), c.bytes) << c.text;
  }
}

TEST(TabInfo, ItemsJoinedByMiddleDots) {
  TabDocument doc = small_session();
  doc.tuning = TabTuning::standard5();
  // The tempo is rounded to a whole number, so 87.6 prints as 88.
  doc.tempo = 87.6f;
  doc.beats_per_bar = 7;
  doc.beat_unit = 8;
  EXPECT_EQ(tab_info_line(doc), "Tuning B E A D G   \u00B7   Tempo 88 BPM   \u00B7   7/8");
  // A missing tempo drops its item together with the separator, so no double dots remain.
  doc.tempo.reset();
  doc.key_text = "F# minor";
  EXPECT_EQ(tab_info_line(doc), "Tuning B E A D G   \u00B7   7/8   \u00B7   Key F# minor");
}

TEST(TabPdf, ObjectsAndFooters) {
  struct Case {
    const char* name;
    std::optional<std::string> title;
    std::size_t objects;
  };
  // A title adds one object, the Info dictionary. A one-page file has nine objects, and each
  // further page adds two.
  const Case cases[] = {{"three pages", std::nullopt, 13}, {"three pages titled", "Groove", 14}};
  for (const Case& c : cases) {
    TabDocument doc = small_session(110);  // 22 rows of 5: three pages
    doc.title = c.title;
    const auto pdf = render_tab_pdf(doc, {});
    ASSERT_TRUE(pdf) << c.name;
    const std::string s = text_of(*pdf);
    EXPECT_EQ(count_of(s, " 0 obj"), c.objects) << c.name;
    // The closing slash keeps the page tree, whose type is Pages, out of the count.
    EXPECT_EQ(count_of(s, "/Type/Page/"), 3u) << c.name;
    EXPECT_EQ(count_of(s, "(Page 3 / 3) Tj"), 1u) << c.name;
    EXPECT_EQ(count_of(s, "/Info "), c.title ? 1u : 0u) << c.name;
    EXPECT_EQ(count_of(s, "/Subtype/Type1/"), 4u) << c.name;
    EXPECT_EQ(count_of(s, "FlateDecode"), 0u) << c.name;
  }
}

TEST(TabPdf, FooterLabelEndsAtTheRightEdgeAfterTheCredit) {
  const TabDocument base = small_session();
  TabDocument doc = base;
  doc.credit = "Transcribed with Grumbolt";
  TabRenderer renderer(doc, std::nullopt);
  renderer.draw_header();
  renderer.draw_rows();
  // Building the PDF adds the footers to the renderer's pages, so the texts must be read after
  // this call.
  ASSERT_TRUE(build_tab_pdf(renderer));
  const auto texts = texts_of(renderer.pages()[0]);
  ASSERT_GE(texts.size(), 2u);
  const auto& credit = texts[texts.size() - 2];
  const auto& label = texts.back();
  EXPECT_EQ(credit.bytes, "Transcribed with Grumbolt");
  EXPECT_EQ(credit.x, 50.0f);
  EXPECT_EQ(credit.y, 26.0f);
  EXPECT_EQ(label.bytes, "Page 1 / 1");
  // The label is 4.559 em wide, which is 36.472 pt at size 8. Subtracted from the right edge at
  // 545, this gives 508.528.
  EXPECT_NEAR(label.x, 508.528f, 1e-3);
  EXPECT_EQ(label.y, 26.0f);
}

// The accent fits WinAnsi, so the page text keeps F2 even though a fallback font is on offer. The
// title in the metadata follows the other rule and is written as UTF-16.
TEST(TabPdf, LatinAccentTitleStaysInHelveticaBold) {
  TabDocument doc = small_session();
  doc.title = "Caf\u00E9";
  const auto pdf = render_tab_pdf(doc, std::vector<fs::path>{kDroid});
  ASSERT_TRUE(pdf);
  const std::string s = text_of(*pdf);
  EXPECT_NE(s.find("/Title<FEFF00430061006600E9>"), std::string::npos);
  EXPECT_NE(s.find("/F2 18 Tf\n50 774 Td\n(Caf\xE9) Tj"), std::string::npos);
  EXPECT_EQ(s.find("/F5"), std::string::npos);
}

// Both cases return no file. A NaN offset would reach the drawing operands as a coordinate, and
// PDF has no way to write such a number.
TEST(TabPdf, RefusesAStringlessTuningAndUnwritableOperands) {
  TabDocument doc = small_session();
  doc.tuning.strings.clear();
  EXPECT_FALSE(render_tab_pdf(doc, {}));
  doc = small_session();
  doc.bars[0].notes[0].offset = std::nanf("");
  EXPECT_FALSE(render_tab_pdf(doc, {}));
}

TEST(TabPdf, ClassicCrossReferenceTable) {
  const auto pdf = render_tab_pdf(small_session(), {});
  ASSERT_TRUE(pdf);
  const std::string s = text_of(*pdf);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(s.rfind("%PDF-1.5\n", 0), 0u);
  // The leading newline keeps the startxref keyword out of the count.
  EXPECT_EQ(count_of(s, "\nxref\n"), 1u);
  EXPECT_EQ(count_of(s, "/XRef"), 0u);
  // Size is one more than the highest object number, so nine objects give 10.
  EXPECT_NE(s.find("trailer\n<</Size 10/Root 9 0 R>>"), std::string::npos);
}

// The font that covers the most needed characters wins, and on a tie the earlier path does. In a
// collection each face is a candidate. Missing files and directories are passed over.
TEST(FallbackFont, SearchOrder) {
  const std::vector<char32_t> needed{0x03A9, 0x0416, 0x03BB};  // Ω Ж λ
  struct Case {
    const char* name;
    std::vector<fs::path> paths;
    std::vector<char32_t> covered;  // empty: no font
  };
  const Case cases[] = {
      {"missing files", {kFonts / "absent.ttf", "/"}, {}},
      {"equal coverage: the earlier file",
       {kFonts / "omega.ttf", kFonts / "omega_zhe.ttf", kFonts / "zhe_lambda.ttf"},
       {0x03A9, 0x0416}},
      {"equal coverage, other order",
       {kFonts / "zhe_lambda.ttf", kFonts / "omega_zhe.ttf"},
       {0x0416, 0x03BB}},
      {"only face 1 of a collection covers all",
       {kFonts / "omega_zhe.ttf", kFonts / "three_faces.ttc"},
       {0x03A9, 0x0416, 0x03BB}},
  };
  for (const Case& c : cases) {
    const auto font = find_fallback_font(needed, c.paths);
    // An empty list in the table means that no font may be found.
    ASSERT_EQ(font.has_value(), !c.covered.empty()) << c.name;
    if (!font) continue;
    std::vector<char32_t> covered;
    for (char32_t ch : needed)
      if (font->glyphs.contains(ch)) covered.push_back(ch);
    EXPECT_EQ(covered, c.covered) << c.name;
    EXPECT_FALSE(font->is_cff) << c.name;
  }
}

TEST(FallbackFont, PartialFontWritesZeroForMissingCharacters) {
  const std::vector<char32_t> needed{0x03A9, 0x03BB};
  const auto font = find_fallback_font(needed, std::vector<fs::path>{kFonts / "omega.ttf"});
  ASSERT_TRUE(font);
  // Each character takes two bytes, high byte first. The font lacks the lambda, so it is written
  // as glyph 0 and keeps its place in the text.
  const EncodedText encoded = encode_pdf_text(&*font, "\u03A9\u03BB");
  ASSERT_TRUE(encoded.fallback);
  ASSERT_EQ(encoded.bytes.size(), 4u);
  EXPECT_NE(encoded.bytes[0] << 8 | encoded.bytes[1], 0);
  EXPECT_EQ(encoded.bytes[2] << 8 | encoded.bytes[3], 0);
  // Text the standard fonts can show does not use the fallback, and the fallback width is then
  // empty so that the caller measures it the normal way.
  EXPECT_FALSE(encode_pdf_text(&*font, "Am7").fallback);
  EXPECT_FALSE(fallback_text_width(&*font, "Am7", 8));
  EXPECT_TRUE(fallback_text_width(&*font, "\u03A9", 8));
}

TEST(FallbackFont, ChineseTextIsEmbeddedFromATrueTypeFace) {
  ASSERT_TRUE(fs::exists(kDroid)) << "scripts/setup installs fonts-droid-fallback";
  TabDocument doc = small_session();
  doc.title = "\u4f4e\u97f3\u7ec3\u4e60";
  doc.bars[1].chords = {{"C\u5927\u4e09", 0}};
  // The suite's CJK text font has CFF outlines and is passed over.
  const auto pdf = render_tab_pdf(doc, std::vector<fs::path>{ENGRAVE_CFF_CJK_FONT, kDroid});
  ASSERT_TRUE(pdf);
  const std::string s = text_of(*pdf);
  // The chord mixes a Latin letter with Chinese, but it is written as one string in F5 and not
  // split between fonts.
  EXPECT_EQ(count_of(s, "/F5 "), 3u);  // resource, title, chord
  EXPECT_NE(s.find("/CIDFontType2"), std::string::npos);
  EXPECT_NE(s.find("/Identity-H"), std::string::npos);
  // Title and chord share one embedded font file.
  EXPECT_EQ(count_of(s, "/FontFile2"), 1u);
  EXPECT_NE(s.find("/F5 8.5 Tf"), std::string::npos);
  EXPECT_EQ(count_of(s, "/F2 18 Tf"), 0u);
}

TEST(FallbackFont, WithoutAFontOtherTextPrintsQuestionMarks) {
  TabDocument doc = small_session();
  doc.title = "\u4f4e\u97f3";
  doc.bars[0].chords = {{"\u201CAm\u201D", 0}};
  const auto pdf = render_tab_pdf(doc, std::vector<fs::path>{kFonts / "absent.ttf"});
  ASSERT_TRUE(pdf);
  const std::string s = text_of(*pdf);
  // The question marks are escaped because two of them followed by a closing bracket form a
  // trigraph, which some compiler modes would replace.
  EXPECT_NE(s.find("/F2 18 Tf\n50 774 Td\n(\?\?) Tj"), std::string::npos);
  // The literal is split after the escape because the A of "Am" is a hex digit and would be read
  // as part of it. Curly quotes exist in WinAnsi, so they survive without a fallback font.
  EXPECT_NE(s.find("(\x93"
                   "Am\x94) Tj"),
            std::string::npos);
  EXPECT_EQ(s.find("/F5"), std::string::npos);
}

}  // namespace
}  // namespace engrave::tab
