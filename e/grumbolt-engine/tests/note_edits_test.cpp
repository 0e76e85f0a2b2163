/*
 * Checks the edits on bass notes: ordering, naming, moving in time, changing pitch or position,
 * and snapping to a beat grid. The note edits return their result, whereas sort_notes reorders its
 * argument in place and format_next_counter advances the counter it is given. On the tuning used,
 * strings 0 to 3 have open pitches 43, 38, 33 and 28, and a pitch is the open pitch plus the fret;
 * with frets up to 24 the range is 28 to 67. Quantizing is expected to agree with the grid step,
 * the snapping and the note order tested before it.
 */
#include "grumbolt/domain/note/note_edits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "note_helpers.h"

namespace grumbolt {
namespace {

using test::note;
constexpr Tuning kStandard = Tuning::Standard4;

// Pairs string and fret so that one comparison covers the whole position.
FretPosition where(const EditorNote& n) {
  return {n.string, n.fret};
}

// A key decides where the earlier ones tie: "x" leads by start 5, "y" by string 0, "z" by pitch
// 39, and the other four share start, string and pitch and fall to their ids. Ids compare as
// unsigned bytes, hence 0xC3 after "b".
TEST(NoteOrder, StartThenStringThenPitchThenIdBytes) {
  std::vector<EditorNote> notes = {
      note("b", 10, 20, 40, 1),        note("ab", 10, 20, 40, 1), note("a", 10, 20, 40, 1),
      note("z", 10, 20, 39, 1),        note("y", 10, 20, 50, 0),  note("x", 5, 20, 60, 3),
      note("\xC3\xA9", 10, 20, 40, 1),  // a byte above ASCII sorts after "b"
  };
  sort_notes(notes);
  std::vector<std::string> ids;
  for (const auto& n : notes) ids.push_back(n.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"x", "y", "z", "a", "ab", "b", "\xC3\xA9"}));
}

TEST(NoteIds, CounterIncrementsBeforeNaming) {
  // The counter holds the last number handed out, not the next one, so a start from 0 gives note-1
  // first.
  std::uint64_t counter = 0;
  EXPECT_EQ(format_next_counter(counter), "note-1");
  EXPECT_EQ(format_next_counter(counter), "note-2");
  EXPECT_EQ(counter, 2u);
}

