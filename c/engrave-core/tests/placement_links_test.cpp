/*
 * Checks the passes that link notes already known to the score: find_ties, find_slurs and
 * place_grace_notes. Ties are matched by time, so a departure needs an arrival at the tick where
 * it ends, with the same sounding pitch and voice. Slurs are matched by their start and stop marks
 * instead, and come back as the placed indices that a NoteIndex gives for a span and note id.
 * Graces are laid out leftwards from the main chord, using the accidentals chosen beforehand in an
 * AccidentalPlan.
 */
#include <gtest/gtest.h>

#include "engrave/staff/placement.h"
#include "staff_fixtures.h"

namespace engrave {
namespace {

using score::Step;
using testing::kSpace;
using testing::note;

// Takes the note by value, so the flags go on a copy that can be used directly inside a case
// table.
score::ScoreNote tied(score::ScoreNote n, bool start, bool stop) {
  n.tie_start = start;
  n.tie_stop = stop;
  return n;
}

TEST(FindTies, DeparturesMeetArrivalsWhereTheyEnd) {
  struct Case {
    const char* name;
    std::vector<std::vector<score::ScoreNote>> measures;  // divisions 2, 4/4
    std::vector<MeasureSpan> spans;
    std::vector<TiePair> expected;
  };
  // Moving the second span 960 ticks later leaves a hole after the first, so a note ending at the
  // barline no longer touches the next downbeat.
  std::vector<MeasureSpan> gap = testing::spans(2);
  gap[1].start += 960;
  gap[1].end += 960;
  // A pair names its two ends as {span index, note id}. Pitches are compared by sound, so G sharp
  // 4 (67 + 1) meets A flat 4 (69 - 1). A match on the same staff is the normal case; one
  // departure and one arrival left over on different staves may also pair, but two departures
  // against one arrival are ambiguous and stay unpaired. In the chord case the arrivals are listed
  // E first, which shows that pitch and not order decides.
  const Case cases[] = {
      {"a half note over the barline meets the next measure's downbeat",
       {{tied(note(1, 4, 4, Step::C, 5), true, false)}, {tied(note(2, 0, 2, Step::C, 5), false, true)}},
       testing::spans(2),
       {{{0, 1}, {1, 2}}}},
      {"inside one measure, at the tied note's end",
       {{tied(note(1, 0, 2, Step::E, 4), true, false), tied(note(2, 2, 2, Step::E, 4), false, true)}},
       testing::spans(1),
       {{{0, 1}, {0, 2}}}},
      {"a gap between the spans pairs nothing",
       {{tied(note(1, 4, 4, Step::C, 5), true, false)}, {tied(note(2, 0, 2, Step::C, 5), false, true)}},
       gap,
       {}},
      {"G sharp tied to A flat: one sounding pitch",
       {{tied(note(1, 4, 4, Step::G, 4, 1), true, false)},
        {tied(note(2, 0, 2, Step::A, 4, -1), false, true)}},
       testing::spans(2),
       {{{0, 1}, {1, 2}}}},
      {"another pitch or another voice does not pair",
       {{tied(note(1, 4, 4, Step::G, 4), true, false), tied(note(3, 4, 4, Step::D, 4), true, false)},
        {tied(note(2, 0, 2, Step::A, 4), false, true),
         tied(note(4, 0, 2, Step::D, 4, 0, 1, 2), false, true)}},
       testing::spans(2),
       {}},
      {"a tied chord: one pair per pitch",
       {{tied(note(1, 4, 4, Step::C, 5), true, false), tied(note(2, 4, 4, Step::E, 5), true, false)},
        {tied(note(4, 0, 2, Step::E, 5), false, true), tied(note(3, 0, 2, Step::C, 5), false, true)}},
       testing::spans(2),
       {{{0, 1}, {1, 3}}, {{0, 2}, {1, 4}}}},
      {"one loose end each on different staves pair across them",
       {{tied(note(1, 4, 4, Step::C, 4, 0, 1), true, false)},
        {tied(note(2, 0, 2, Step::C, 4, 0, 2), false, true)}},
       testing::spans(2),
       {{{0, 1}, {1, 2}}}},
      {"two departures on staff 1, one arrival on staff 2: only the staff's own pairs",
       {{tied(note(1, 4, 4, Step::C, 4, 0, 1), true, false),
         tied(note(3, 4, 4, Step::C, 4, 0, 1), true, false)},
        {tied(note(2, 0, 2, Step::C, 4, 0, 2), false, true)}},
       testing::spans(2),
       {}},
      {"a note tied on both sides departs and arrives",
       {{tied(note(1, 0, 4, Step::F, 4), true, false), tied(note(2, 4, 4, Step::F, 4), true, true)},
        {tied(note(3, 0, 8, Step::F, 4), false, true)}},
       testing::spans(2),
       {{{0, 1}, {0, 2}}, {{0, 2}, {1, 3}}}},
      {"staff 0 and zero durations take no part",
       {{tied(note(1, 4, 4, Step::C, 5, 0, 0), true, false), tied(note(5, 4, 0, Step::D, 5), true, false)},
        {tied(note(2, 0, 2, Step::C, 5), false, true), tied(note(6, 0, 2, Step::D, 5), false, true)}},
       testing::spans(2),
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<score::Measure> measures;
    for (const auto& notes : c.measures) {
      score::Measure m = testing::measure();
      for (const score::ScoreNote& n : notes) m.events.emplace_back(n);
      measures.push_back(std::move(m));
    }
    EXPECT_EQ(find_ties(testing::part(std::move(measures)), c.spans), c.expected);
  }
}

TEST(FindTies, SpansBeyondThePartAreSkipped) {
  score::Measure m = testing::measure();
  m.events.emplace_back(tied(note(1, 0, 2, Step::E, 4), true, false));
  m.events.emplace_back(tied(note(2, 2, 2, Step::E, 4), false, true));
  std::vector<MeasureSpan> spans = testing::spans(1);
  // The same two notes pair in the table above, so the empty result comes from the span naming
  // measure 3 of a one-measure part.
  spans[0].measure_index = 3;
  EXPECT_TRUE(find_ties(testing::part({m}), spans).empty());
}

// Builds an eighth-grid quarter on C5 with the default staff and voice, so that the cases differ
// only in onset and marks.
score::ScoreNote slurred(std::uint64_t id, std::uint32_t onset,
                         std::vector<score::SlurMark> marks) {
  score::ScoreNote n = note(id, onset, 2, Step::C, 5);
  n.slurs = std::move(marks);
  return n;
}

TEST(FindSlurs, StartsAndStopsPairByVoiceStaffAndNumber) {
  struct Case {
    const char* name;
    std::vector<score::ScoreNote> notes;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
  };
  // The first field is 1 for a start and 0 for a stop, and the second is the slur number.
  const score::SlurMark start{1, 1}, stop{0, 1}, start2{1, 2}, stop2{0, 2};
  // The expected numbers are placed indices, not ids: the index below maps ids 1, 2 and 3 to 10,
  // 11 and 12. A new start replaces an open one with the same number, so starts on 1 and 2 and a
  // stop on 3 give {11, 12}. Nested slurs are listed in the order they close, so {10, 11} precedes
  // {10, 12}. Id 9 is absent from the index, so its stop yields no pair.
  const Case cases[] = {
      {"start then stop", {slurred(1, 0, {start}), slurred(2, 2, {stop})}, {{10, 11}}},
      {"a second start before the stop wins",
       {slurred(1, 0, {start}), slurred(2, 2, {start}), slurred(3, 4, {stop})},
       {{11, 12}}},
      {"a stop without its start and a start never stopped give nothing",
       {slurred(1, 0, {stop}), slurred(2, 2, {start})},
       {}},
      {"numbers keep nested slurs apart",
       {slurred(1, 0, {start, start2}), slurred(2, 2, {stop2}), slurred(3, 4, {stop})},
       {{10, 11}, {10, 12}}},
      {"an unplaced note is skipped", {slurred(1, 0, {start}), slurred(9, 2, {stop})}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    score::Measure m = testing::measure();
    for (const score::ScoreNote& n : c.notes) m.events.emplace_back(n);
    const NoteIndex index{{{0, 1}, 10}, {{0, 2}, 11}, {{0, 3}, 12}};
    EXPECT_EQ(find_slurs(testing::spans(1), testing::part({m}), index), c.expected);
  }
}

// An open slur must survive the change of span. Both notes have id 1, so only the span in the key
// separates index 4 from index 7; a lookup by id alone would join a note to itself.
TEST(FindSlurs, SlursRunAcrossSpans) {
  score::Measure first = testing::measure();
  first.events.emplace_back(slurred(1, 0, {{1, 1}}));
  score::Measure second = testing::measure();
  second.events.emplace_back(slurred(1, 0, {{0, 1}}));  // the same id in the next measure
  const NoteIndex index{{{0, 1}, 4}, {{1, 1}, 7}};
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected{{4, 7}};
  EXPECT_EQ(find_slurs(testing::spans(2), testing::part({first, second}), index), expected);
}

TEST(PlaceGraceNotes, GracesStepLeftOfTheMainChord) {
  struct Case {
    const char* name;
    bool main_accidental;
    bool right_shows;
    float right_x, left_x;  // staff spaces left of the chord x
  };
  // The last grace stands nearest the chord and earlier ones step further left. A plain main note
  // puts it 1.82 spaces away, and an accidental in column 0 adds 1.85 to make 3.67. The next grace
  // is 1.6 further, at 5.27, or 2.45 further, at 6.12, when the right grace needs room for its own
  // accidental.
  const Case cases[] = {
      {"a sharp in column 0 on the main note", true, false, 3.67f, 5.27f},
      {"the right grace shows an accidental", true, true, 3.67f, 6.12f},
      {"a plain main note", false, false, 1.82f, 3.42f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    score::Measure m = testing::measure();
    score::GraceNote low{"eighth", {Step::A, 0, 4}, true};
    score::GraceNote high{"16th", {Step::D, 1, 5}, false};
    m.graces[7] = {low, high};
    AccidentalPlan plan;
    // An entry holds whether the accidental is shown and then its alteration, in the same order as
    // the graces.
    plan.graces[7] = {{false, 0}, {c.right_shows, 1}};
    PlacedNote main;
    main.note_id = 7;
    main.chord_x = 200;
    // The head is set 5 off the chord on purpose: the x checks below measure from chord_x, so a
    // displaced head must not shift the graces.
    main.head_x = 205;
    main.head_y = 117;  // C5 on the treble staff at top 100
    main.staff_position = 1;
    main.has_accidental = c.main_accidental;
    main.accidental_column = 0;
    const auto graces = place_grace_notes(m, main, kSpace, plan);
    ASSERT_EQ(graces.size(), 2u);
    EXPECT_NEAR(graces[1].x, 200 - c.right_x * kSpace, 1e-3);
    EXPECT_NEAR(graces[0].x, 200 - c.left_x * kSpace, 1e-3);
    EXPECT_EQ(graces[0].staff_position, -1);
    // Heights are counted from the main head, half a space for a step: A4 is two steps below C5,
    // and D5 one step above.
    EXPECT_FLOAT_EQ(graces[0].y, 117 + 2 * 0.5f * kSpace);
    EXPECT_EQ(graces[1].staff_position, 2);
    EXPECT_FLOAT_EQ(graces[1].y, 117 - 0.5f * kSpace);
    EXPECT_TRUE(graces[0].slashed);
    EXPECT_EQ(graces[1].accidental_shown, c.right_shows);
    EXPECT_EQ(graces[0].glyph_code, glyph_code(score::NoteValue{"eighth", 0}));
    EXPECT_EQ(graces[1].glyph_code, glyph_code(score::NoteValue{"16th", 0}));
  }
}

// Two graces but one plan entry give one placed grace, so the plan is never read past its end.
// Note 8 has no graces at all and gives an empty list.
TEST(PlaceGraceNotes, ThePlanBoundsTheCount) {
  score::Measure m = testing::measure();
  m.graces[7] = {{"eighth", {Step::A, 0, 4}, false}, {"eighth", {Step::B, 0, 4}, false}};
  AccidentalPlan plan;
  plan.graces[7] = {{false, 0}};
  PlacedNote main;
  main.note_id = 7;
  EXPECT_EQ(place_grace_notes(m, main, kSpace, plan).size(), 1u);
  main.note_id = 8;
  EXPECT_TRUE(place_grace_notes(m, main, kSpace, plan).empty());
}

}  // namespace
}  // namespace engrave
