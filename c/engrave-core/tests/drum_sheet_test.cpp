#include "engrave/percussion/drum_sheet.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace engrave {
namespace {

using onset::DrumPiece;
using onset::DrumScore;

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::vector<std::string> texts_shown(const ContentOps& ops) {
  std::vector<std::string> out;
  for (const auto& op : ops)
    if (op.op == "Tj") out.push_back(op.operands[0].text());
  return out;
}

DrumScore score_of(std::uint64_t duration, std::string title = "Groove", float tempo = 120) {
  DrumScore s;
  s.title = std::move(title);
  s.tempoBpm = tempo;
  s.durationMs = duration;
  return s;
}

TEST(DrumSheet, TitlesAreSanitised) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"  Caf\u00e9  ", "Caf?"},
      {"", "Untitled Drum Score"},
      {"!!!", "Untitled Drum Score"},
      {" \t ", "Untitled Drum Score"},
      {"\u65e5\u672c", "Untitled Drum Score"},
      {"a\tb\u00a0c", "a b c"},
      {"\xff"
       "A",
       "?A"},
      {"Rock 'n' Roll", "Rock 'n' Roll"},
      {"\uFEFFFunk\u202E \u200FGroove\u061C", "Funk Groove"},  // marks show as nothing
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_pdf_text(c.in, kUntitledDrumScore), c.out) << c.in;
}

TEST(DrumSheet, PagesHoldFiveSystemsOfFourMeasures) {
  struct Case {
    std::uint64_t duration;
    std::uint64_t measures, systems, pages;
  };
  const Case cases[] = {{0, 1, 1, 1}, {40000, 20, 5, 1}, {40001, 21, 6, 2}, {8000, 4, 1, 1}};
  for (const Case& c : cases) {
    const SheetLayout l = SheetLayout::of(score_of(c.duration));
    EXPECT_EQ(l.measures, c.measures) << c.duration;
    EXPECT_EQ(l.systems, c.systems) << c.duration;
    EXPECT_EQ(l.pages, c.pages) << c.duration;
  }
  // Page 2 of 21 measures: the title at 12 pt, no tempo, one system with measure 21
  // spanning the whole 471 pt, closed by the final bar line.
  DrumScore score = score_of(40001);
  ContentOps page2;
  engrave_page(page2, score, SheetLayout::of(score), 1);
  EXPECT_EQ(texts_shown(page2),
            (std::vector<std::string>{"Groove", "21", "Zephyne - Drum score", "Page 2 of 2"}));
  EXPECT_EQ(page2[1].operands[1].as_real(), 12.0f);
  std::size_t bars = 0;
  for (std::size_t i = 0; i + 4 < page2.size(); ++i)
    if (page2[i].op == "BMC" && page2[i].operands[0].text() == "MeasureBar") {
      const float x = page2[i + 5].operands[0].as_real();
      EXPECT_TRUE(x == 88.0f || x == 559.0f) << x;
      ++bars;
    }
  EXPECT_EQ(bars, 2u);
}

TEST(DrumSheet, RefusesScoresBeyondTheBarBound) {
  DrumScore score;  // 120 BPM, 4/4: 2 s a bar
  score.durationMs = 2000 * onset::kMaxDrumScoreBars + 1;
  const auto pdf = render_drum_sheet_pdf(score);
  ASSERT_FALSE(pdf);
  EXPECT_EQ(pdf.error(), "drum score is longer than 10000 bars");
}

// The sheet reaches its sink object by object, each page's stream as it is drawn,
// so the largest score never holds its pages or its file: the pieces join into
// the rendered bytes, and each page's content arrives in a piece of its own.
// A sink that refuses bytes ends the export with the writer's text.
TEST(DrumSheet, IsWrittenIntoItsSinkObjectByObject) {
  DrumScore score = score_of(3 * 40000, "Long");  // 60 measures: three pages
  std::vector<std::string> pieces;
  const auto written = write_drum_sheet_pdf(score, [&](std::string_view piece) {
    pieces.emplace_back(piece);
    return true;
  });
  ASSERT_TRUE(written) << written.error();
  std::string joined;
  for (const std::string& p : pieces) joined += p;
  const auto rendered = render_drum_sheet_pdf(score);
  ASSERT_TRUE(rendered) << rendered.error();
  EXPECT_EQ(joined, as_text(*rendered));
  // The header, twelve objects (four before the pages, two for each page, two
  // after), the table.
  const std::size_t objects = 4 + 2 * 3 + 2;
  EXPECT_EQ(pieces.size(), 1 + objects + 1);
  for (std::size_t page = 0; page < 3; ++page) {
    const std::string& content = pieces[1 + 4 + 2 * page];
    EXPECT_TRUE(content.starts_with(std::to_string(5 + 2 * page) + " 0 obj\n<</Length "))
        << content.substr(0, 40);
    EXPECT_EQ(occurrences(content, "Page " + std::to_string(page + 1) + " of 3"), 1u);
  }

  int offered = 0;
  const auto refused = write_drum_sheet_pdf(score, [&](std::string_view) { return ++offered < 3; });
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), score_pdf::PdfFileWriter::kWriteFailed);
  EXPECT_EQ(offered, 3);
}