TEST(MoveNote, KeepsLengthOfAtLeast25AndStaysInsideTheLimit) {
  // The extremes test the arithmetic: the negation of this minimum does not fit in int64, and a
  // move by kMax must end in a clamp, not in a wrapped time.
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::uint64_t start, end;
    std::int64_t delta;
    std::uint64_t limit;
    std::uint64_t want_start, want_end;
  };
  // With limit 10'000 a 500 ms note can start no later than 9500. With limit 300 it has no room,
  // so the start goes to 0 and the length wins over the limit.
  const Case cases[] = {
      {100, 110, 0, 10'000, 100, 125},           // a 10 ms note becomes 25 ms
      {100, 50, 40, 10'000, 140, 165},           // inverted times: 25 ms
      {1000, 1500, -300, 10'000, 700, 1200},     // plain move
      {1000, 1500, kMin, 10'000, 0, 500},        // huge negative: starts at 0
      {1000, 1500, kMax, 10'000, 9500, 10'000},  // huge positive: ends on the limit
      {1000, 1500, 0, 300, 0, 500},              // limit shorter than the note
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delta);
    const EditorNote in = note("n", c.start, c.end, 40, 1, 2);
    const EditorNote out = move_note_in_time(in, c.delta, c.limit);
    EXPECT_EQ(out.startMs, c.want_start);
    EXPECT_EQ(out.endMs, c.want_end);
    EXPECT_EQ(out.pitch, 40);
    EXPECT_EQ(out.id, "n");
  }
}

TEST(PitchEdits, FretTransposeStringShiftAndCycleKeepPitchOnTheTuning) {
  // Captureless lambdas convert to plain function pointers, so a row carries its edit together
  // with the fixed arguments; kStandard needs no capture because it is a namespace-scope constant.
  struct Case {
    const char* what;
    EditorNote (*edit)(const EditorNote&);
    EditorNote in;
    FretPosition want;
    std::int32_t want_pitch;
  };
  // Transposing keeps the string while it reaches: 38 - 2 = 36 is fret 3 on string 2. String 3
  // ends at 28 + 24 = 52, so pitch 53 goes to string 0, fret 53 - 43 = 10. Shifting keeps the fret
  // and lets the pitch change; cycling keeps the pitch and changes the position. Pitch 38 cannot
  // be played on string 0, its candidates are {1, 0}, {2, 5} and {3, 10}, and direction 0 takes
  // the second.
  const Case cases[] = {
      {"fret clamps string and fret",
       [](const EditorNote& n) { return set_note_fret(n, 30, kStandard); },
       note("n", 0, 100, 40, 9, 0),
       {3, 24},
       52},
      {"fret on own string",
       [](const EditorNote& n) { return set_note_fret(n, 3, kStandard); },
       note("n", 0, 100, 43, 0, 0),
       {0, 3},
       46},
      {"transpose leaves a string that cannot reach",
       [](const EditorNote& n) { return transpose_note(n, 1, kStandard); },
       note("n", 0, 100, 52, 3, 24),
       {0, 10},
       53},
      {"transpose stays on its string",
       [](const EditorNote& n) { return transpose_note(n, -2, kStandard); },
       note("n", 0, 100, 38, 2, 5),
       {2, 3},
       36},
      {"transpose stops at the range end",
       [](const EditorNote& n) { return transpose_note(n, 100, kStandard); },
       note("n", 0, 100, 60, 0, 17),
       {0, 24},
       67},
      {"transpose below the range",
       [](const EditorNote& n) {
         // The extreme step is clamped to the lowest pitch, 28, which is the open string 3.
         return transpose_note(n, std::numeric_limits<std::int32_t>::min(), kStandard);
       },
       note("n", 0, 100, 40, 1, 2),
       {3, 0},
       28},
      {"shift to a lower string keeps the fret",
       [](const EditorNote& n) { return shift_note_string(n, 1, kStandard); },
       note("n", 0, 100, 43, 1, 5),
       {2, 5},
       38},
      {"shift clamps to the last string",
       [](const EditorNote& n) { return shift_note_string(n, 100, kStandard); },
       note("n", 0, 100, 43, 1, 5),
       {3, 5},
       33},
      {"shift clamps to the first string",
       [](const EditorNote& n) {
         // The string clamps to 0 while the fret stays 5, so the pitch climbs from 28 + 5 = 33 to
         // 43 + 5 = 48.
         return shift_note_string(n, std::numeric_limits<std::int32_t>::min(), kStandard);
       },
       note("n", 0, 100, 33, 3, 5),
       {0, 5},
       48},
      {"cycle 0 without a candidate on its string takes the second",
       [](const EditorNote& n) { return cycle_note_position(n, 0, kStandard); },
       note("n", 0, 100, 38, 0, 0),
       {2, 5},
       38},
      {"cycle -1 goes to the nearest higher string",
       [](const EditorNote& n) { return cycle_note_position(n, -1, kStandard); },
       note("n", 0, 100, 43, 2, 10),
       {1, 5},
       43},
      {"cycle +1 goes to the nearest lower string",
       [](const EditorNote& n) { return cycle_note_position(n, 1, kStandard); },
       note("n", 0, 100, 43, 1, 5),
       {2, 10},
       43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EditorNote out = c.edit(c.in);
    EXPECT_EQ(where(out), c.want);
    EXPECT_EQ(out.pitch, c.want_pitch);
    EXPECT_EQ(out.startMs, c.in.startMs);
    EXPECT_EQ(out.velocity, c.in.velocity);
  }
}

// Whole notes are compared here, so an edit may not touch a single field. Directions -1 and +1
// stop at the outer strings instead of wrapping, and transposing by 0 leaves pitch 40 at {3, 12}
// although {1, 2} sounds the same.
TEST(PitchEdits, EditsWithNothingToDoReturnTheNoteUnchanged) {
  struct Case {
    const char* what;
    EditorNote (*edit)(const EditorNote&);
    EditorNote in;
  };
  const Case cases[] = {
      {"transpose at the range end",
       [](const EditorNote& n) { return transpose_note(n, 3, kStandard); },
       note("n", 0, 100, 67, 0, 24)},
      {"transpose by 0", [](const EditorNote& n) { return transpose_note(n, 0, kStandard); },
       note("n", 0, 100, 40, 3, 12)},
      {"shift the G string up",
       [](const EditorNote& n) { return shift_note_string(n, -1, kStandard); },
       note("n", 0, 100, 43, 0, 0)},
      {"cycle a pitch with one position",
       [](const EditorNote& n) { return cycle_note_position(n, 0, kStandard); },
       note("n", 0, 100, 28, 3, 0)},
      {"cycle -1 from the G string",
       [](const EditorNote& n) { return cycle_note_position(n, -1, kStandard); },
       note("n", 0, 100, 43, 0, 0)},
      {"cycle +1 from the E string",
       [](const EditorNote& n) { return cycle_note_position(n, 1, kStandard); },
       note("n", 0, 100, 43, 3, 15)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.edit(c.in), c.in) << c.what;
}

TEST(PitchEdits, CycleWithDirectionZeroWrapsThroughEveryPosition) {
  EditorNote n = note("n", 0, 100, 43, 0, 0);
  const FretPosition want[] = {{1, 5}, {2, 10}, {3, 15}, {0, 0}};
  for (const FretPosition& w : want) {
    // Each result is the next input. Pitch 43 has one position on each string, so the fourth step
    // is back at {0, 0}.
    n = cycle_note_position(n, 0, kStandard);
    EXPECT_EQ(where(n), w);
    EXPECT_EQ(n.pitch, 43);
  }
}

TEST(Grid, SnapRoundsToTheStepOrLeavesTheTime) {
  constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  constexpr auto kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t time;
    double step;
    std::uint64_t want;
  };
  // 62 / 125 = 0.496 rounds to 0 steps and 63 / 125 = 0.504 to 1; 100 / 62.5 = 1.6 gives 2 steps,
  // 125. A step that is zero, negative, NaN or infinite leaves the time as it was. For kMax and
  // 1e19 the nearest multiple is 2e19, beyond uint64, so kMax comes back.
  const Case cases[] = {
      {130, 125.0, 125}, {190, 125.0, 250}, {62, 125.0, 0},   {63, 125.0, 125}, {100, 62.5, 125},
      {130, 0.0, 130},   {130, kNan, 130},  {130, kInf, 130}, {130, -5.0, 130}, {kMax, 1e19, kMax},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(snap_to_grid(c.time, c.step), c.want) << c.time << " / " << c.step;
  }
}

TEST(Grid, StepFromGridAndTempo) {
  struct Case {
    BassGrid grid;
    bool known;
    float bpm;
    double step, tempo;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The step is 60000 / tempo divided by the notes in a beat: 60000 / 120 / 4 = 125 for
  // sixteenths. A known tempo is clamped to 20..300, so 1000 counts as 300 and 60000 / 300 / 8 =
  // 25. An unknown, NaN or negative tempo falls back to 120.
  const Case cases[] = {
      {BassGrid::Sixteenth, true, 120.0f, 125.0, 120.0},
      {BassGrid::Quarter, true, 120.0f, 500.0, 120.0},
      {BassGrid::Eighth, true, 90.0f, 60000.0 / 90.0 / 2.0, 90.0},
      {BassGrid::ThirtySecond, true, 1000.0f, 25.0, 300.0},
      {BassGrid::Quarter, true, 5.0f, 3000.0, 20.0},
      {BassGrid::Sixteenth, false, 60.0f, 125.0, 120.0},
      {BassGrid::Sixteenth, true, nan, 125.0, 120.0},
      {BassGrid::Sixteenth, true, -60.0f, 125.0, 120.0},
  };
  for (const Case& c : cases) {
    const GridStep g = grid_step_ms(c.grid, c.known, c.bpm);
    EXPECT_DOUBLE_EQ(g.step_ms, c.step) << c.bpm;
    EXPECT_DOUBLE_EQ(g.tempo_bpm, c.tempo) << c.bpm;
  }
}

// Reduces a list to its ids, so that one assertion checks both order and count.
std::vector<std::string> ids_of(const std::vector<EditorNote>& notes) {
  std::vector<std::string> ids;
  for (const auto& n : notes) ids.push_back(n.id);
  return ids;
}

TEST(Quantize, SnapsEveryNoteWithAnEmptySelectionAndTrimsOverlaps) {
  // Sixteenths of 125 ms at 120 BPM.
  const std::vector<EditorNote> notes = {
      note("late", 260, 360, 38, 1, 0),       // -> 250..375
      note("long", 0, 400, 40, 1, 2),         // -> 0..375, trimmed to 250 by "late"
      note("same", 10, 110, 45, 1, 7),        // -> 0..125, starts with "long": passed over
      note("other", 100, 200, 33, 2, 0),      // -> 125..250, another string trims nothing
      note("twin-a", 1130, 1240, 45, 3, 17),  // both -> 1125..1250 on one string
      note("twin-b", 1120, 1200, 45, 3, 17),
      note("flat", 2000, 2000, 45, 3, 17),  // zero length -> one step
  };
  // The empty set selects the whole list, and the limit of 100'000 lies far past the last note, so
  // it cuts nothing here.
  const auto out = quantize_notes(notes, BassGrid::Sixteenth, true, 120.0f, {}, 100'000);
  ASSERT_EQ(ids_of(out), (std::vector<std::string>{"long", "same", "other", "late", "twin-a",
                                                   "twin-b", "flat"}));
  struct Want {
    std::uint64_t start, end;
  };
  // Follows the sorted order asserted above. Starts and ends snap separately: "late" ends at 360,
  // and 360 / 125 = 2.88 gives 3 steps, 375. The twins tie on start, string and pitch, so their
  // ids order them.
  const Want want[] = {{0, 250},     {0, 125},     {125, 250},  {250, 375},
                       {1125, 1250}, {1125, 1250}, {2000, 2125}};
  for (std::size_t i = 0; i < out.size(); ++i) {
    EXPECT_EQ(out[i].startMs, want[i].start) << out[i].id;
    EXPECT_EQ(out[i].endMs, want[i].end) << out[i].id;
  }
}

TEST(Quantize, OnlySelectedNotesMove) {
  const std::vector<EditorNote> notes = {note("a", 130, 240, 40, 1, 2),
                                         note("b", 140, 250, 40, 2, 7)};
  const auto out = quantize_notes(notes, BassGrid::Sixteenth, true, 120.0f, {"b"}, 100'000);
  ASSERT_EQ(out.size(), 2u);
  // "b" snapped to 125 and now sorts first.
  EXPECT_EQ(out[0].id, "b");
  EXPECT_EQ(out[0].startMs, 125u);
  EXPECT_EQ(out[0].endMs, 250u);
  // The unselected note keeps its off-grid 130..240, field for field.
  EXPECT_EQ(out[1], notes[0]);
}

TEST(Quantize, NeverEndsAfterTheLimitNorLastsUnder25Ms) {
  const std::vector<EditorNote> notes = {note("a", 9990, 10'100, 40, 1, 2),
                                         note("b", 9000, 9005, 40, 2, 7),
                                         note("c", 5000, 5010, 40, 3, 12)};
  const std::uint64_t limit = 10'000;
  // The steps run from 3000 ms (quarters at 20 BPM) to 25 ms (thirty-seconds at 300), so the
  // bounds are checked both when a step dwarfs the notes and when it equals the shortest length.
  for (const BassGrid grid : {BassGrid::Quarter, BassGrid::ThirtySecond}) {
    for (const float bpm : {20.0f, 120.0f, 300.0f}) {
      for (const EditorNote& n : quantize_notes(notes, grid, true, bpm, {}, limit)) {
        EXPECT_LE(n.endMs, limit) << n.id << " at " << bpm;
        EXPECT_GE(n.endMs - n.startMs, 25u) << n.id << " at " << bpm;
      }
    }
  }
  // A limit under 25 ms cannot hold a 25 ms note: the note keeps its 25 ms.
  const auto tiny = quantize_notes(notes, BassGrid::Sixteenth, true, 120.0f, {"a"}, 10);
  // Pulled from 9990 down to 0, the selected note now sorts ahead of the other two.
  EXPECT_EQ(tiny.front().id, "a");
  EXPECT_EQ(tiny.front().startMs, 0u);
  EXPECT_EQ(tiny.front().endMs, 25u);
}

}  // namespace
}  // namespace grumbolt
