/*
 * Checks the two stages of horizontal spacing. The first turns the glyphs at each onset into
 * offsets, a leading room and a natural width; the second stretches or squeezes these into the
 * width a measure really has. Expected values in the first stage are sums of glyph parts in staff
 * spaces, scaled by the space size. The second stage is tested with hand-made spacings, so an
 * error in the first cannot hide one there.
 */
#include "engrave/staff/spacing.h"

#include <gtest/gtest.h>

#include <cmath>

#include "staff_fixtures.h"

namespace engrave {
namespace {

using score::Step;
using testing::kSpace;
using testing::note;
using testing::rest;

constexpr float kTolerance = 1e-4f;

// Two plain notes need 1.52 spaces, which is 0.59 for each facing side plus a gap of 0.34. A dot
// adds 0.68 on the right. A plain note's left side of 0.59 costs no leading room, while a sharp
// brings it to 1.816, of which the part beyond 0.844 counts.
TEST(OnsetSpacing, GlyphsAtEachOnsetSetItsRoom) {
  struct Case {
    const char* name;
    std::vector<score::ScoreEvent> events;
    float leading_room;  // staff spaces
    // Offsets are measured from the first onset that has an event, so a lone note at onset 2 still
    // gets 0. A measure without events has no points at all.
    std::vector<float> offsets;
    float natural_width;
  };
  const Case cases[] = {
      {"a whole rest", {rest(1, 0, 8)}, 0, {0}, 1.15f},
      {"two quarters",
       {note(1, 0, 2, Step::C, 5), note(2, 2, 2, Step::D, 5)},
       0,
       {0, 1.52f},
       1.52f + 1.15f},
      {"a dotted half then a quarter",
       {note(1, 0, 6, Step::C, 5), note(2, 6, 2, Step::D, 5)},
       0,
       {0, 0.68f + 0.59f + 0.59f + 0.34f},
       0.68f + 0.59f + 0.59f + 0.34f + 1.15f},
      {"a sharp on the downbeat",
       {note(1, 0, 2, Step::F, 5, 1)},
       249 / 250.0f + 0.23f + 0.59f - 0.844f,
       {0},
       1.15f},
      {"a whole note and a double-dotted rest",
       {note(1, 0, 8, Step::C, 5), rest(2, 0, 7, 2)},
       0,
       {0},
       0.8f + 0.68f + 0.55f + 0.31f},
      {"nothing on the downbeat", {note(1, 2, 2, Step::C, 5)}, 0, {0}, 1.15f},
      {"no events", {}, 0, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    score::Measure m = testing::measure();
    m.events = c.events;
    const OnsetSpacing spacing = space_onsets(m, plan_accidentals(m), kSpace);
    EXPECT_NEAR(spacing.leading_room, c.leading_room * kSpace, kTolerance);
    ASSERT_EQ(spacing.points.size(), c.offsets.size());
    for (std::size_t i = 0; i < c.offsets.size(); ++i) {
      EXPECT_NEAR(spacing.points[i].offset, c.offsets[i] * kSpace, kTolerance);
    }
    EXPECT_NEAR(spacing.natural_width, c.natural_width * kSpace, kTolerance);
  }
}

TEST(OnsetSpacing, StackedAccidentalsAndGracesWidenTheLeftSide) {
  score::Measure m = testing::measure();
  m.events.emplace_back(note(1, 2, 2, Step::C, 4, 1));
  m.events.emplace_back(note(2, 2, 2, Step::E, 4, 1));
  m.events.emplace_back(note(3, 2, 2, Step::G, 4, 1));  // C4 ends in column 2
  // This downbeat note is appended last, yet its point must come first, so points follow onsets
  // and not event order.
  m.events.emplace_back(note(4, 0, 2, Step::C, 6));
  const OnsetSpacing three = space_onsets(m, plan_accidentals(m), 1);
  ASSERT_EQ(three.points.size(), 2u);
  // previous right 0.59 + this left 5.516 + 0.34
  EXPECT_NEAR(three.points[1].offset, 0.59f + 5.516f + 0.34f, kTolerance);

  // Graces are keyed by the id of the note they precede. They stand left of the downbeat note, so
  // they widen the leading room.
  m.graces[4] = {score::GraceNote{"eighth", {Step::F, 1, 6}, false},
                 score::GraceNote{"eighth", {Step::G, 0, 6}, false}};
  const OnsetSpacing graced = space_onsets(m, plan_accidentals(m), 1);
  EXPECT_NEAR(graced.leading_room, 0.59f + 2.45f + 1.6f - 0.844f, kTolerance);
}

TEST(TimeMap, SpareWidthGoesOutInProportionToTime) {
  // Two onsets, 0 and 4, lie 20 apart, with a leading room of 5 and a natural width of 40.
  const OnsetSpacing spacing{{{0, 0}, {4, 20}}, 5, 40};
  const MeasureTimeMap wide = build_time_map(spacing, 100, 300, 10, 8);
  ASSERT_EQ(wide.points.size(), 3u);
  EXPECT_FLOAT_EQ(wide.length, 8);
  // The start is the left edge 100 plus the padding 10 and the leading room 5.
  EXPECT_FLOAT_EQ(wide.points[0].x, 115);
  // 185 available, 145 spare: half of it by the middle of the measure
  EXPECT_FLOAT_EQ(wide.points[1].x, 115 + 20 + 72.5f);
  EXPECT_FLOAT_EQ(wide.points[2].fraction, 1);
  EXPECT_FLOAT_EQ(wide.points[2].x, 300);

  const MeasureTimeMap narrow = build_time_map(spacing, 100, 135, 10, 8);
  // Only 20 points are left for a natural width of 40, so offsets shrink by half and the second
  // onset lands at 125.
  EXPECT_FLOAT_EQ(narrow.points[1].x, 115 + 20 * 0.5f);

  const MeasureTimeMap crushed = build_time_map(spacing, 100, 105, 10, 8);
  // The start at 115 would lie past the right edge at 105, so each point is held at that edge.
  for (const TimePoint& p : crushed.points) EXPECT_FLOAT_EQ(p.x, 105);

  // A length of zero is replaced by 1, which avoids a division by zero. Onset 4 then exceeds the
  // length, and its fraction is capped at 1.
  const MeasureTimeMap zero = build_time_map(spacing, 100, 300, 0, 0);
  EXPECT_FLOAT_EQ(zero.length, 1);
  EXPECT_FLOAT_EQ(zero.points[1].fraction, 1);
  const MeasureTimeMap lost = build_time_map(spacing, 100, 300, std::nanf(""), 8);
  // A padding that is not a number puts the start at the right edge instead of spreading through
  // the map.
  EXPECT_FLOAT_EQ(lost.points[0].x, 300);
}

TEST(TimeMap, EmptyMeasuresGetTheTwoPointMap) {
  const MeasureTimeMap map = empty_time_map(40, 90);
  ASSERT_EQ(map.points.size(), 2u);
  // Halfway between 40 and 90, since x_at interpolates between the two points.
  EXPECT_FLOAT_EQ(x_at(map, 0.5f), 65);
  EXPECT_FLOAT_EQ(map.length, 1);
}

}  // namespace
}  // namespace engrave