TEST(DrumSheet, FirstPageCarriesTitleTempoAndFooter) {
  struct Case {
    float tempo;
    const char* line;
  };
  const Case cases[] = {{126.6f, "Tempo: quarter = 127 BPM"},
                        {500.0f, "Tempo: quarter = 320 BPM"},
                        {std::nanf(""), "Tempo: quarter = 120 BPM"}};
  for (const Case& c : cases) {
    DrumScore score = score_of(0, "  Caf\u00e9  ", c.tempo);
    score.normalize();
    ContentOps ops;
    engrave_page(ops, score, SheetLayout::of(score), 0);
    const auto shown = texts_shown(ops);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[0], "Caf?");
    EXPECT_EQ(shown[1], c.line);
    EXPECT_EQ(shown[shown.size() - 2], "Zephyne - Drum score");
    EXPECT_EQ(shown.back(), "Page 1 of 1");
  }
  // The footer label ends at x = 559 by the width estimate.
  DrumScore score = score_of(0);
  ContentOps ops;
  engrave_page(ops, score, SheetLayout::of(score), 0);
  const auto& td = ops[ops.size() - 4];
  ASSERT_EQ(td.op, "Td");
  EXPECT_FLOAT_EQ(td.operands[0].as_real(), 559 - 8 * 11 * 0.52f);
}

TEST(DrumSheet, DocumentObjectsAndTrailer) {
  DrumScore score = score_of(40001, "!!!");
  score.events.push_back({"a", 0, 90, DrumPiece::kick});
  const auto pdf = render_drum_sheet_pdf(score);
  ASSERT_TRUE(pdf) << pdf.error();
  const std::string text = as_text(*pdf);
  EXPECT_TRUE(text.starts_with("%PDF-1.5\n"));
  EXPECT_EQ(occurrences(text, "/Type/Page/"), 2u);
  EXPECT_NE(text.find("1 0 obj\n<</Type/Pages/Kids[6 0 R 8 0 R]/Count 2>>"), std::string::npos);
  EXPECT_NE(
      text.find(
          "2 0 obj\n<</Type/Font/Subtype/Type1/BaseFont/Helvetica/Encoding/WinAnsiEncoding>>"),
      std::string::npos);
  EXPECT_NE(
      text.find(
          "3 0 obj\n<</Type/Font/Subtype/Type1/BaseFont/Helvetica-Bold/Encoding/WinAnsiEncoding>>"),
      std::string::npos);
  EXPECT_NE(text.find("4 0 obj\n<</Font<</F1 2 0 R/F2 3 0 R>>>>"), std::string::npos);
  EXPECT_NE(
      text.find("<</Type/Page/Parent 1 0 R/MediaBox[0 0 595 842]/Resources 4 0 R/Contents 5 0 R>>"),
      std::string::npos);
  EXPECT_NE(text.find("9 0 obj\n<</Type/Catalog/Pages 1 0 R>>"), std::string::npos);
  EXPECT_NE(
      text.find("10 0 obj\n<</Title(Untitled Drum Score)/Creator(deruv-orid)/Producer(deruv-orid "
                "drum score renderer)>>"),
      std::string::npos);
  EXPECT_EQ(text.find("/Filter"), std::string::npos);  // uncompressed
  // Objects: pages, F1, F2, resources, each page's content and page, catalog, info.
  const std::size_t xref = text.find("xref\n0 11\n0000000000 65535 f \n");
  ASSERT_NE(xref, std::string::npos);
  EXPECT_NE(text.find("trailer\n<</Size 11/Root 9 0 R/Info 10 0 R>>\nstartxref\n" +
                      std::to_string(xref) + "\n%%EOF\n"),
            std::string::npos);
  // Every table entry points at its object.
  const std::size_t table = xref + 10 + 20;
  for (int n = 1; n <= 10; ++n) {
    const std::string entry = text.substr(table + 20 * (n - 1), 20);
    EXPECT_TRUE(entry.ends_with(" 00000 n \n")) << entry;
    const auto offset = std::stoull(entry.substr(0, 10));
    EXPECT_EQ(text.substr(offset, std::to_string(n).size() + 6), std::to_string(n) + " 0 obj") << n;
  }
  EXPECT_EQ(score.title, "!!!");  // the caller's score is untouched
}

}  // namespace
}  // namespace engrave
