/*
 * Runs layout_systems and then place_notation over a small part, and checks that ties, slurs,
 * graces, braces and time maps agree with one another. Layout has to come first, with the same
 * input and part, because placement works from its systems. Ties and slurs come back as pairs of
 * indices into placed.notes, so the tests go through that list to learn which note ids were
 * joined. Spans decide which measure of the part stands at which tick, and one test rearranges
 * them to tell the rule for ties from the rule for slurs.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engrave/staff/layout.h"
#include "engrave/staff/placement.h"
#include "staff_fixtures.h"

namespace engrave {
namespace {

using score::Step;
using testing::kSpace;
using testing::note;

StaffInput input_of(std::size_t count) {
  StaffInput input;
  input.ppq = 960;
  input.spans = testing::spans(count);
  return input;
}

// A half note on beat 3 tied into the next measure's downbeat, slurred to it, with a
// grace note before the arrival.
score::ScorePart tied_part() {
  score::Measure first = testing::measure();
  // At 2 divisions the half note starts at 4 and ends at 8, exactly the end of the 4/4 measure, so
  // it meets an arrival at onset 0 of the next one.
  score::ScoreNote departure = note(1, 4, 4, Step::C, 5);
  departure.tie_start = true;
  // A slur mark holds a start flag and then the slur number: {1, 1} opens slur 1 and {0, 1} closes
  // it.
  departure.slurs = {{1, 1}};
  first.events.emplace_back(note(5, 0, 4, Step::E, 5));
  first.events.emplace_back(departure);
  score::Measure second = testing::measure();
  score::ScoreNote arrival = note(2, 0, 2, Step::C, 5);
  arrival.tie_stop = true;
  arrival.slurs = {{0, 1}};
  second.events.emplace_back(arrival);
  // Graces are keyed by the id of the main note they lead into, here the arrival.
  second.graces[2] = {{"eighth", {Step::D, 0, 5}, true}};
  return testing::part({first, second});
}

TEST(PlaceNotation, TiesSlursAndGracesOverTheWholePart) {
  const score::ScorePart part = tied_part();
  const StaffInput input = input_of(2);
  struct Case {
    const char* name;
    float width;
    std::size_t systems;
  };
  const Case cases[] = {{"one system", 1200, 1}, {"each measure its own system", 200, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto systems = layout_systems(input, &part, c.width, kSpace);
    ASSERT_EQ(systems.size(), c.systems);
    const NotationPlacement placed = place_notation(input, &part, systems, kSpace, 2);
    ASSERT_EQ(placed.notes.size(), 3u);
    ASSERT_EQ(placed.ties.size(), 1u);
    EXPECT_EQ(placed.notes[placed.ties[0].first].note_id, 1u);
    EXPECT_EQ(placed.notes[placed.ties[0].second].note_id, 2u);
    // The last system is 0 when both measures fit in one and 1 when the narrow width splits them,
    // so in the second case the tie joins notes on different systems.
    EXPECT_EQ(placed.notes[placed.ties[0].second].system_index, c.systems - 1);
    ASSERT_EQ(placed.slurs.size(), 1u);
    EXPECT_EQ(placed.notes[placed.slurs[0].first].note_id, 1u);
    EXPECT_EQ(placed.notes[placed.slurs[0].second].note_id, 2u);
    ASSERT_EQ(placed.grace_notes.size(), 1u);
    // The key is the span index and the main note's id, because ids alone need not be unique
    // across spans.
    const auto graces = placed.grace_notes.find({1, 2});
    ASSERT_NE(graces, placed.grace_notes.end());
    ASSERT_EQ(graces->second.size(), 1u);
    EXPECT_LT(graces->second[0].x, placed.notes[placed.ties[0].second].chord_x);
    EXPECT_EQ(placed.system_signatures.size(), c.systems);
    EXPECT_EQ(placed.braces.size(), c.systems);
  }
}

TEST(PlaceNotation, EveryNoteOfATieOrSlurIsPlaced) {
  // The arrival sits in a measure beyond the part: neither tie nor slur survives.
  const score::ScorePart part = tied_part();
  StaffInput input = input_of(3);
  // The spans now show measure 0, a measure the part lacks, and measure 1. The departure ends
  // where the middle span starts, one whole span before the arrival, so the tie finds nothing at
  // its end tick.
  input.spans[1].measure_index = 7;
  input.spans[2].measure_index = 1;
  input.spans[2].start = input.spans[1].end;
  const auto systems = layout_systems(input, &part, 1200, kSpace);
  const NotationPlacement placed = place_notation(input, &part, systems, kSpace, 2);
  EXPECT_EQ(placed.notes.size(), 3u);
  EXPECT_TRUE(placed.ties.empty());
  ASSERT_EQ(placed.slurs.size(), 1u);  // slurs do not need adjacent spans
  ASSERT_EQ(placed.measure_maps.size(), 3u);
  const SystemMeasure& beyond = systems[0].measures[1];
  // A span without a measure still gets a map, a straight line from its left to its right edge
  // with a length of 1, so lookups by span index keep working.
  EXPECT_EQ(placed.measure_maps[1].points.size(), 2u);
  EXPECT_FLOAT_EQ(placed.measure_maps[1].points[0].x, beyond.left_x);
  EXPECT_FLOAT_EQ(placed.measure_maps[1].points[1].x, beyond.right_x);
  EXPECT_FLOAT_EQ(placed.measure_maps[1].length, 1);
  EXPECT_FLOAT_EQ(placed.measure_maps[0].length, 8);  // divisions 2 × four quarters
}

TEST(PlaceNotation, WithoutAPartOnlyMapsAndBraces) {
  const StaffInput input = input_of(3);
  const auto systems = layout_systems(input, nullptr, 1200, kSpace);
  // With no part there are no notes to size, so even a NaN staff space must leave the maps intact,
  // one for each span.
  const NotationPlacement placed = place_notation(input, nullptr, systems, NAN, 1);
  EXPECT_EQ(placed.measure_maps.size(), 3u);
  for (const MeasureTimeMap& map : placed.measure_maps) EXPECT_EQ(map.points.size(), 2u);
  EXPECT_TRUE(placed.notes.empty());
  EXPECT_TRUE(placed.braces.empty());
  EXPECT_TRUE(placed.ties.empty());

  const NotationPlacement nothing = place_notation(StaffInput{}, nullptr, {}, kSpace, 2);
  EXPECT_TRUE(nothing.measure_maps.empty());
  EXPECT_TRUE(nothing.system_signatures.empty());
}

}  // namespace
}  // namespace engrave
