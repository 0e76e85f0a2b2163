/*
 * Checks where braces, clefs, keys, time signatures, repeat barlines and ending brackets are
 * placed on a system. Tests build a part from fixtures, and marks_of runs the placement on a
 * hand-made system with fixed geometry, so each expected x and y can be worked out by hand.
 * Measures start at 44, 194, 344 and so on, and staff tops lie at 100 and, at the usual space,
 * 174. The placement goes into an output object, while the call returns one lead-in per measure,
 * the room its signs take before the first note. Endings are also tested on their own, from
 * collecting them to cutting them into runs and line segments.
 */
#include "engrave/staff/notation_marks.h"

#include <gtest/gtest.h>

#include "engrave/staff/layout.h"
#include "staff_fixtures.h"

namespace engrave {
namespace {

using score::ClefSign;
using testing::kSpace;

// One system over the given measures of a part, 150 points a measure from x 44.
StaffSystem system_of(const std::vector<std::uint64_t>& measure_indexes) {
  StaffSystem system;
  system.top_y = 20;
  system.bottom_y = 300;
  float x = 44;
  // The indexes need not start at 0 or increase. A list such as {1} puts a later measure at a
  // system start, and a repeated index stands for a measure played again.
  for (const std::uint64_t m : measure_indexes) {
    SystemMeasure box;
    box.left_x = x;
    box.right_x = x + 150;
    box.top_y = system.top_y;
    box.bottom_y = system.bottom_y;
    box.span_index = m;
    box.measure_index = m;
    system.measures.push_back(box);
    x += 150;
  }
  system.right_x = x;
  return system;
}

// Keeps the marks and the lead-ins of one call together, so a test can check that the room left
// agrees with the signs drawn in it.
struct Marks {
  NotationPlacement placement;
  std::vector<float> lead_ins;
};

Marks marks_of(const score::ScorePart* part, const std::vector<std::uint64_t>& measures,
               std::uint8_t staves = 2, float s = kSpace) {
  Marks out;
  std::vector<StaffFrame> frames;
  // Each staff is four spaces high with 40 between, so the second top is 100 + 34 + 40 = 174 at a
  // space of 8.5.
  for (std::uint8_t i = 0; i < staves; ++i) frames.push_back({100.0f + i * (4 * s + 40), s});
  out.lead_ins =
      place_notation_marks(out.placement, part, system_of(measures), 3, frames, staves, s);
  return out;
}

TEST(NotationMarks, BracesStandBeforeGrandStaves) {
  const score::ScorePart part = testing::part({testing::measure()});
  EXPECT_TRUE(marks_of(&part, {0}, 1).placement.braces.empty());
  const auto two = marks_of(&part, {0}, 2).placement.braces;
  ASSERT_EQ(two.size(), 1u);
  // 3 is the system index marks_of hands over; the brace must carry it and not its own place in
  // the list.
  EXPECT_EQ(two[0].system_index, 3u);
  EXPECT_FLOAT_EQ(two[0].x, 44 - 9);
  EXPECT_FLOAT_EQ(two[0].top_y, 100);
  EXPECT_FLOAT_EQ(two[0].bottom_y, 100 + 4 * kSpace + 40 + 4 * kSpace);
  // Without a part: the brace and one system record without marks.
  const Marks bare = marks_of(nullptr, {0});
  EXPECT_EQ(bare.placement.braces.size(), 1u);
  ASSERT_EQ(bare.placement.system_signatures.size(), 1u);
  EXPECT_TRUE(bare.placement.system_signatures[0].clefs.empty());
  EXPECT_TRUE(bare.placement.time_signatures.empty());
  ASSERT_EQ(bare.lead_ins.size(), 1u);
  // Even with nothing drawn, a system start keeps 6 points, 0.8 s after the signs and 1.24 s
  // before the notes: 23.34 in all.
  EXPECT_FLOAT_EQ(bare.lead_ins[0], 6 + 0.8f * kSpace + 1.24f * kSpace);
}

TEST(NotationMarks, SystemStartShowsClefsKeyAndTime) {
  const float s = kSpace;
  const score::ScorePart part = testing::part({testing::measure(2, 3, 4, 2)});
  const Marks m = marks_of(&part, {0});
  ASSERT_EQ(m.placement.system_signatures.size(), 1u);
  const SystemSignatures& start = m.placement.system_signatures[0];
  ASSERT_EQ(start.clefs.size(), 2u);
  EXPECT_FLOAT_EQ(start.clefs[0].x, 44 + 6);
  EXPECT_EQ(start.clefs[0].sign, 0);
  EXPECT_EQ(start.clefs[1].sign, 1);
  EXPECT_FLOAT_EQ(start.clefs[1].staff_top_y, 100 + 4 * s + 40);
  // Two sharps on each staff, from x1 = x0 + 3.25 s; F5 on the top line.
  ASSERT_EQ(start.key_accidentals.size(), 4u);
  EXPECT_FLOAT_EQ(start.key_accidentals[0].x, 50 + 3.25f * s);
  EXPECT_FLOAT_EQ(start.key_accidentals[0].y, 100);
  EXPECT_FLOAT_EQ(start.key_accidentals[1].x, 50 + 3.25f * s + 1.1f * s);
  EXPECT_EQ(start.key_accidentals[1].alteration, 1);
  ASSERT_EQ(m.placement.time_signatures.size(), 1u);
  // This is the centre of the digits, not their left edge: after the key come a gap of 0.8 s and
  // half the 2 s width. With s = 8.5 it is 50 + 27.625 + 18.7 + 6.8 + 8.5 = 111.625.
  const float x2 = 50 + 3.25f * s + 2 * 1.1f * s + 0.8f * s + s;
  EXPECT_FLOAT_EQ(m.placement.time_signatures[0].x, x2);
  EXPECT_EQ(m.placement.time_signatures[0].beats, 3);
  // From the centre, s reaches the right edge of the digits and 1.24 s more the notes, measured
  // from the barline at 44: 86.665.
  EXPECT_FLOAT_EQ(m.lead_ins[0], x2 - 44 + s + 1.24f * s);
  // Signs at a system start belong to the system's own record; a change record for the same
  // measure would draw them twice.
  EXPECT_TRUE(m.placement.signature_changes.empty());
}

TEST(NotationMarks, ChangesInsideASystem) {
  const float s = kSpace;
  struct Case {
    const char* name;
    score::Measure first, second;
    std::uint8_t staves;
    std::size_t clefs, naturals, accidentals;
    float clef_x;         // of the first clef mark, when any
    float time_centre;    // 0: no time signature in the second measure
  };
  score::Measure treble_below = testing::measure();
  treble_below.attributes.clefs[1] = {ClefSign::G, 2, 0};
  // Counts are sums over the staves shown: three sharps to one needs two naturals and a sharp on
  // one staff, and twice that on two, still in a single record.
  const Case cases[] = {
      {"three sharps to one: two naturals, then one sharp", testing::measure(2, 4, 4, 3),
       testing::measure(2, 4, 4, 1), 1, 0, 2, 1, 0, 0},
      {"two staves changing key share one record", testing::measure(2, 4, 4, 3),
       testing::measure(2, 4, 4, 1), 2, 0, 4, 2, 0, 0},
      {"a clef change on staff 2 alone", testing::measure(), treble_below, 2, 1, 0, 0, 194 + 6, 0},
      {"3/4 after 4/4", testing::measure(), testing::measure(2, 3, 4), 2, 0, 0, 0, 0,
       194 + 10 + s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const score::ScorePart part = testing::part({c.first, c.second});
    const Marks m = marks_of(&part, {0, 1}, c.staves);
    const auto& changes = m.placement.signature_changes;
    // A time signature has a list of its own, so 3/4 after 4/4 must leave no change record behind.
    if (c.clefs + c.naturals + c.accidentals == 0) {
      EXPECT_TRUE(changes.empty());
    } else {
      ASSERT_EQ(changes.size(), 1u);
      EXPECT_EQ(changes[0].span_index, 1u);
      EXPECT_EQ(changes[0].clefs.size(), c.clefs);
      EXPECT_EQ(changes[0].naturals.size(), c.naturals);
      EXPECT_EQ(changes[0].key_accidentals.size(), c.accidentals);
      if (c.clefs > 0) {
        EXPECT_FLOAT_EQ(changes[0].clefs[0].x, c.clef_x);
        // The clef changes only on the lower staff, so the first clef mark must sit at the second
        // top, 174.
        EXPECT_FLOAT_EQ(changes[0].clefs[0].staff_top_y, 100 + 4 * s + 40);
      }
    }
    std::vector<float> inside;
    for (const TimeSignatureMark& t : m.placement.time_signatures) {
      // The first measure shows its own time signature left of 194, the start of the second, and
      // has to be left out.
      if (t.x > 194) inside.push_back(t.x);
    }
    if (c.time_centre == 0) {
      EXPECT_TRUE(inside.empty());
    } else {
      ASSERT_EQ(inside.size(), 1u);
      EXPECT_FLOAT_EQ(inside[0], c.time_centre);
      // A time signature alone takes 2 s after the base gap of 10, plus 1.24 s before the notes:
      // 37.54.
      EXPECT_FLOAT_EQ(m.lead_ins[1], 2 * s + 10 + 1.24f * s);
    }
  }
}

TEST(NotationMarks, KeyChangeNaturalsComeBeforeTheNewKey) {
  const float s = kSpace;
  const score::ScorePart part =
      testing::part({testing::measure(2, 4, 4, 3), testing::measure(2, 4, 4, 1)});
  const Marks m = marks_of(&part, {0, 1}, 1);
  ASSERT_EQ(m.placement.signature_changes.size(), 1u);
  const SignatureChange& change = m.placement.signature_changes[0];
  ASSERT_EQ(change.naturals.size(), 2u);
  // The signs follow each other 1.1 s apart: naturals at 200 and 209.35, then the sharp at 218.7.
  EXPECT_FLOAT_EQ(change.naturals[0].x, 194 + 6);
  EXPECT_FLOAT_EQ(change.naturals[1].x, 194 + 6 + 1.1f * s);
  EXPECT_EQ(change.naturals[0].alteration, 0);
  // C5 is three steps under the F5 of the top line, half a space each, so y is 112.75.
  EXPECT_FLOAT_EQ(change.naturals[0].y, 100 + 1.5f * s);  // C5 in the third space
  ASSERT_EQ(change.key_accidentals.size(), 1u);
  EXPECT_FLOAT_EQ(change.key_accidentals[0].x, 194 + 6 + 2.2f * s);
  EXPECT_FLOAT_EQ(change.key_accidentals[0].y, 100);  // F5 on the top line
  EXPECT_FLOAT_EQ(m.lead_ins[1], 10 + 3 * 1.1f * s + 0.8f * s);

  // The same key at a system start: the sharp alone.
  const Marks start = marks_of(&part, {1}, 1);
  EXPECT_TRUE(start.placement.signature_changes.empty());
  EXPECT_EQ(start.placement.system_signatures[0].key_accidentals.size(), 1u);
}

TEST(NotationMarks, RepeatBarlines) {
  const float scale = 2.0f;
  const float s = 8.5f * scale;
  score::Measure forward = testing::measure();
  forward.start_repeat = true;
  forward.end_repeat = true;
  forward.repeat_times = 3;
  score::Measure right = testing::measure();
  right.forward_repeat_right = true;
  right.end_repeat = true;
  const score::ScorePart part = testing::part({testing::measure(), forward, right});
  // At double size the base gap of 10 becomes 20 and the 14 for a forward repeat becomes 28, which
  // tells scaled distances from fixed ones.
  const Marks m = marks_of(&part, {0, 1, 2}, 2, s);
  const auto& bars = m.placement.repeat_barlines;
  ASSERT_EQ(bars.size(), 3u);
  // Kind 0 is a forward repeat, 1 a backward one and 2 both on one barline. The forward sign
  // stands at its measure's left edge, 194, and the backward one at the right edge, 344. The last
  // measure has both on its right edge, 494.
  EXPECT_EQ(bars[0].kind, 0);
  EXPECT_FLOAT_EQ(bars[0].x, 194);
  EXPECT_EQ(bars[1].kind, 1);
  EXPECT_FLOAT_EQ(bars[1].x, 344);
  EXPECT_EQ(bars[1].times, 3);
  EXPECT_EQ(bars[2].kind, 2);
  EXPECT_EQ(bars[2].backward, 1);
  EXPECT_FLOAT_EQ(bars[2].x, 494);
  EXPECT_FLOAT_EQ(bars[0].top_y, 100);
  EXPECT_FLOAT_EQ(bars[0].bottom_y, 100 + 4 * s + 40 + 4 * s);
  EXPECT_GE(m.lead_ins[1], 24 * scale);
  // The backward sign at 344 belongs to the measure before, so this measure keeps the plain gap.
  EXPECT_FLOAT_EQ(m.lead_ins[2], 10 * scale);

  // At a system start the forward repeat moves the clefs 14 × scale right.
  const Marks first = marks_of(&part, {1}, 2, s);
  EXPECT_FLOAT_EQ(first.placement.system_signatures[0].clefs[0].x, 44 + 6 + 14 * scale);
}

// Side 0 is the left barline and 1 the right; kind 0 starts an ending, 1 stops it and 2
// discontinues it.
score::Ending ending(std::vector<std::uint8_t> numbers, std::uint8_t side, std::uint8_t kind) {
  return score::Ending{std::move(numbers), side, kind};
}

TEST(Voltas, EndingsSpanMeasures) {
  struct Case {
    const char* name;
    std::vector<std::vector<score::Ending>> endings;  // per measure
    std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
  };
  // A stop on a left barline belongs to the measure before it: seen on measure 2, it ends the span
  // at 1. The same case starts with numbers 1 and 2 and stops with 1 alone, so the lists need not
  // match for a span to close.
  const Case cases[] = {
      {"started and stopped on the right barline of the next", {{ending({1}, 0, 0)}, {ending({1}, 1, 1)}},
       {{0, 1}}},
      {"a stop on the left barline of m ends at m − 1",
       {{ending({1, 2}, 0, 0)}, {}, {ending({1}, 0, 1)}},
       {{0, 1}}},
      {"a discontinue closes too", {{ending({2}, 0, 0)}, {ending({2}, 1, 2)}}, {{0, 1}}},
      {"a stop without a start opens one there", {{}, {ending({3}, 1, 1)}}, {{1, 1}}},
      {"a start never stopped stays one measure", {{ending({1}, 0, 0)}, {}}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<score::Measure> measures;
    for (const auto& items : c.endings) {
      score::Measure m = testing::measure();
      m.endings = items;
      measures.push_back(m);
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> got;
    for (const EndingSpan& span : collect_endings(testing::part(measures))) {
      got.emplace_back(span.first, span.last);
    }
    EXPECT_EQ(got, c.expected);
  }
}

TEST(Voltas, AnEndingOverTwoSystemsGivesTwoBrackets) {
  const float s = kSpace;
  std::vector<score::Measure> measures(4, testing::measure());
  measures[1].endings = {ending({1, 2}, 0, 0)};
  measures[2].endings = {ending({1}, 1, 1)};
  const score::ScorePart part = testing::part(measures);
  // The ending covers measures 1 and 2, and the line breaks between them. Each system is placed by
  // its own call, so each bracket has to find its share of the ending from the part.
  const Marks first = marks_of(&part, {0, 1});
  const Marks second = marks_of(&part, {2, 3});
  ASSERT_EQ(first.placement.voltas.size(), 1u);
  ASSERT_EQ(second.placement.voltas.size(), 1u);
  const VoltaBracket& a = first.placement.voltas[0];
  const VoltaBracket& b = second.placement.voltas[0];
  // The numbers are printed only where the ending begins, so the bracket on the second system has
  // none. The open sides mark where it runs on across the break.
  EXPECT_EQ(a.numbers, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_FALSE(a.open_start);
  EXPECT_TRUE(a.open_end);
  EXPECT_FLOAT_EQ(a.start_x, 194);
  EXPECT_FLOAT_EQ(a.end_x, 344);
  EXPECT_FLOAT_EQ(a.y, 100 - 1.1f * s);
  EXPECT_TRUE(b.numbers.empty());
  EXPECT_TRUE(b.open_start);
  EXPECT_FALSE(b.open_end);
  EXPECT_FLOAT_EQ(b.start_x, 44);
  EXPECT_FLOAT_EQ(b.end_x, 194);

  // The horizontal line comes first, then a hook for each closed side, start before end. A hook
  // goes down 0.9 of the space passed in, here 10, so it is 9 long.
  const std::vector<LineSegment> closed_end{{44, 90.65f, 194, 90.65f},
                                            {194, 90.65f, 194, 90.65f + 0.9f * 10}};
  EXPECT_EQ(volta_segments(b, 10), closed_end);
  VoltaBracket whole = b;
  whole.open_start = false;
  const auto both = volta_segments(whole, 10);
  ASSERT_EQ(both.size(), 3u);
  EXPECT_EQ(both[1], (LineSegment{44, 90.65f, 44, 90.65f + 9}));
  whole.open_start = whole.open_end = true;
  // With both sides open no hook is left, just the line.
  EXPECT_EQ(volta_segments(whole, 10).size(), 1u);
}

TEST(Voltas, RunsBreakWhereMeasuresStopIncreasing) {
  EndingSpan span{{1}, 2, 5};
  // Only measures 2 to 5 belong to the ending, which drops 1 and 6. The step back from 3 to 2
  // splits the rest in two, since one bracket across it would join two passes through the same
  // ending.
  const auto runs = volta_runs(span, system_of({1, 2, 3, 2, 3, 6}));
  ASSERT_EQ(runs.size(), 2u);
  // Runs hold positions within the system, not measure numbers: the first covers boxes 1 and 2,
  // the second boxes 3 and 4.
  EXPECT_EQ(runs[0].first, 1u);
  EXPECT_EQ(runs[0].last, 2u);
  EXPECT_EQ(runs[1].first, 3u);
  EXPECT_EQ(runs[1].last, 4u);
}

}  // namespace
}  // namespace engrave
