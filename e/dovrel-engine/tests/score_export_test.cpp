#include "dovrel/service/score_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "dovrel/domain/harmony.h"
#include "testing/commands.h"
#include "testing/peak_memory.h"
#include "testing/setup_tools.h"
#include "testing/temp_dir.h"

namespace dovrel {
namespace {

using score::Step;
using testing_support::run_shell;
using testing_support::shell_quoted;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool have(const char* tool) {
  return run_shell(std::string("command -v ") + tool + " >/dev/null").status == 0;
}

// Four bars of C, Am, F and G: a bass note a bar under quarter-note triads, 960 PPQ, 4/4.
Project sample_project() {
  Project p("Export Sample");
  p.end_tick = 4 * 3840;
  const std::uint8_t triads[4][4] = {
      {48, 60, 64, 67}, {45, 60, 64, 69}, {41, 60, 65, 69}, {43, 62, 67, 71}};
  for (std::uint64_t bar = 0; bar < 4; ++bar) {
    const std::uint64_t at = bar * 3840;
    p.push_note({0, at, at + 3840, triads[bar][0], 80, Hand::Left, 0.9f});
    for (std::uint64_t beat = 0; beat < 4; ++beat) {
      const std::uint64_t t = at + beat * 960;
      for (int i = 1; i < 4; ++i)
        p.push_note({0, t, t + 960, triads[bar][i], 90, Hand::Right, 0.8f});
    }
  }
  p.normalize();
  return p;
}

TEST(ChordHarmony, LabelsBecomeRootKindAndBass) {
  struct Case {
    const char* label;
    Step root;
    int alter;
    const char* kind;
    const char* text;
    Step bass;
  };
  const Case cases[] = {
      {"Am7/G", Step::A, 0, "minor-seventh", "m7", Step::G},
      {"Bbmaj7", Step::B, -1, "major-seventh", "maj7", Step::None},
      {"F#m", Step::F, 1, "minor", "m", Step::None},
      {"Cadd9", Step::C, 0, "other", "add9", Step::None},
      {"G7sus4", Step::G, 0, "other", "7sus4", Step::None},
      {"Ebm6", Step::E, -1, "minor-sixth", "m6", Step::None},
  };
  const ScoreLayout layout = build_score(sample_project());
  for (const Case& c : cases) {
    const auto h = chord_harmony(layout, c.label, 4000);
    ASSERT_TRUE(h) << c.label;
    EXPECT_EQ(h->measure_index, 1u);
    EXPECT_EQ(h->offset, 160u);
    EXPECT_EQ(h->root_step, c.root) << c.label;
    EXPECT_EQ(h->root_alter, c.alter) << c.label;
    EXPECT_EQ(h->kind, c.kind) << c.label;
    EXPECT_EQ(h->kind_text, c.text) << c.label;
    EXPECT_EQ(h->bass_step, c.bass) << c.label;
  }
  EXPECT_FALSE(chord_harmony(layout, "Hm", 0));
  EXPECT_FALSE(chord_harmony(layout, "C", 4 * 3840));  // after the last measure
}

TEST(ChordRoot, OneAccidentalAfterTheLetter) {
  struct Case {
    const char* text;
    Step step;
    int alter;
    const char* rest;
  };
  const Case cases[] = {{" c#m ", Step::C, 1, "m"},
                        {"E\u266D7", Step::E, -1, "7"},
                        {"F\u266F", Step::F, 1, ""},
                        {"Bbb", Step::B, -1, "b"}};
  for (const Case& c : cases) {
    const auto r = parse_chord_root(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(r->step, c.step);
    EXPECT_EQ(r->alter, c.alter);
    EXPECT_EQ(r->rest, c.rest);
  }
  EXPECT_FALSE(parse_chord_root("   "));
  EXPECT_FALSE(parse_chord_root("H7"));
}

TEST(ExportMusicXml, ChordsProgramAndVisibility) {
  Project p = sample_project();
  p.chords = {{0, 3840, "C", 1.0f},
              {5760, 7680, "Am7/G", 1.0f},
              {3840, 5760, "Am", 1.0f},    // project order is kept
              {20000, 21000, "G", 1.0f}};  // after the last bar
  p.end_tick = 4 * 3840;
  const std::string shown = export_musicxml(p, 0, true);
  EXPECT_EQ(count(shown, "<harmony placement=\"above\">"), 3u);
  EXPECT_EQ(count(shown, "<harmony"), 3u);
  EXPECT_NE(shown.find("<midi-program>1</midi-program>"), std::string::npos);
  EXPECT_EQ(count(shown, "<offset>"), 1u);  // only the mid-bar Am7/G
  EXPECT_NE(shown.find("<offset>1920</offset>"), std::string::npos);
  EXPECT_LT(shown.find("m7"), shown.find(">minor</kind>"));
  const std::string hidden = export_musicxml(p, 0, false);
  EXPECT_EQ(count(hidden, "<harmony print-object=\"no\">"), 3u);
  EXPECT_EQ(count(hidden, "<harmony"), 3u);
}

TEST(ExportPdf, ChordLabelsInTimeOrder) {
  Project p = sample_project();
  p.chords = {{1920, 3840, "G", 1.0f}, {0, 1920, "C", 1.0f}, {20000, 21000, "F", 1.0f}};
  const auto labels = pdf_chord_labels(p, build_score(p));
  ASSERT_EQ(labels.size(), 2u);
  EXPECT_EQ(labels[0].text, "C");
  EXPECT_EQ(labels[1].text, "G");
  EXPECT_EQ(labels[1].offset, 1920u);
  EXPECT_EQ(labels[1].measure_index, 0u);
  const auto bare = export_pdf(p, false);
  ASSERT_TRUE(bare) << bare.error();
}

// A dense score, as the largest valid project is (a note every 28 ticks), over
// `seconds` at 120 BPM: a page for about every eight seconds.
Project dense_project(std::uint64_t seconds) {
  Project p("Dense");
  p.end_tick = seconds * 1920;
  for (std::uint64_t i = 0; (i + 1) * 28 + 480 <= p.end_tick; ++i) {
    const auto pitch = static_cast<std::uint8_t>(21 + (i * 7) % 88);
    p.push_note(
        {0, i * 28, i * 28 + 480, pitch, 90, pitch < 60 ? Hand::Left : Hand::Right, std::nullopt});
  }
  return p;
}

// Every page's marks and operations were held until the file was built (3.4 GB for
// the largest project, and the compressed streams kept their worst-case buffers);
// the pages are now made and written one at a time, and the progress is heard after
// each. 150 s of dense score: 19 pages, about 420 MB on the old road, 95 MB now
// (at most a 48 MB batch of uncompressed pages, the compressed file and its copy).
TEST(ScoreExport, PdfPagesAreMadeOneAtATimeWithProgress) {
  const Project p = dense_project(150);
  ASSERT_TRUE(p.validate());
  std::vector<float> heard;
  testing_support::PeakMemory peak;
  const auto pdf = export_pdf(p, false, [&](float fraction) { heard.push_back(fraction); });
  const std::uint64_t growth = peak.growth_bytes();
  ASSERT_TRUE(pdf) << pdf.error();
  const std::string text(pdf->begin(), pdf->end());
  ASSERT_GT(heard.size(), 10u);
  EXPECT_EQ(heard.size(), count(text, "/Type/Page/")) << "one report a page";
  EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
  EXPECT_GT(heard.front(), 0.0f);
  EXPECT_EQ(heard.back(), 1.0f);
  EXPECT_LT(growth, 192u << 20) << growth;
}

// The project with its own harmony, written as a user's export would be and read
// back by outside tools.
TEST(ScoreExportOutside, ReadersAcceptBothFiles) {
  for (const char* tool : {"xmllint", "qpdf", "pdffonts", "pdftotext", "pdfinfo", "pdftoppm"}) {
    if (!have(tool)) SUITE_MISSING_SETUP_TOOL(tool);
  }
  Project p = sample_project();
  estimate_harmony(p);
  ASSERT_FALSE(p.chords.empty());
  ASSERT_TRUE(p.validate());
  const testing_support::TempDir scratch;
  const std::filesystem::path folder = scratch.path();
  const auto xml_path = folder / "sample.musicxml";
  const auto pdf_path = folder / "sample.pdf";
  ASSERT_TRUE(base::write_file_atomically(xml_path, export_musicxml(p, 0, true)));
  const auto pdf = export_pdf(p, true);
  ASSERT_TRUE(pdf) << pdf.error();
  ASSERT_TRUE(base::write_file_atomically(
      pdf_path, std::span(reinterpret_cast<const std::byte*>(pdf->data()), pdf->size())));

  EXPECT_EQ(run_shell("xmllint --noout " + shell_quoted(xml_path) + " 2>&1").status, 0);
  const auto check = run_shell("qpdf --check " + shell_quoted(pdf_path) + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  const std::string fonts = run_shell("pdffonts " + shell_quoted(pdf_path)).output;
  std::size_t subsets = 0;
  for (std::size_t at = fonts.find("Identity-H"); at != std::string::npos;
       at = fonts.find("Identity-H", at + 1)) {
    ++subsets;
  }
  EXPECT_EQ(subsets, 1u) << fonts;  // the text font; music glyphs are outlines
  EXPECT_NE(fonts.find("yes yes"), std::string::npos) << fonts;  // embedded subset
  const std::string text = run_shell("pdftotext " + shell_quoted(pdf_path) + " - 2>&1").output;
  EXPECT_NE(text.find("Export Sample"), std::string::npos) << text;
  for (const Chord& c : p.chords) EXPECT_NE(text.find(c.label), std::string::npos) << c.label;
  const std::string info = run_shell("pdfinfo " + shell_quoted(pdf_path)).output;
  EXPECT_TRUE(std::regex_search(info, std::regex("Title: +Export Sample"))) << info;
  EXPECT_EQ(run_shell("pdftoppm -r 60 -png -f 1 -l 1 " + shell_quoted(pdf_path) + " " +
                      shell_quoted(folder / "page"))
                .status,
            0);
}

// A byte-order mark, bidi marks and an emoji in the title or a chord cost those
// characters only: the marks show as nothing, the emoji as the font's replacement,
// and the rest of the score is written.
TEST(ScoreExportOutside, MarksAndEmojiCostOnlyThemselves) {
  for (const char* tool : {"pdftotext", "pdfinfo"}) {
    if (!have(tool)) SUITE_MISSING_SETUP_TOOL(tool);
  }
  Project p = sample_project();
  p.title = "\uFEFFNocturne \u202Eop. 9\u200F \U0001F3B9";
  p.chords = {{0, 3840, "\u061CAm", 1.0f},
              {3840, 7680, "F\uFEFF", 1.0f},
              {7680, 11520, "C\u202E", 1.0f},
              {11520, 15360, "G\U0001F3B8", 1.0f}};
  ASSERT_TRUE(p.validate());
  const auto pdf = export_pdf(p, true);
  ASSERT_TRUE(pdf) << pdf.error();
  const testing_support::TempDir scratch;
  const auto pdf_path = scratch.path() / "marks.pdf";
  ASSERT_TRUE(base::write_file_atomically(
      pdf_path, std::span(reinterpret_cast<const std::byte*>(pdf->data()), pdf->size())));
  const std::string text = run_shell("pdftotext " + shell_quoted(pdf_path) + " - 2>&1").output;
  const std::string r = text.find("\uFFFD") != std::string::npos ? "\uFFFD" : "?";
  for (const std::string& shown : {"Nocturne op. 9 " + r, std::string("Am"), "G" + r})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in " << text;
  for (const char* hidden : {"\uFEFF", "\u202E", "\u200F", "\u061C"})
    EXPECT_EQ(text.find(hidden), std::string::npos) << text;
  const std::string info = run_shell("pdfinfo " + shell_quoted(pdf_path)).output;
  EXPECT_NE(info.find("Nocturne op. 9"), std::string::npos) << info;
}

}  // namespace
}  // namespace dovrel

namespace dovrel {
namespace {

// MuseScore reads the export and, writing it back, puts each harmony before the
// note at its offset: the mid-bar Am7/G follows the two first beats' six notes.
TEST(ScoreExportOutside, MuseScoreReadsTheHarmonies) {
  if (!have("mscore3")) SUITE_MISSING_SETUP_TOOL("mscore3");
  Project p = sample_project();
  p.chords = {{0, 1920, "C", 1.0f}, {1920, 3840, "Am7/G", 1.0f}, {3840, 7680, "Am", 1.0f}};
  const testing_support::TempDir scratch;
  const std::filesystem::path folder = scratch.path();
  const auto xml_path = folder / "harmonies.musicxml";
  const auto back_path = folder / "harmonies-rt.musicxml";
  ASSERT_TRUE(base::write_file_atomically(xml_path, export_musicxml(p, 0, true)));
  std::filesystem::remove(back_path);
  const auto run = run_shell("QT_QPA_PLATFORM=offscreen mscore3 -o " + shell_quoted(back_path) +
                             " " + shell_quoted(xml_path) + " 2>&1");
  EXPECT_EQ(run.output.find("is not a valid MusicXML file"), std::string::npos) << run.output;
  const std::string back = run_shell("cat " + shell_quoted(back_path)).output;
  ASSERT_EQ(count(back, "<harmony"), 3u) << run.output;
  const auto first_measure = back.find("<measure number=\"1\"");
  const auto second_measure = back.find("<measure number=\"2\"");
  const auto slash = back.find("<root-step>A</root-step>");
  ASSERT_NE(first_measure, std::string::npos);
  ASSERT_LT(slash, second_measure);
  EXPECT_EQ(count(back.substr(first_measure, slash - first_measure), "<note"), 6u);
  EXPECT_NE(back.find("<bass-step>G</bass-step>"), std::string::npos);
}

}  // namespace
}  // namespace dovrel
