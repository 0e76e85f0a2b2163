// A small real score written as a PDF into the build tree and read back by outside
// readers: qpdf, poppler's pdfinfo, pdftotext and pdftoppm.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "engrave/staff/page.h"
#include "score/grand_staff.h"
#include "testing/commands.h"
#include "testing/pictures.h"
#include "testing/setup_tools.h"

namespace engrave {
namespace {

using score::Step;
using testing_support::run_shell;
using testing_support::shell_quoted;

// The shell's own lookup exits with 0 only when the name resolves, and its output is thrown away.
// The name enters the command line as it stands, so it must be a plain word.
bool have(const char* tool) {
  return run_shell(std::string("command -v ") + tool + " >/dev/null").status == 0;
}

score::ScoreNote note(std::uint64_t id, std::uint32_t onset, std::uint32_t duration, Step step,
                      std::int8_t octave, std::int8_t alter = 0, std::uint8_t staff = 1) {
  score::ScoreNote n;
  n.event_id = id;
  n.onset = onset;
  n.duration = duration;
  n.pitch = {step, alter, octave};
  n.staff = staff;
  return n;
}

// Fourteen measures in G major at 2 divisions: melody over a bass, a chord with a
// second, a tie over a barline, dotted notes, eighths, rests and ledger lines.
score::ScoreTimeline sample_score(std::optional<std::string> title) {
  score::ScoreTimeline score = score::ScoreTimeline::new_timeline(0);
  score.title = std::move(title);
  score::ScorePart part;
  part.id = "P1";
  part.name = "Piano";
  // One counter runs through all measures and both staves, so each event gets a distinct id.
  std::uint64_t id = 1;
  const Step melody[] = {Step::G, Step::A, Step::B, Step::D, Step::E, Step::F, Step::C};
  for (int i = 0; i < 14; ++i) {
    score::MeasureAttributes a = score::grand_staff_attributes();
    // With 2 divisions a quarter lasts 2 units and an eighth 1, so a measure's length is twice its
    // beats; from index 10 on it is 6.
    a.divisions = 2;
    a.fifths = 1;
    if (i >= 10) a.beats = 3;
    score::Measure m = score::Measure::new_measure(std::to_string(i + 1), a);
    const std::uint32_t length = 2 * a.beats;
    if (i == 0) {
      score::MeasureDirection tempo;
      tempo.beat_unit = "quarter";
      tempo.per_minute = "120";
      m.directions.push_back(tempo);
    }
    if (i % 4 == 3) {
      m.events.emplace_back(note(id++, 0, 3, Step::B, 4));
      m.events.emplace_back(note(id++, 0, 3, Step::C, 5));  // a second
      m.events.emplace_back(note(id++, 3, 1, Step::D, 5));
      m.events.emplace_back(note(id++, 4, 1, Step::F, 5, 0));  // a natural against the key
      m.events.emplace_back(note(id++, 5, 1, Step::G, 5));
      // In a measure of 6 units this onset would fall on the barline, so measure 12 goes without
      // the note.
      if (length > 6) m.events.emplace_back(note(id++, 6, 2, Step::D, 6));  // ledger lines
    } else {
      for (std::uint32_t t = 0; t < length; t += 2) {
        score::ScoreNote n = note(id++, t, 2, melody[(i + t) % 7], 5);
        if (i == 1 && t + 2 == length) n.tie_start = true;
        m.events.emplace_back(n);
      }
      if (i == 2) {
        score::ScoreNote& first = std::get<score::ScoreNote>(m.events.front().value);
        // A tie needs the same pitch on both sides, so this repeats the index of measure 2's last
        // note, where t = length - 2. For length 8 it is (1 + 6) % 7 = 0, a G; the melody alone
        // would start measure 3 on B.
        first.pitch = {melody[(1 + length - 2) % 7], 0, 5};
        first.tie_stop = true;
      }
    }
    if (i == 5) {
      m.events.emplace_back(score::ScoreRest{std::nullopt, id++, 0, length, 1, 2});
    } else {
      m.events.emplace_back(note(id++, 0, length, i % 2 ? Step::D : Step::G, 3, 0, 2));
      m.events.emplace_back(note(id++, 0, length, Step::G, 2, 0, 2));
    }
    part.measures.push_back(std::move(m));
  }
  score.parts.push_back(std::move(part));
  return score;
}

std::filesystem::path write_pdf(const char* name, const std::vector<std::uint8_t>& bytes) {
  const auto path = testing_support::picture_path(name);
  // Binary mode keeps the bytes as they are, since the cross-reference offsets of a PDF count
  // them. The unnamed stream closes at the end of this statement, so the file is complete before
  // another program opens it.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

TEST(PageOutside, ReadersAcceptTheScoreAndFindItsTexts) {
  for (const char* tool : {"qpdf", "pdfinfo", "pdftotext", "pdftoppm"}) {
    if (!have(tool)) SUITE_MISSING_SETUP_TOOL(tool);
  }
  const std::vector<ChordLabel> chords{{"G", 0, 0}, {"D7", 0, 4}, {"Em", 1, 0}, {"C", 3, 2}};
  const auto bytes = render_score_pdf(sample_score("Evening Song in G"), chords);
  ASSERT_TRUE(bytes) << bytes.error();
  const auto path = write_pdf("score-sample.pdf", *bytes);
  const std::string file = shell_quoted(path);

  // qpdf exits with a nonzero status for warnings as well as errors. Its error stream is merged
  // into the output so that a failed check prints the cause.
  const auto check = run_shell("qpdf --check " + file + " 2>&1");
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos)
      << check.output;
  const auto info = run_shell("pdfinfo " + file + " 2>&1");
  EXPECT_TRUE(std::regex_search(info.output, std::regex(R"(PDF version:\s+1\.7\n)")))
      << info.output;
  EXPECT_TRUE(
      std::regex_search(info.output, std::regex(R"(Page size:\s+595\.28 x 841\.89 pts \(A4\))")))
      << info.output;
  const std::string text = run_shell("pdftotext -layout " + file + " - 2>&1").output;
  // 120 BPM comes from the metronome mark in measure 1, and 14 is the number given to the last
  // measure, so the search reaches both ends of the score.
  for (const char* expected : {"Evening Song in G", "120 BPM", "D7", "Em", "14"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  }
  const auto picture = testing_support::picture_path("score-sample");
  // pdftoppm adds the page number and the extension to this stem itself, hence the check for
  // -1.png.
  EXPECT_EQ(run_shell("pdftoppm -r 96 -png " + file + " " + shell_quoted(picture)).status, 0);
  EXPECT_TRUE(std::filesystem::exists(picture.string() + "-1.png"));

  // Without a title the page falls back to the word Untitled. A second file name leaves the first
  // PDF in place.
  const auto untitled = render_score_pdf(sample_score(std::nullopt), {});
  ASSERT_TRUE(untitled);
  const auto untitled_path = write_pdf("score-untitled.pdf", *untitled);
  const std::string untitled_text =
      run_shell("pdftotext " + shell_quoted(untitled_path) + " - 2>&1").output;
  EXPECT_NE(untitled_text.find("Untitled"), std::string::npos) << untitled_text;
}

}  // namespace
}  // namespace engrave
