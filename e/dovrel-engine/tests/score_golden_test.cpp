// The written MusicXML of a small project, fixed to the character, and read back
// by outside programs: xmllint, MuseScore 3 (its MIDI read with python3-mido) and
// LilyPond's musicxml2ly. Each outside check skips when its tool is absent.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "dovrel/domain/notation.h"
#include "score/musicxml.h"
#include "testing/commands.h"
#include "testing/setup_tools.h"
#include "testing/temp_dir.h"

namespace dovrel {
namespace {

// Builds a right-hand note unless told otherwise. The velocity is fixed at 90, so the playback
// test has one known loudness to compare for each note.
Note note(std::uint64_t start, std::uint64_t end, std::uint8_t pitch, Hand hand = Hand::Right) {
  Note n;
  n.start = start;
  n.end = end;
  n.pitch = pitch;
  n.hand = hand;
  n.velocity = 90;
  return n;
}

// Five bars on the triplet grid: a chord, three triplet eighths, a tie over the
// first bar line, left-hand notes, a tempo change in bar 2 and a new system at bar 5.
Project golden_project() {
  // At 960 ticks a quarter, a 4/4 bar is 3840 ticks. The tempo goes from 500,000 microseconds a
  // quarter (120 BPM) to 600,000 (100 BPM) at tick 4800, the second beat of bar 2. The result of
  // create is dereferenced unchecked, so this list must stay valid.
  const std::vector<Tempo> tempos{{0, 500'000}, {3840 + 960, 600'000}};
  Project p("Golden", *Clock::create(960, tempos, {}));
  p.end_tick = 5 * 3840;
  p.grid = Grid::Triplet;
  p.push_note(note(0, 960, 72));
  p.push_note(note(0, 960, 76));
  // A triplet eighth is a third of a quarter, 960 / 3 = 320 ticks, so these three notes fill beat
  // 2 exactly, from 960 to 1920.
  p.push_note(note(960, 1280, 74));
  p.push_note(note(1280, 1600, 76));
  p.push_note(note(1600, 1920, 77));
  // Covers the last beat of bar 1 (2880 to 3840) and the first of bar 2 (3840 to 4800), so the
  // score has to write it as two tied notes.
  p.push_note(note(2880, 4800, 79));
  p.push_note(note(0, 1920, 48, Hand::Left));
  p.push_note(note(4 * 3840, 5 * 3840, 41, Hand::Left));
  p.normalize();
  return p;
}

std::string golden_score() {
  // Lays out the fixed project and writes it with two chord symbols. The first keeps its default
  // place and root; the second stands at offset 1920 in the measure with index 1. The tests below
  // share this text, so a change here also calls for a new golden file.
  const ScoreLayout layout = build_score(golden_project());
  score::ScoreHarmony c;
  c.kind = "major";
  c.kind_text = "";
  score::ScoreHarmony g7;
  g7.measure_index = 1;
  g7.offset = 1920;
  g7.root_step = score::Step::G;
  g7.kind = "dominant";
  g7.kind_text = "7";
  return score::write_musicxml(layout.timeline, {c, g7}, false);
}

// Reads in binary so that line ends stay as they are stored. A file that can't be opened gives an
// empty string, which shows up as a mismatch in the golden test.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ScoreGolden, WrittenTextMatchesTheGoldenFile) {
  const std::string xml = golden_score();
  const std::string golden = read_text(std::string(DOVREL_FIXTURES_DIR) + "/golden.musicxml");
  if (xml != golden) {
    // Written only on a mismatch, so the new text can be compared with the golden file. The
    // temporary stream closes at the end of the statement.
    std::ofstream("golden.actual.musicxml", std::ios::binary) << xml;  // in the build tree
  }
  EXPECT_EQ(xml, golden);
}

using testing_support::run_shell;
using testing_support::shell_quoted;

bool has_program(const char* name) {
  return run_shell(std::string("command -v ") + name + " >/dev/null 2>&1").status == 0;
}

// Prints the ticks per quarter first, then onset, pitch and velocity for each sounding note.
// Message times are deltas, so they are summed per track; a note_on with velocity 0 means note off
// and is left out.
constexpr const char* kMidoNotes = R"(import sys
import mido
m = mido.MidiFile(sys.argv[1])
print(m.ticks_per_beat)
for track in m.tracks:
    now = 0
    for msg in track:
        now += msg.time
        if msg.type == "note_on" and msg.velocity > 0:
            print(now, msg.note, msg.velocity)
)";

