// The written MusicXML of a small project, fixed to the character, and read back
// by an outside XML parser.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "dovrel/domain/notation.h"
#include "score/musicxml.h"

namespace dovrel {
namespace {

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
std::string golden_score() {
  const std::vector<Tempo> tempos{{0, 500'000}, {3840 + 960, 600'000}};
  Project p("Golden", *Clock::create(960, tempos, {}));
  p.end_tick = 5 * 3840;
  p.grid = Grid::Triplet;
  p.push_note(note(0, 960, 72));
  p.push_note(note(0, 960, 76));
  p.push_note(note(960, 1280, 74));
  p.push_note(note(1280, 1600, 76));
  p.push_note(note(1600, 1920, 77));
  p.push_note(note(2880, 4800, 79));
  p.push_note(note(0, 1920, 48, Hand::Left));
  p.push_note(note(4 * 3840, 5 * 3840, 41, Hand::Left));
  p.normalize();
  const ScoreLayout layout = build_score(p);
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
    std::ofstream("golden.actual.musicxml", std::ios::binary) << xml;  // in the build tree
  }
  EXPECT_EQ(xml, golden);
}

TEST(ScoreGolden, OutsideParserAcceptsTheText) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  const std::string xml = golden_score();
  {
    std::ofstream("outside.musicxml", std::ios::binary) << xml;
  }
  EXPECT_EQ(std::system("xmllint --noout --nonet outside.musicxml"), 0);
}

TEST(ScoreGolden, ControlCharactersInTheTitleKeepTheFileReadable) {
  if (std::system("command -v xmllint >/dev/null 2>&1") != 0) GTEST_SKIP() << "xmllint is not installed";
  score::ScoreTimeline t = score::ScoreTimeline::new_timeline(0);
  t.title = std::string("take\x01\x1b" "1", 7);
  {
    std::ofstream("control.musicxml", std::ios::binary) << score::write_musicxml(t, {}, false);
  }
  EXPECT_EQ(std::system("xmllint --noout --nonet control.musicxml 2>/dev/null"), 0);
}

}  // namespace
}  // namespace dovrel
