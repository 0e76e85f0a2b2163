/*
 * Covers the export path from document to file: publish_export puts bytes in place,
 * key_signature_to_midi turns key texts into signature numbers, and text_tab lays out a document
 * that export_text_tab then publishes. The file tests check that a refused or failed write changes
 * nothing in the folder. Some of them alter process-wide state, such as the umask, the file size
 * limit or the current folder, and put it back before other checks run.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "grumbolt/service/export/key_signature_midi.h"
#include "grumbolt/service/export/publish_export.h"
#include "grumbolt/service/export/text_tab.h"
#include "harmony/chord_symbol.h"
#include "testing/temp_dir.h"

namespace grumbolt {
namespace {

namespace fs = std::filesystem;

// Reads in binary so the bytes are compared as written. A file that cannot be opened also reads as
// empty text, which is why the empty export is checked with exists as well.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Looks at the folder's own entries only, not at subfolders.
bool has_temporaries(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".grumbolt-export-")) return true;
  return false;
}

// Runs `body` in `folder` as the current folder.
template <typename Body>
void inside(const fs::path& folder, Body body) {
  // The current folder belongs to the whole process. A failed ASSERT in body returns from body
  // only, so the old folder is still restored.
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  body();
  fs::current_path(before);
}

TEST(PublishExport, WritesReplacesAndRefuses) {
  testing_support::TempDir dir;
  const fs::path file = dir / "line.txt";
  // The first text is longer than the second, so bytes left behind by writing over the old file
  // would show.
  ASSERT_TRUE(publish_export(file, std::string_view("first version, longer")));
  ASSERT_TRUE(publish_export(file, std::string_view("second")));
  EXPECT_EQ(read_text(file), "second");
  ASSERT_TRUE(publish_export(dir / "empty.txt", std::string_view()));
  EXPECT_TRUE(fs::exists(dir / "empty.txt"));
  EXPECT_EQ(fs::file_size(dir / "empty.txt"), 0u);
  // A bare file name has no parent folder in its path and must land in the current one.
  inside(dir.path(), [] { ASSERT_TRUE(publish_export("bare.txt", std::string_view("here"))); });
  EXPECT_EQ(read_text(dir / "bare.txt"), "here");

  const fs::path missing = dir / "no such folder";
  auto absent = publish_export(missing / "x.txt", std::string_view("x"));
  ASSERT_FALSE(absent);
  EXPECT_EQ(absent.error(), "Export folder '" + missing.string() + "' does not exist.");
  // The refusal must not create the folder it found missing.
  EXPECT_FALSE(fs::exists(missing));

  fs::create_directory(dir / "a folder");
  auto folder = publish_export(dir / "a folder", std::string_view("x"));
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Export path must name a regular file.");
  EXPECT_FALSE(has_temporaries(dir.path()));
}

TEST(PublishExport, NewFileTakesTheUmaskMode) {
  testing_support::TempDir dir;
  // The mask is restored before the first ASSERT, so a failure cannot leave it changed for later
  // tests.
  const mode_t old_mask = ::umask(022);
  const fs::path file = dir / "tab.txt";
  const bool written = publish_export(file, std::string_view("x")).has_value();
  ::umask(old_mask);
  ASSERT_TRUE(written);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // 0666 with mask 022 leaves 0644; a temporary made by mkstemp would have 0600, so the mode shows
  // that the umask was applied.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A write that fails halfway (the process's file size limit, which binds root
// too) leaves the old file and no temporary.
TEST(PublishExport, FailedWriteLeavesTheOldFile) {
  testing_support::TempDir dir;
  const fs::path file = dir / "tab.txt";
  ASSERT_TRUE(publish_export(file, std::string_view("old")));
  struct rlimit before {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default SIGXFSZ ends the process when the limit is passed; ignored, it lets the write
  // return an error that publish_export can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // Only the soft limit is lowered, so the process may raise it again afterwards. 16 bytes are far
  // fewer than the 4096 to be written.
  small.rlim_cur = 16;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto refused = publish_export(file, std::string(4096, 'n'));
  ::setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(refused);
  // The message names the temporary, which shows that the failure came while writing it and not
  // from an earlier check of the path.
  EXPECT_NE(refused.error().find(".grumbolt-export-"), std::string::npos) << refused.error();
  EXPECT_EQ(read_text(file), "old");
  EXPECT_FALSE(has_temporaries(dir.path()));
}

// Blanks around both texts are ignored. The mode may be in any case, but the tonic may not: "f#"
// and "CB" are refused.
TEST(KeySignatureToMidi, TonicAndModeTexts) {
  struct Case {
    const char* tonic;
    const char* mode;
    std::optional<MidiKeySignature> value;
  };
  // The value counts sharps, or flats when negative, and minor has three fewer than major on the
  // same tonic: F# is 6 in major and 3 in minor. Results outside -7..7 move by 12 to the
  // equivalent key, so Fb major goes from -8 to 4 and Gb minor from -9 to 3.
  const Case cases[] = {
      {" F# ", "Minor", MidiKeySignature{3, true}},
      {"f#", "minor", std::nullopt},
      {"F##", "major", std::nullopt},
      {"H", "major", std::nullopt},
      {"C", "dorian", std::nullopt},
      {"C", " MAJOR ", MidiKeySignature{0, false}},
      {"B#", "major", MidiKeySignature{0, false}},
      {"E#", "major", MidiKeySignature{-1, false}},
      {"Cb", "major", MidiKeySignature{-7, false}},
      {"C#", "major", MidiKeySignature{7, false}},
      {"Fb", "major", MidiKeySignature{4, false}},
      {"A#", "major", MidiKeySignature{-2, false}},
      {"A", "minor", MidiKeySignature{0, true}},
      {"Ab", "minor", MidiKeySignature{-7, true}},
      {"A#", "minor", MidiKeySignature{7, true}},
      {"Fb", "minor", MidiKeySignature{1, true}},
      {"B#", "minor", MidiKeySignature{-3, true}},
      {"Gb", "minor", MidiKeySignature{3, true}},
      {"CB", "major", std::nullopt},
      {"", "major", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(key_signature_to_midi(KeySignature{c.tonic, c.mode, 0.5f}), c.value)
        << "'" << c.tonic << "' " << c.mode;
  EXPECT_EQ(key_signature_to_midi(std::nullopt), std::nullopt);
}

BassExportDocument groove() {
  BassExportDocument d;
  d.title = "  Groove ";
  d.tuningLabel = "standard";
  d.tempo = 98.0f;
  d.notes = {{-0.2, 0.5, 28, 90}, {1.2345, 0.0004, 40, 100}};
  // Lanes run from the highest string to the lowest, so the third is A and the fourth E. The
  // second value of a lane note is its index in the notes, and the stem's technique is found by
  // it: index 1 is the slide.
  d.lanes = {{}, {}, {{1, 1, 1.2345, 0.0004, 40, 100, 2}}, {{1, 0, -0.2, 0.5, 28, 90, 0}}};
  ExportStem stem;
  stem.name = "bass";
  stem.notes.resize(2);
  stem.notes[1].technique = "slide";
  d.stems = {stem};
  ChordRegion em;
  em.chord = harmony::parse_chord_symbol("Em").value();
  em.startMs = 0;
  em.endMs = 2000;
  em.confidence = 0.5f;
  // This region gets no chord, and the text shows it as N.
  ChordRegion none;
  none.startMs = 2000;
  none.endMs = 2500;
  none.confidence = 1.0f;
  d.chords = {em, none};
  return d;
}

TEST(TextTab, WholeDocument) {
  // A start of -0.2 s prints as 0 while its length stays 500; 1234.5 ms rounds up to 1235 and 0.4
  // ms down to 0. The fret comes from the lane and is not worked out from the pitch, since 40 on
  // the A string would be fret 7.
  EXPECT_EQ(text_tab(groove()),
            "Groove\nTuning: E A D G | Tempo: 98.0 BPM\n"
            "\nBass notes\nPitch\tStart ms\tDuration ms\tVelocity\n"
            "E1\t0\t500\t90\n"
            "E2\t1235\t0\t100\n"
            "\nBass tab\nString\tFret\tStart ms\tDuration ms\tTechnique\n"
            "A\t2\t1235\t0\tslide\n"
            "E\t0\t0\t500\tnormal\n"
            "\nChords\nChord\tStart ms\tEnd ms\tConfidence\n"
            "Em\t0\t2000\t0.50\n"
            "N\t2000\t2500\t1.00\n");
}

TEST(TextTab, EdgesOfTheDocument) {
  // A blank title falls back to a default, and without lanes or chords those two sections are left
  // out with their headings.
  BassExportDocument empty;
  empty.title = " \t ";
  empty.tempo = 120.0f;
  EXPECT_EQ(text_tab(empty),
            "Grumbolt Draft\nTuning: E A D G | Tempo: 120.0 BPM\n"
            "\nBass notes\nPitch\tStart ms\tDuration ms\tVelocity\n");

  // An empty session still has one lane per string.
  const auto session_text = text_tab(BassExportDocument::from_session(BassSession{}));
  EXPECT_NE(session_text.find("\nBass tab\nString\tFret"), std::string::npos) << session_text;

  // Unknown label: standard names, "?" for a fifth lane; no "bass" stem: normal.
  BassExportDocument odd = groove();
  odd.tuningLabel = "baritone";
  odd.tempo = 97.3f;
  // Stem names are matched by case, so "Bass" is not the bass stem and the slide is lost.
  odd.stems[0].name = "Bass";
  odd.lanes.push_back({{1, 1, 3.0, 0.25, 23, 80, 0}});
  odd.chords.clear();
  const std::string text = text_tab(odd);
  EXPECT_TRUE(text.starts_with("Groove\nTuning: E A D G | Tempo: 97.3 BPM\n")) << text;
  EXPECT_NE(text.find("A\t2\t1235\t0\tnormal\n"), std::string::npos) << text;
  // Ending on the tab row also proves that an empty chord list prints no heading.
  EXPECT_TRUE(text.ends_with("?\t0\t3000\t250\tnormal\n")) << text;

  BassExportDocument five = groove();
  // The header's string names follow the label, so B appears although the document has only four
  // lanes.
  five.tuningLabel = "standard-5";
  EXPECT_TRUE(text_tab(five).starts_with("Groove\nTuning: B E A D G | Tempo: 98.0 BPM\n"));
}

TEST(TextTab, ExportPublishesTheText) {
  testing_support::TempDir dir;
  ASSERT_TRUE(export_text_tab(groove(), dir / "groove.txt"));
  EXPECT_EQ(read_text(dir / "groove.txt"), text_tab(groove()));
  // The refusal of publish_export is passed on to the caller.
  auto refused = export_text_tab(groove(), dir / "missing" / "groove.txt");
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("Export folder '")) << refused.error();
}

}  // namespace
}  // namespace grumbolt