TEST(ScoreGolden, MuseScoreReadsOurNotesBack) {
  if (!has_program("mscore3")) SUITE_MISSING_SETUP_TOOL("mscore3");
  if (run_shell("/usr/bin/python3 -c 'import mido' 2>/dev/null").status != 0)
    SUITE_MISSING_SETUP_TOOL("python3-mido");
  const testing_support::TempDir dir;
  std::ofstream(dir / "s.musicxml", std::ios::binary) << golden_score();
  std::ofstream(dir / "notes.py") << kMidoNotes;
  // The offscreen platform lets MuseScore run without a display. Its error stream is joined to the
  // output, so the message looked for below is found on either stream.
  const auto convert = run_shell("cd " + shell_quoted(dir.path()) +
                                 " && QT_QPA_PLATFORM=offscreen mscore3 -o s.mid s.musicxml 2>&1");
  ASSERT_EQ(convert.status, 0) << convert.output;
  EXPECT_EQ(convert.output.find("is not a valid MusicXML file"), std::string::npos)
      << convert.output;
  const auto read = run_shell("/usr/bin/python3 " + shell_quoted(dir / "notes.py") + " " +
                              shell_quoted(dir / "s.mid"));
  ASSERT_EQ(read.status, 0);
  std::istringstream lines(read.output);
  std::uint64_t ppq = 0;
  lines >> ppq;
  // A failed read also leaves 0 here, so this stops the test before the rescaling uses a
  // meaningless resolution.
  ASSERT_GT(ppq, 0u);
  struct Heard {
    std::uint64_t onset;
    int pitch;
    int velocity;
    // Orders by onset and then by pitch, so notes that start together, such as 48, 72 and 76 at
    // tick 0, line up in both lists.
    bool operator<(const Heard& o) const {
      return onset != o.onset ? onset < o.onset : pitch < o.pitch;
    }
  };
  std::vector<Heard> heard;
  for (Heard h{}; lines >> h.onset >> h.pitch >> h.velocity;) heard.push_back(h);
  std::sort(heard.begin(), heard.end());
  // Every note once (the tie over the bar line merged), at its onset rescaled.
  const Project p = golden_project();
  std::vector<Heard> expected;
  // Rescales from the project's 960 ticks a quarter to the file's. With 480 in the file, the
  // triplet at 1280 is expected at 1280 * 480 / 960 = 640.
  for (const Note& n : p.notes)
    expected.push_back({n.start * ppq / p.clock.ppq(), n.pitch, n.velocity});
  std::sort(expected.begin(), expected.end());
  // Eight notes are expected; a tie read back as two notes would make nine. Equal sizes also keep
  // the indexed loop within both lists.
  ASSERT_EQ(heard.size(), expected.size()) << read.output;
  for (std::size_t i = 0; i < heard.size(); ++i) {
    EXPECT_EQ(heard[i].onset, expected[i].onset) << i;
    EXPECT_EQ(heard[i].pitch, expected[i].pitch) << i;
    EXPECT_NEAR(heard[i].velocity, expected[i].velocity, 1) << i;
  }
}

TEST(ScoreGolden, LilyPondEngravesTheText) {
  if (!has_program("musicxml2ly") || !has_program("lilypond")) SUITE_MISSING_SETUP_TOOL("lilypond");
  const testing_support::TempDir dir;
  std::ofstream(dir / "s.musicxml", std::ios::binary) << golden_score();
  // The && chain fails if either the conversion or the engraving fails. The output is thrown away,
  // so the exit status alone decides.
  const auto engrave =
      run_shell("cd " + shell_quoted(dir.path()) +
                " && musicxml2ly s.musicxml >/dev/null 2>&1 && lilypond s.ly >/dev/null 2>&1");
  EXPECT_EQ(engrave.status, 0);
}

TEST(ScoreGolden, OutsideParserAcceptsTheText) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) SUITE_MISSING_SETUP_TOOL("xmllint");
  const testing_support::TempDir dir;
  const auto path = dir / "outside.musicxml";
  { std::ofstream(path, std::ios::binary) << golden_score(); }
  // Checks that the text is well-formed, not that it follows a schema. The --nonet option keeps
  // the parser from fetching a DTD over the network. The inner block above closes the file before
  // this runs.
  EXPECT_EQ(std::system(("xmllint --noout --nonet " + shell_quoted(path.string())).c_str()), 0);
}

TEST(ScoreGolden, ControlCharactersInTheTitleKeepTheFileReadable) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) SUITE_MISSING_SETUP_TOOL("xmllint");
  score::ScoreTimeline t = score::ScoreTimeline::new_timeline(0);
  // XML 1.0 doesn't allow the characters 0x01 and 0x1b, so copying the title unchanged would make
  // the parser fail. The literal is split because a hex escape would otherwise take in the
  // following 1. The length 7 counts four letters, two control characters and that digit.
  t.title = std::string(
      "take\x01\x1b"
      "1",
      7);
  const testing_support::TempDir dir;
  const auto path = dir / "control.musicxml";
  { std::ofstream(path, std::ios::binary) << score::write_musicxml(t, {}, false); }
  EXPECT_EQ(
      std::system(
          ("xmllint --noout --nonet " + shell_quoted(path.string()) + " 2>/dev/null").c_str()),
      0);
}

}  // namespace
}  // namespace dovrel
