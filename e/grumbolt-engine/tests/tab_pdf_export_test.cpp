/*
 * Follows a bass session from its document to a tablature PDF. The first tests cover the small
 * conversions of tuning label, key and grid; the next ones check how build_tab_export turns lanes
 * of events into strings of notes plus an engraving request. The last test writes real files into
 * a temporary folder and checks the error texts for unusable targets.
 */
#include "grumbolt/service/export/tab_pdf_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "testing/temp_dir.h"

namespace grumbolt {
namespace {

namespace tab = engrave::tab;

TEST(TabExportRequest, TuningLabels) {
  struct Case {
    const char* label;
    tab::TabTuning tuning;
  };
  // Case, outer blanks and the choice of space, hyphen or underscore make no difference, and the
  // trimming includes the ideographic and no-break spaces. Labels that are not recognised, such as
  // 5string, fall back to the four-string tuning.
  const Case cases[] = {
      {" Drop_D ", tab::TabTuning::drop_d()},           {"drop d", tab::TabTuning::drop_d()},
      {"STANDARD-5", tab::TabTuning::standard5()},      {"standard_5", tab::TabTuning::standard5()},
      {"standard-4", tab::TabTuning::standard4()},      {"standard", tab::TabTuning::standard4()},
      {"5string", tab::TabTuning::standard4()},         {"", tab::TabTuning::standard4()},
      {"\u3000drop-d\u00A0", tab::TabTuning::drop_d()},
  };
  for (const Case& c : cases) EXPECT_EQ(tab_tuning_for_label(c.label), c.tuning) << c.label;
}

TEST(TabExportRequest, KeyText) {
  struct Case {
    std::optional<KeySignature> key;
    std::optional<std::string> text;
  };
  // The mode is lowercased while the tonic keeps its case. A mode other than major or minor, or a
  // blank tonic, gives no text at all.
  const Case cases[] = {
      {KeySignature{"E", "Minor"}, "E minor"},     {KeySignature{" Bb ", " major "}, "Bb major"},
      {KeySignature{"E", "dorian"}, std::nullopt}, {KeySignature{"E", "unknown"}, std::nullopt},
      {KeySignature{"  ", "major"}, std::nullopt}, {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(tab_key_text(c.key), c.text);
}

TEST(TabExportRequest, GridSteps) {
  // The unit is a quarter note, so a sixteenth is 0.25.
  EXPECT_EQ(tab_grid_step(BassGrid::Quarter), 1.0f);
  EXPECT_EQ(tab_grid_step(BassGrid::Eighth), 0.5f);
  EXPECT_EQ(tab_grid_step(BassGrid::Sixteenth), 0.25f);
  EXPECT_EQ(tab_grid_step(BassGrid::ThirtySecond), 0.125f);
}

BassExportDocument document_with_lanes() {
  BassExportDocument doc;
  doc.title = " Groove";
  doc.tuningLabel = "standard";
  doc.tempo = 96.0f;
  ExportStem stem;
  stem.name = "bass";
  stem.notes.resize(2);
  stem.notes[0].technique = "POP";
  stem.notes[1].technique = "hammer-on";
  doc.stems = {stem};
  TabEvent popped{1, 0, 1.5, 0.25, 40, 100, 5};
  // Points at note 7 of a stem with two notes, so it finds no technique; the negative start and
  // the NaN duration both become 0 ms.
  TabEvent past{1, 7, -1.0, std::nan(""), 40, 100, 3};
  // 1e30 s does not fit in 64-bit milliseconds and is held at the maximum, while 0.4 ms comes out
  // as 0.
  TabEvent hammer{1, 1, 1e30, 0.0004, 40, 100, 2};
  // Its second field names the hammer-on note too, but the first field is 2 instead of 1, so the
  // technique is not taken over.
  TabEvent other_kind{2, 1, 2.0, 0.5, 40, 100, 2};
  doc.lanes = {{popped, past}, {}, {hammer, other_kind}, {}};
  ChordRegion am;
  am.chord = harmony::ChordSymbol{"Am", {0, 3, 7}, 9};
  am.startMs = 250;
  // Left without a chord symbol; the export names such a region N.
  ChordRegion none;
  none.startMs = 4000;
  doc.chords = {am, none};
  return doc;
}

TEST(TabExportRequest, LanesBecomeStringsWithTechniqueCodes) {
  const TabExport out = build_tab_export(document_with_lanes(), BassGrid::Sixteenth);
  ASSERT_EQ(out.strings.size(), 4u);
  ASSERT_EQ(out.strings[0].size(), 2u);
  const tab::TabNote& popped = out.strings[0][0];
  EXPECT_EQ(popped.start_ms, 1500u);
  EXPECT_EQ(popped.duration_ms, 250u);
  EXPECT_EQ(popped.fret, 5);
  // Popped notes share the slap code, and the technique name is matched without regard to case.
  EXPECT_EQ(popped.technique, tab::TabTechnique::Slap);
  const tab::TabNote& past = out.strings[0][1];
  EXPECT_EQ(past.start_ms, 0u);
  EXPECT_EQ(past.duration_ms, 0u);
  EXPECT_EQ(past.technique, tab::TabTechnique::None);
  ASSERT_EQ(out.strings[2].size(), 2u);
  EXPECT_EQ(out.strings[2][0].start_ms, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(out.strings[2][0].duration_ms, 0u);
  EXPECT_EQ(out.strings[2][0].technique, tab::TabTechnique::HammerOn);
  EXPECT_EQ(out.strings[2][1].technique, tab::TabTechnique::None);

  const tab::TabEngraveRequest& r = out.request;
  // A title with text keeps its leading space; only a wholly blank one is dropped, as the next
  // test shows.
  EXPECT_EQ(r.title, " Groove");
  EXPECT_EQ(r.time_signature, "4/4");
  EXPECT_EQ(r.tempo, 96.0f);
  EXPECT_EQ(r.credit, "Transcribed with Grumbolt");
  EXPECT_TRUE(r.snap);
  EXPECT_EQ(r.grid_step, 0.25f);
  ASSERT_EQ(r.chords.size(), 2u);
  EXPECT_EQ(r.chords[0].name, "Am");
  EXPECT_EQ(r.chords[0].start_ms, 250u);
  EXPECT_EQ(r.chords[1].name, "N");
  EXPECT_EQ(r.chords[1].start_ms, 4000u);
}

TEST(TabExportRequest, BlankTitleAndNoLanes) {
  BassExportDocument doc;
  doc.title = "   ";
  doc.tuningLabel = "STANDARD-5";
  const TabExport out = build_tab_export(doc, BassGrid::Quarter);
  EXPECT_FALSE(out.request.title);
  // With no lanes in the document, the number of strings follows from the tuning label.
  ASSERT_EQ(out.strings.size(), 5u);
  for (const auto& s : out.strings) EXPECT_TRUE(s.empty());
}

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(TabExport, WritesThePdfOrSaysWhyNot) {
  testing_support::TempDir dir;
  const auto target = dir / "groove.pdf";
  ASSERT_TRUE(export_tab_pdf(document_with_lanes(), target, BassGrid::Sixteenth));
  const std::string pdf = read_text(target);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(pdf.rfind("%PDF-1.5\n", 0), 0u);
  EXPECT_NE(pdf.find("(Transcribed with Grumbolt) Tj"), std::string::npos);
  EXPECT_NE(pdf.find("(Am) Tj"), std::string::npos);
  // The PDF is the sole entry, so no temporary file stays behind. The count has to come before the
  // later exports add to the folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);

  // An empty session still prints one empty bar.
  ASSERT_TRUE(export_tab_pdf(BassExportDocument{}, dir / "empty.pdf", BassGrid::Eighth));

  const auto missing = dir / "absent" / "x.pdf";
  EXPECT_EQ(export_tab_pdf(BassExportDocument{}, missing, BassGrid::Eighth).error(),
            "Export folder '" + (dir / "absent").string() + "' does not exist.");
  std::filesystem::create_directory(dir / "folder.pdf");
  EXPECT_EQ(export_tab_pdf(BassExportDocument{}, dir / "folder.pdf", BassGrid::Eighth).error(),
            "Export path must name a regular file.");
}

}  // namespace
}  // namespace grumbolt
