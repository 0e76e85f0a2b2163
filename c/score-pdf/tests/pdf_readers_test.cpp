// Score PDFs read back by outside readers: poppler, qpdf, MuPDF and Ghostscript.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "pdf_test_support.h"
#include "score_pdf/pdf_document.h"
#include "testing/commands.h"
#include "testing/pictures.h"
#include "testing/setup_tools.h"
#include "testing/temp_dir.h"

namespace score_pdf {
namespace {
using testing_support::run_shell;
using testing_support::shell_quoted;

// Asks the shell, whose "command -v" exits with zero only when it finds the name.
bool have(const char* tool) {
  return run_shell(std::string("command -v ") + tool + " >/dev/null").status == 0;
}

const std::string kTitle = "\u6D4B\u8BD5\u66F2\u8C31";  // 测试曲谱
// sample_score indexes this list with 0 to 2, so it must keep at least three entries. The sharp
// and flat signs take the text checks beyond ASCII.
const std::vector<std::string> kChords = {"Cmaj7", "F\u266Fm", "B\u266D"};

// Two pages of staff lines, a slur, music glyphs, the title and chords.
std::vector<std::uint8_t> sample_score(std::optional<PdfFont> font, const MusicFont& music) {
  std::vector<std::vector<PdfOperation>> pages;
  for (int p = 0; p < 2; ++p) {
    // The page holds plain pointers to the font and the music font. The font may therefore be
    // moved into finish only after the loop, when each page has given up its operations and is
    // gone.
    PdfPage page{{}, font ? &*font : nullptr, &music};
    if (p == 0) page.text(kTitle, 200, 60, 20);
    // Five lines six points apart, at y = 120, 126, 132, 138 and 144.
    for (int line = 0; line < 5; ++line)
      page.stroke_line(38, 120 + line * 6.f, 547.28f, 120 + line * 6.f, 0.56f);
    page.stroke_curve(100, 110, 130, 95, 170, 95, 200, 110, 1.2f);
    for (int i = 0; i < 3; ++i) {
      page.text(kChords[i], 80 + 150 * i, 105, 11);
      page.fill_glyph(0xE050, 90 + 150 * i, 132, 6, true);
      page.fill_glyph(U'A', 120 + 150 * i, 138, 6, false);  // a filled box
    }
    pages.push_back(std::move(page.operations));
  }
  auto pdf = PdfDocument::finish(kTitle, std::move(font), std::move(pages));
  EXPECT_TRUE(pdf.has_value());
  // On failure the caller gets an empty file, which the readers then reject too.
  return pdf ? *pdf : std::vector<std::uint8_t>{};
}

std::filesystem::path write(const testing_support::TempDir& dir, const char* name,
                            const std::vector<std::uint8_t>& bytes) {
  const auto path = dir / name;
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before an
  // outside tool opens the path.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(PdfReaders, ScoreWithEachFontKindReadsCleanly) {
  for (const char* tool : {"qpdf", "pdfinfo", "pdffonts", "pdftotext", "pdftoppm", "mutool", "gs"})
    if (!have(tool)) SUITE_MISSING_SETUP_TOOL(tool);
  ASSERT_FALSE(testing::cjk_font().empty()) << "no NotoSansCJKsc-Regular.otf: run scripts/setup";
  auto music = MusicFont::open(testing::test_font("quadratic.ttf"));
  ASSERT_TRUE(music);
  const struct {
    const char* name;
    std::vector<std::uint8_t> font_bytes;
    const char* type;
  } cases[] = {
      {"cff.pdf", testing::cjk_font(), "CID Type 0C"},
      {"truetype.pdf", testing::test_font("quadratic.ttf"), "CID TrueType"},
  };
  testing_support::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Selects the expectations: the CJK face is asked for the title and all chords, the small test
    // face for ASCII alone, because load fails on a character the face lacks.
    const bool cjk = c.font_bytes == testing::cjk_font();
    std::vector<std::string> labels = kChords;
    auto font = PdfFont::load(
        c.font_bytes, 0,
        required_characters(cjk ? kTitle : "", cjk ? labels : std::vector<std::string>{"Cmaj7"}));
    ASSERT_TRUE(font);
    // The font is moved away here, so the checks below work from the file alone.
    const auto path = write(dir, c.name, sample_score(std::move(font), *music));
    const std::string file = shell_quoted(path);

    EXPECT_NE(
        run_shell("qpdf --check " + file).output.find("No syntax or stream encoding errors found"),
        std::string::npos);
    const std::string info = run_shell("pdfinfo " + file).output;
    // The tools pad their columns with spaces, hence the " +" in these patterns.
    EXPECT_TRUE(std::regex_search(info, std::regex("PDF version: +1\\.7\n"))) << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Page size: +595\\.28 x 841\\.89 pts \\(A4\\)")))
        << info;
    EXPECT_TRUE(std::regex_search(info, std::regex("Pages: +2\n"))) << info;
    if (cjk) {
      EXPECT_TRUE(std::regex_search(info, std::regex("Title: +" + kTitle + "\n"))) << info;
    }

    const std::string fonts = run_shell("pdffonts " + file).output;
    const auto lines = std::count(fonts.begin(), fonts.end(), '\n');
    // One font for two pages means that both share it, and that the music glyphs do not appear as
    // a font of their own.
    EXPECT_EQ(lines, 3) << fonts;  // two header lines and one font
    // The name must carry the six-letter subset tag. The three "yes" columns say that the font is
    // embedded, is a subset and has a ToUnicode map.
    EXPECT_TRUE(std::regex_search(
        fonts, std::regex(std::string("[A-Z]{6}\\+\\S+ +") + c.type + " +Identity-H +yes yes yes")))
        << fonts;

    // Page text is stored as glyph ids, so finding the words again depends on the ToUnicode map.
    // The final dash sends the text to standard output.
    const std::string text = run_shell("pdftotext -enc UTF-8 " + file + " -").output;
    if (cjk) {
      EXPECT_NE(text.find(kTitle), std::string::npos) << text;
      for (const std::string& chord : kChords)
        EXPECT_NE(text.find(chord), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find("Cmaj7"), std::string::npos) << text;
    }

    // mutool puts the page number in place of %d. Standard error is joined to the output so that
    // warnings count as well as the exit status.
    const auto mu =
        run_shell("mutool draw -q -o " + shell_quoted(dir / "mu-%d.png") + " " + file + " 2>&1");
    EXPECT_EQ(mu.status, 0);
    // Debian's MuPDF warns that it was built without colour management; any other
    // message is a fault of the file.
    EXPECT_EQ(
        std::regex_replace(mu.output, std::regex("warning: ICC support is not available\n"), ""),
        "");
    // The nullpage device interprets the pages without producing a picture, and -q silences the
    // usual messages, so whatever is printed is a complaint.
    const auto gs =
        run_shell("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " + file + " 2>&1");
    EXPECT_EQ(gs.status, 0);
    EXPECT_EQ(gs.output, "");
    // The first page rendered into the build tree, for looking at.
    const auto stem =
        testing_support::picture_path(std::string("score-pdf-") + (cjk ? "cff" : "truetype"));
    // With -singlefile the picture's name gets no page number, so it stays the same from run to
    // run.
    EXPECT_EQ(run_shell("pdftoppm -png -r 60 -f 1 -l 1 -singlefile " + file + " " +
                        shell_quoted(stem) + " 2>&1")
                  .status,
              0);
  }
}

}  // namespace
}  // namespace score_pdf
