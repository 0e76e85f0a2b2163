// Written MusicXML as MuseScore 3 reads it; skips when mscore3 is absent.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "score/grand_staff.h"
#include "score/musicxml.h"
#include "testing/commands.h"
#include "testing/setup_tools.h"
#include "testing/temp_dir.h"

namespace score {
namespace {

using testing_support::run_shell;
using testing_support::shell_quoted;

// Round trip through a real reader: a measure with both repeats and both ending marks must convert
// to MIDI without complaint.
TEST(MusicXmlOutside, MuseScoreAcceptsEndingsBesideRepeats) {
  if (run_shell("command -v mscore3 >/dev/null 2>&1").status != 0)
    SUITE_MISSING_SETUP_TOOL("mscore3");
  ScoreTimeline t = ScoreTimeline::new_timeline(0);
  ScorePart part;
  part.id = "P1";
  part.name = "Keyboard";
  MeasureAttributes a = grand_staff_attributes();
  a.divisions = 480;
  for (int i = 0; i < 2; ++i) {
    Measure m = Measure::new_measure(std::to_string(i + 1), a);
    ScoreRest whole;
    whole.event_id = t.take_next_id();
    whole.duration = 1920;
    m.events.emplace_back(whole);
    // The copy keeps onset and duration, so both staves are full for 1920 ticks, four quarters at
    // 480. It needs an id of its own.
    ScoreRest lower = whole;
    lower.event_id = t.take_next_id();
    lower.staff = 2;
    lower.voice = 2;
    m.events.emplace_back(lower);
    part.measures.push_back(std::move(m));
  }
  part.measures[0].start_repeat = true;
  // The 0, 0 entry is written as the left start, the 1, 1 entry as the right stop.
  part.measures[0].endings = {Ending{{1}, 0, 0}};
  part.measures[0].end_repeat = true;
  part.measures[0].endings.push_back(Ending{{1}, 1, 1});
  t.parts.push_back(std::move(part));

  const testing_support::TempDir dir;
  // The temporary stream closes at the end of this statement, so the file is complete before
  // mscore3 opens it.
  std::ofstream(dir / "s.musicxml", std::ios::binary) << write_musicxml(t, {}, false);
  const auto convert = run_shell("cd " + shell_quoted(dir.path()) +
                                 " && QT_QPA_PLATFORM=offscreen mscore3 -o s.mid s.musicxml 2>&1");
  EXPECT_EQ(convert.status, 0) << convert.output;
  // Searched apart from the exit status, so the message fails the test even when the status is 0.
  EXPECT_EQ(convert.output.find("is not a valid MusicXML file"), std::string::npos)
      << convert.output;
}

}  // namespace
}  // namespace score
