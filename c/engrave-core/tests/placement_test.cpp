/*
 * Checks how the events of one measure become rests, tuplet groups and brackets, and then the
 * measure step that joins this work. Events are appended to fixture measures, some with a rhythm
 * record keyed by event id, and the placing functions get them with a box, two staff frames and a
 * time map. The linear map runs from x 100 to x 300, so an expected x can be worked out by hand.
 * Larger y values lie lower on the page.
 */
#include "engrave/staff/placement.h"

#include <gtest/gtest.h>

#include "engrave/staff/placement_beams.h"
#include "staff_fixtures.h"

namespace engrave {
namespace {

using score::Step;
using testing::kSpace;
using testing::note;
using testing::rest;

// The left edge is 90 while the linear map starts at 100, so the expected values show whether an x
// came from the box or from the map. The span index 2 has to turn up again on the placed rests.
SystemMeasure box() {
  SystemMeasure sm;
  sm.left_x = 90;
  sm.right_x = 300;
  sm.span_index = 2;
  return sm;
}

TEST(PlaceRests, LoneFullRestsAreCentredWholeRests) {
  // Two divisions per quarter in 3/4 give a measure of 6 divisions, so the rest of duration 6
  // fills its staff.
  score::Measure m = testing::measure(2, 3, 4);
  m.events.emplace_back(rest(1, 0, 6));     // all of 3/4 on staff 1
  m.events.emplace_back(rest(2, 2, 2, 2));  // a quarter rest on beat 2
  m.events.emplace_back(note(3, 0, 2, Step::C, 3, 0, 2));
  m.events.emplace_back(rest(4, 4, 1, 2));  // an eighth rest
  m.events.emplace_back(rest(5, 5, 1, 3));  // no third staff
  const MeasureTimeMap map = testing::linear_map(6);
  const auto rests = place_rests(m, box(), testing::frames(), map);
  ASSERT_EQ(rests.size(), 3u);
  EXPECT_EQ(rests[0].rest_id, 1u);
  EXPECT_EQ(rests[0].rest_glyph, 0);
  // The centre lies between the first map point and the barline, which gives 200. Measuring from
  // the box edge at 90 would give 195.
  EXPECT_FLOAT_EQ(rests[0].x, (100 + 300) / 2.0f);
  EXPECT_FLOAT_EQ(rests[0].y, 100 + 2 * kSpace);
  EXPECT_EQ(rests[0].span_index, 2u);
  EXPECT_EQ(rests[1].rest_glyph, 2);
  // A rest that shares its staff with other events stands at its onset: 2 of 6 divisions is a
  // third of the 200 points.
  EXPECT_FLOAT_EQ(rests[1].x, 100 + 200 / 3.0f);
  // The second staff starts four spaces plus the 40 point gap below the first, and two more spaces
  // reach its middle line.
  EXPECT_FLOAT_EQ(rests[1].y, 100 + 4 * kSpace + 40 + 2 * kSpace);
  EXPECT_EQ(rests[2].rest_glyph, 3);
}

// A rhythm record outranks the raw duration. Rest 1 lasts 3 of 8 divisions, yet its mark makes it
// a centred whole rest.
TEST(PlaceRests, RhythmRecordsDecideMeasureRestsAndTheirGlyphs) {
  score::Measure m = testing::measure(2, 4, 4);
  m.events.emplace_back(rest(1, 0, 3));  // short of the measure but marked as a measure rest
  score::NoteRhythm marked;
  marked.duration = 3;
  marked.whole_measure_rest = true;
  m.rhythm[1] = marked;
  m.events.emplace_back(rest(2, 0, 8, 2));
  score::NoteRhythm typed;
  typed.duration = 8;
  // This rest fills the measure by duration but is typed as a dotted half. The glyph and the dot
  // follow the record, while the position is still the centre, x 200.
  typed.note_value = score::NoteValue{"half", 1};
  m.rhythm[2] = typed;
  m.events.emplace_back(rest(3, 3, 5, 0, 4));  // 5 is no note value; staff 0 is staff 1
  const auto rests = place_rests(m, box(), testing::frames(), testing::linear_map(8));
  // The rest of duration 5 has no record to name its value, so it is left out and two remain.
  ASSERT_EQ(rests.size(), 2u);
  EXPECT_EQ(rests[0].rest_glyph, 0);
  EXPECT_FLOAT_EQ(rests[0].x, 200);
  EXPECT_EQ(rests[1].rest_glyph, 1);
  EXPECT_EQ(rests[1].dots, 1);
  EXPECT_FLOAT_EQ(rests[1].x, 200);
}

// Each note lasts a third of a quarter and starts where the one before it ended. Ids count up from
// first_id, so callers must give added notes ids outside that run.
std::vector<score::ScoreEvent> triplets(std::uint64_t first_id, std::uint32_t onset, int count,
                                        std::uint16_t voice = 1) {
  std::vector<score::ScoreEvent> events;  // eighth triplets at 3 divisions
  for (int i = 0; i < count; ++i) {
    events.emplace_back(note(first_id++, onset, 1, Step::C, 5, 0, 1, voice));
    onset += 1;
  }
  return events;
}

// These measures carry no rhythm records, so groups can only be inferred from durations and
// onsets.
TEST(FindTuplets, RunsOfTupletDurationsBecomeGroups) {
  struct Case {
    const char* name;
    std::vector<score::ScoreEvent> events;
    // Both numbers are onsets, and the end is the onset of the last note, not the time it stops.
    // In the gap case the notes at 0, 1, 3 and 4 give the groups 0 to 1 and 3 to 4.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> groups;  // start, end
  };
  std::vector<score::ScoreEvent> two_and_quarter = triplets(1, 0, 2);
  two_and_quarter.emplace_back(note(3, 2, 3, Step::D, 5));
  std::vector<score::ScoreEvent> chord = triplets(1, 0, 3);
  chord.emplace_back(note(9, 1, 1, Step::E, 5));  // a chord member counts once
  std::vector<score::ScoreEvent> gap = triplets(1, 0, 2);
  gap.emplace_back(note(5, 3, 1, Step::E, 5));
  gap.emplace_back(note(6, 4, 1, Step::E, 5));
  const Case cases[] = {
      {"three triplet eighths", triplets(1, 0, 3), {{0, 2}}},
      {"six make two", triplets(1, 0, 6), {{0, 2}, {3, 5}}},
      {"two then a quarter", two_and_quarter, {{0, 1}}},
      {"a chord inside the run", chord, {{0, 2}}},
      {"a gap breaks the run", gap, {{0, 1}, {3, 4}}},
      {"a lone triplet note", triplets(1, 0, 1), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    score::Measure m = testing::measure(3);
    m.events = c.events;
    const auto groups = find_tuplets(m);
    ASSERT_EQ(groups.size(), c.groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) {
      EXPECT_EQ(groups[i].start, c.groups[i].first);
      EXPECT_EQ(groups[i].end, c.groups[i].second);
      EXPECT_EQ(groups[i].actual, 3);
      EXPECT_EQ(groups[i].normal, 2);
      EXPECT_TRUE(groups[i].bracket_shown);
      EXPECT_FALSE(groups[i].below);
    }
  }
}

// A kind of 1 opens a tuplet and 0 closes it. The number pairs the two marks, so overlapping
// tuplets need different numbers.
score::TupletMark mark(bool start, std::uint8_t display, bool bracket, std::uint8_t number = 1) {
  score::TupletMark t;
  t.kind = start ? 1 : 0;
  t.show_number = display;
  t.bracket = bracket;
  t.number = number;
  return t;
}

// Mode 0 prints the count alone, mode 1 the ratio and mode 2 no text. With neither text nor
// bracket there is nothing to draw, so no entry is placed.
TEST(PlaceTuplets, NumberTextsFollowTheDisplayMode) {
  struct Case {
    std::uint8_t display;
    bool bracket;
    bool placed;
    const char* text;
  };
  const Case cases[] = {{0, true, true, "5"},
                        {1, true, true, "5:4"},
                        {2, true, true, ""},
                        {2, false, false, ""},
                        {1, false, true, "5:4"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.display) << c.bracket);
    score::Measure m = testing::measure(5);
    for (std::uint64_t i = 1; i <= 5; ++i) {
      m.events.emplace_back(note(i, static_cast<std::uint32_t>(i - 1), 1, Step::G, 4));
      score::NoteRhythm r;
      r.duration = 1;
      r.note_value = score::NoteValue{"16th", 0};
      r.time_modification = {5, 4};
      // Only the first and last notes carry marks. The three between them belong to the tuplet
      // through their position.
      if (i == 1) r.tuplets = {mark(true, c.display, c.bracket)};
      if (i == 5) r.tuplets = {mark(false, c.display, c.bracket)};
      m.rhythm[i] = r;
    }
    const auto brackets =
        place_tuplets(m, box(), testing::frames(), kSpace, testing::linear_map(20), {});
    ASSERT_EQ(brackets.size(), c.placed ? 1u : 0u);
    if (c.placed) {
      EXPECT_EQ(brackets[0].number_text, c.text);
      EXPECT_EQ(brackets[0].bracket_shown, c.bracket);
      EXPECT_FLOAT_EQ(brackets[0].start_x, 100 - 0.3f * kSpace);
      // The last note has onset 4 of 20, which maps to x 140. The bracket runs 0.9 spaces past
      // that point and starts 0.3 spaces before the first note.
      EXPECT_FLOAT_EQ(brackets[0].end_x, 100 + 200 * 4 / 20.0f + 0.9f * kSpace);
    }
  }
}

// Voice 1 holds an inferred triplet and voice 2 an explicit one over the same onsets, so the two
// brackets compete for the same room.
TEST(PlaceTuplets, BracketsClearTheNotesAndEachOther) {
  score::Measure m = testing::measure(3);
  m.events = triplets(1, 0, 3);
  // A second, overlapping explicit tuplet in another voice under another number.
  for (std::uint64_t i = 0; i < 2; ++i) {
    m.events.emplace_back(note(10 + i, static_cast<std::uint32_t>(i), 1, Step::A, 4, 0, 1, 2));
  }
  score::NoteRhythm open;
  open.duration = 1;
  open.time_modification = {3, 2};
  open.tuplets = {mark(true, 0, true, 2)};
  m.rhythm[10] = open;
  // The copy keeps the duration and the 3:2 ratio, and only the mark changes from start to stop.
  score::NoteRhythm close = open;
  close.tuplets = {mark(false, 0, true, 2)};
  m.rhythm[11] = close;

  score::ScorePart part;
  part.measures.push_back(m);
  StaffSystem system;
  const auto frames = testing::frames();
  const MeasureTimeMap map = testing::linear_map(12);
  // The notes go through place_beams before place_tuplets reads them, because the brackets are
  // measured against stem ends as well as heads.
  auto notes = place_notes(m, box(), system, 0, frames, map, plan_accidentals(m));
  place_beams(&part, box(), notes, frames);
  const auto brackets = place_tuplets(m, box(), frames, kSpace, map, notes);
  ASSERT_EQ(brackets.size(), 2u);
  EXPECT_EQ(brackets[0].number_text, "3");
  EXPECT_FALSE(brackets[0].below);
  // Starting at 100, the top line of the upper staff, makes the bracket clear the staff even when
  // the notes lie lower.
  float highest = 100;
  for (const auto& n : notes) {
    if (n.voice == 2) highest = std::min({highest, n.head_y, n.stem_end_y});
  }
  EXPECT_LE(brackets[0].y, highest - 0.95f * kSpace + 1e-4f);
  // The second bracket must sit at least 1.95 spaces higher than the first, which is a smaller y.
  EXPECT_LE(brackets[1].y, brackets[0].y - 1.95f * kSpace + 1e-4f);
}

TEST(PlaceMeasure, RunsEveryStepOrOnlyTheTwoPointMap) {
  score::Measure m = testing::measure(2);
  m.events.emplace_back(note(1, 0, 1, Step::E, 5));
  m.events.emplace_back(note(2, 1, 1, Step::F, 5, 1));
  m.events.emplace_back(rest(3, 2, 6));
  score::ScorePart part;
  part.measures.push_back(m);
  StaffInput input;
  input.ppq = 480;
  input.spans.resize(3);
  // The box points at span 2. Its 1920 ticks at 480 per quarter are four quarters, or 8 divisions,
  // the map length expected below.
  input.spans[2].start = 1920;
  input.spans[2].end = 3840;
  StaffSystem system;
  const auto frames = testing::frames();
  const MeasurePlacement placed = place_measure(&part, input, system, 0, box(), frames, kSpace, 10);
  EXPECT_FLOAT_EQ(placed.map.length, 8);
  // The box edge at 90 plus the padding of 10. The first note has no accidental, so no leading
  // room is added.
  EXPECT_FLOAT_EQ(placed.map.points.front().x, 100);
  EXPECT_EQ(placed.notes.size(), 2u);
  EXPECT_EQ(placed.beams.size(), 1u);
  EXPECT_EQ(placed.rests.size(), 1u);
  EXPECT_TRUE(placed.notes[1].has_accidental);

  SystemMeasure beyond = box();
  // The part has one measure, so index 4 finds none. The result is the two point map, which starts
  // at the box edge without the padding.
  beyond.measure_index = 4;
  const MeasurePlacement empty = place_measure(&part, input, system, 0, beyond, frames, kSpace, 10);
  EXPECT_TRUE(empty.notes.empty());
  ASSERT_EQ(empty.map.points.size(), 2u);
  EXPECT_FLOAT_EQ(empty.map.points[0].x, 90);
  EXPECT_TRUE(place_measure(nullptr, input, system, 0, box(), frames, kSpace, 10).rests.empty());
}

}  // namespace
}  // namespace engrave
