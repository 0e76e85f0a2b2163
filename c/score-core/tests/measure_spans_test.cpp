/*
 * Checks how measure_spans lays measures end to end on one tick axis at a requested PPQ, and how
 * staff_count clamps. The helpers build parts from grand staff measures whose divisions and
 * content length vary, so each test can set signature length against content length.
 */
#include "score/measure_spans.h"

#include <gtest/gtest.h>

#include "score/grand_staff.h"

namespace score {
namespace {

// A nonzero content_end adds one note of that duration, in ticks of the given divisions; 0 leaves
// the measure without events.
Measure measure_at(std::uint16_t divisions, std::uint32_t content_end = 0) {
  MeasureAttributes attributes = grand_staff_attributes();
  attributes.divisions = divisions;
  Measure m = Measure::new_measure("1", attributes);
  if (content_end > 0) {
    ScoreNote note;
    note.duration = content_end;
    m.events.emplace_back(note);
  }
  return m;
}

ScorePart part_of(std::vector<Measure> measures) {
  ScorePart part;
  part.id = "P1";
  part.measures = std::move(measures);
  return part;
}

// 16/4 is four quarters, and 4 × 960 gives 3840. The second span starts where the first ends.
TEST(MeasureSpans, EmptyMeasuresLastTheirSignature) {
  ScoreTimeline t = ScoreTimeline::new_timeline(0);
  t.parts.push_back(part_of({measure_at(480), measure_at(480)}));
  t.parts[0].measures[1].number = "2";
  const auto spans = measure_spans(t, 960);
  ASSERT_EQ(spans.size(), 2u);
  EXPECT_EQ(spans[0].start, 0u);
  EXPECT_EQ(spans[0].end, 3840u);
  EXPECT_EQ(spans[1].start, 3840u);
  EXPECT_EQ(spans[1].end, 7680u);
  EXPECT_EQ(spans[1].number, "2");
  EXPECT_EQ(spans[1].measure_index, 1u);
  EXPECT_EQ(spans[0].quarters_num, 16u);
  EXPECT_EQ(spans[0].quarters_den, 4u);
  EXPECT_EQ(spans[0].beats, 4);
}

// 2400 ticks at 480 are five quarters, so 5 × 960 = 4800 beats the 3840 of the empty second part.
TEST(MeasureSpans, LongerContentThanTheSignatureStretchesTheSpan) {
  ScoreTimeline t = ScoreTimeline::new_timeline(0);
  t.parts.push_back(part_of({measure_at(480, 2400)}));
  t.parts.push_back(part_of({measure_at(480)}));
  const auto spans = measure_spans(t, 960);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].end - spans[0].start, 4800u);
}

// 1920/480 and 960/240 are both four quarters; the unreduced fraction shows which part was taken.
// An index past the last measure gives 0/1.
TEST(MeasureSpans, EqualLengthsTakeTheLaterPartsFraction) {
  const std::vector<ScorePart> parts{part_of({measure_at(480, 1920)}),
                                     part_of({measure_at(240, 960)})};
  EXPECT_EQ(measure_length(parts, 0, 960), (std::pair<std::uint64_t, std::uint64_t>{960, 240}));
  EXPECT_EQ(measure_length(parts, 5, 960), (std::pair<std::uint64_t, std::uint64_t>{0, 1}));
}

TEST(MeasureSpans, TheShortestPartSetsTheCount) {
  ScoreTimeline t = ScoreTimeline::new_timeline(0);
  t.parts.push_back(part_of(std::vector<Measure>(5, measure_at(1))));
  t.parts.push_back(part_of(std::vector<Measure>(3, measure_at(1))));
  EXPECT_EQ(measure_spans(t, 960).size(), 3u);
  EXPECT_TRUE(measure_spans(ScoreTimeline::new_timeline(0), 960).empty());
}

// 40000 comes down to 32767 and 0 goes up to 1, where four quarters last 4 ticks.
TEST(MeasureSpans, PpqIsClampedToOneThrough32767) {
  ScoreTimeline t = ScoreTimeline::new_timeline(0);
  t.parts.push_back(part_of({measure_at(1)}));
  EXPECT_EQ(measure_spans(t, 40000)[0].end, 4u * 32767u);
  EXPECT_EQ(measure_spans(t, 0)[0].end, 4u);
}

TEST(MeasureSpans, ContentBelowHalfATickCountsAsEmpty) {
  // One tick at divisions 30000 is a third of a tick at PPQ 10000: still empty.
  ScoreTimeline t = ScoreTimeline::new_timeline(0);
  t.parts.push_back(part_of({measure_at(30000, 1)}));
  EXPECT_EQ(measure_spans(t, 10000)[0].end, 40000u);
}

// The two clefs come from grand_staff_attributes; none still counts as one staff, and ten count as
// eight.
TEST(MeasureSpans, StaffCountIsClampedToOneThroughEight) {
  EXPECT_EQ(part_of({}).staff_count(), 1);
  Measure m = measure_at(1);
  EXPECT_EQ(part_of({m}).staff_count(), 2);
  m.attributes.clefs.clear();
  EXPECT_EQ(part_of({m}).staff_count(), 1);
  m.attributes.clefs.resize(10);
  EXPECT_EQ(part_of({m}).staff_count(), 8);
}

}  // namespace
}  // namespace score
