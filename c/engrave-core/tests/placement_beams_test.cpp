/*
 * Checks how place_beams groups short notes and reshapes their stems, and how beam_beat_length
 * sizes the beat that bounds a group. The placement tests run place_notes first, because
 * place_beams edits those placed notes in place: it marks them as beamed and moves their stem ends
 * onto the beam line. The beam helper runs both passes in that order and keeps both results, so a
 * test can compare a beam with the stems it joins. Onsets and durations count divisions, so at 2
 * divisions to the quarter an eighth lasts 1.
 */
#include "engrave/staff/placement_beams.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engrave/staff/placement_notes.h"
#include "staff_fixtures.h"

namespace engrave {
namespace {

using score::Step;
using testing::kSpace;
using testing::note;

struct Beamed {
  std::vector<PlacedNote> notes;
  std::vector<PlacedBeam> beams;
};

// Places one measure as the sole measure of a part. The length is the measure's total in
// divisions, such as 8 for 4/4 at 2 divisions, and it sets how onsets turn into x.
Beamed beam(const score::Measure& m, float length) {
  score::ScorePart part;
  part.measures.push_back(m);
  StaffSystem system;
  SystemMeasure sm;
  // The grouping test reads this 5 back from the beams, which shows that the span index is carried
  // over from the system measure.
  sm.span_index = 5;
  const auto frames = testing::frames();
  Beamed out;
  out.notes =
      place_notes(m, sm, system, 0, frames, testing::linear_map(length), plan_accidentals(m));
  out.beams = place_beams(&part, sm, out.notes, frames);
  return out;
}

// Builds back-to-back notes of one pitch, with ids counting up from first_id. For example, run(1,
// 0, {2, 1, 1}) gives ids 1, 2 and 3 at onsets 0, 2 and 3.
std::vector<score::ScoreEvent> run(std::uint64_t first_id, std::uint32_t onset,
                                   std::vector<std::uint32_t> durations, Step step = Step::C,
                                   std::int8_t octave = 5) {
  std::vector<score::ScoreEvent> events;
  for (std::uint32_t d : durations) {
    events.emplace_back(note(first_id++, onset, d, step, octave));
    onset += d;
  }
  return events;
}

TEST(BeamGrouping, BeamsStayInsideBeatsOfEqualValues) {
  struct Case {
    const char* name;
    std::uint8_t beats, beat_type;
    std::vector<score::ScoreEvent> events;
    std::vector<std::uint8_t> beam_counts;  // per group
  };
  std::vector<score::ScoreEvent> with_rest = run(1, 0, {1});
  with_rest.emplace_back(testing::rest(2, 1, 1));
  with_rest.emplace_back(note(3, 2, 1, Step::C, 5));
  // At 2 divisions a beat lasts 2 in 4/4 and 3 in 6/8, so four eighths split into onsets 0-1 and
  // 2-3. Eighths at onsets 1 and 2 fall in different beats, so neither finds a partner.
  const Case cases[] = {
      {"four eighths in 4/4", 4, 4, run(1, 0, {1, 1, 1, 1}), {1, 1}},
      {"six eighths in 6/8", 6, 8, run(1, 0, {1, 1, 1, 1, 1, 1}), {1, 1}},
      {"eighth, rest, eighth", 4, 4, with_rest, {}},
      {"quarters never beam", 4, 4, run(1, 0, {2, 2}), {}},
      {"an eighth across the beat", 4, 4, run(1, 1, {1, 1}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    score::Measure m = testing::measure(2, c.beats, c.beat_type);
    m.events = c.events;
    // There are 4 * beats / beat_type quarters of 2 divisions, so 4/4 gives 8 and 6/8 gives 6. The
    // leading float keeps the division from being an integer one.
    const Beamed b = beam(m, 2.0f * 4 * c.beats / c.beat_type);
    // A wrong count must stop the test here, because the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(b.beams.size(), c.beam_counts.size());
    for (std::size_t i = 0; i < b.beams.size(); ++i) {
      EXPECT_EQ(b.beams[i].beam_count, c.beam_counts[i]);
      EXPECT_EQ(b.beams[i].span_index, 5u);
    }
    if (c.beam_counts.empty()) {
      for (const auto& n : b.notes) EXPECT_FALSE(n.beamed);
    }
  }
  // Six eighths in 6/8 make groups of three.
  score::Measure six = testing::measure(2, 6, 8);
  six.events = run(1, 0, {1, 1, 1, 1, 1, 1});
  const Beamed b = beam(six, 6);
  for (const auto& n : b.notes) EXPECT_TRUE(n.beamed);
  ASSERT_EQ(b.beams.size(), 2u);
  EXPECT_FLOAT_EQ(b.beams[0].start_x, b.notes[0].stem_x);
  EXPECT_FLOAT_EQ(b.beams[0].end_x, b.notes[2].stem_x);
}

// At 4 divisions all three notes share the first beat, at onsets 0, 2 and 3. The group still
// breaks where the value changes, which leaves the eighth without a partner.
TEST(BeamGrouping, AnEighthBeforeTwoSixteenthsStandsAlone) {
  score::Measure m = testing::measure(4);
  m.events = run(1, 0, {2, 1, 1});
  const Beamed b = beam(m, 16);
  ASSERT_EQ(b.beams.size(), 1u);
  EXPECT_EQ(b.beams[0].beam_count, 2);
  EXPECT_FALSE(b.notes[0].beamed);
  EXPECT_TRUE(b.notes[1].beamed);
  EXPECT_TRUE(b.notes[2].beamed);
}

// C5 is at staff position 1 and C6 at 8, so the heads are 3.5 spaces apart, well over the one
// space the beam may climb. y grows downwards, so a rising beam has the larger y at its start.
TEST(BeamGeometry, SlopeIsHeldToOneStaffSpace) {
  score::Measure m = testing::measure(2);
  m.events = run(1, 0, {1});
  for (auto& e : run(2, 1, {1}, Step::C, 6)) m.events.push_back(e);
  const Beamed b = beam(m, 8);
  ASSERT_EQ(b.beams.size(), 1u);
  const PlacedBeam& line = b.beams[0];
  EXPECT_FALSE(line.stems_up);
  EXPECT_LE(line.start_y - line.end_y, kSpace + 1e-4f);
  EXPECT_GT(line.start_y - line.end_y, 0);  // it rises
  for (const auto& n : b.notes) {
    // Every stem (down) reaches at least its full length below the head.
    EXPECT_GE(n.stem_end_y, n.head_y + 3.2f * kSpace - 1e-4f);
    // t runs from 0 at the beam's start to 1 at its end, so the stem has to stop on the straight
    // line between the two.
    const float t = (n.stem_x - line.start_x) / (line.end_x - line.start_x);
    EXPECT_NEAR(n.stem_end_y, line.start_y + t * (line.end_y - line.start_y), 1e-3f);
  }
}

// A3 lies 8 steps below the middle line and D5 only 2 above it, so both stems go up. The stem must
// also stand on the right of its head, hence the check on stem_x.
TEST(BeamGeometry, MixedStemsFollowTheFarthestNote) {
  score::Measure m = testing::measure(2);
  m.events.emplace_back(note(1, 0, 1, Step::A, 3));  // far below the treble staff
  m.events.emplace_back(note(2, 1, 1, Step::D, 5));
  const Beamed b = beam(m, 8);
  ASSERT_EQ(b.beams.size(), 1u);
  EXPECT_TRUE(b.beams[0].stems_up);
  for (const auto& n : b.notes) {
    EXPECT_TRUE(n.stem_up);
    EXPECT_FLOAT_EQ(n.stem_x, n.chord_x + 0.55f * kSpace);
    EXPECT_LE(n.stem_end_y, n.head_y - 3.2f * kSpace + 1e-4f);
  }
}

TEST(BeamGrouping, WithoutThePartsMeasureNothingChanges) {
  score::Measure m = testing::measure(2);
  m.events = run(1, 0, {1, 1});
  score::ScorePart part;
  part.measures.push_back(m);
  StaffSystem system;
  SystemMeasure sm;
  auto notes =
      place_notes(m, sm, system, 0, testing::frames(), testing::linear_map(8), plan_accidentals(m));
  const auto before = notes;
  EXPECT_TRUE(place_beams(nullptr, sm, notes, testing::frames()).empty());
  // The part holds one measure, so index 1 is just past its end.
  sm.measure_index = 1;
  EXPECT_TRUE(place_beams(&part, sm, notes, testing::frames()).empty());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    EXPECT_EQ(notes[i].stem_end_y, before[i].stem_end_y);
    EXPECT_FALSE(notes[i].beamed);
  }
}

TEST(BeamGrouping, BeatLengths) {
  struct Case {
    std::uint16_t divisions;
    std::uint8_t beats, beat_type;
    std::uint32_t beat;
  };
  // The values follow divisions * 4 / beat_type, tripled for 3/8, 6/8 and 12/8: 4 divisions in
  // 12/8 give 2 * 3 = 6. For 2/16 at 1 division the quotient 4 / 16 would truncate to 0, but the
  // beat is held at 1.
  const Case cases[] = {{2, 4, 4, 2}, {2, 6, 8, 3},  {2, 3, 8, 3}, {2, 4, 8, 1},
                        {0, 4, 0, 4}, {1, 2, 16, 1}, {4, 12, 8, 6}};
  for (const Case& c : cases) {
    score::MeasureAttributes a;
    a.divisions = c.divisions;
    a.beats = c.beats;
    a.beat_type = c.beat_type;
    EXPECT_EQ(beam_beat_length(a), c.beat) << int(c.beats) << "/" << int(c.beat_type);
  }
}

}  // namespace
}  // namespace engrave
