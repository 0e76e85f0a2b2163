/*
 * Checks the score model's value types, from note lengths and spelled pitches up to measures,
 * grand staff attributes and the timeline's id counter. The tests share no state, so their order
 * does not matter. Durations are integer ticks read against a count of ticks per quarter note. The
 * two note value tables use a null name for an expected empty result; the other tests build small
 * records by hand and compare them.
 */
#include "score/timeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "score/grand_staff.h"

namespace score {
namespace {

TEST(NoteValues, PlainValuesOfDurations) {
  struct Case {
    std::uint32_t ticks, per_quarter;
    const char* name;  // nullptr: no value
    std::uint8_t dots;
  };
  // At 480 ticks per quarter, 720 is 480 + 240 (one dot) and 840 adds 120 more for the second dot.
  // Empty results are expected below a 64th (15 ticks), for three whole notes (5760) and for a
  // zero on either side.
  const Case cases[] = {
      {480, 480, "quarter", 0}, {720, 480, "quarter", 1}, {840, 480, "quarter", 2},
      {1920, 480, "whole", 0},  {3360, 480, "whole", 2},  {30, 480, "64th", 0},
      {15, 480, nullptr, 0},    {0, 480, nullptr, 0},     {480, 0, nullptr, 0},
      {240, 480, "eighth", 0},  {5760, 480, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ticks << " at " << c.per_quarter);
    const auto value = plain_note_value(c.ticks, c.per_quarter);
    if (c.name == nullptr) {
      EXPECT_FALSE(value.has_value());
    } else {
      // A failed ASSERT leaves the whole test, so an empty optional is not dereferenced below, but
      // the remaining cases are then skipped too.
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, (NoteValue{c.name, c.dots}));
    }
  }
}

TEST(NoteValues, TupletMatchesTakeTheFirstFittingRatio) {
  struct Case {
    std::uint32_t ticks, per_quarter;
    const char* name;
    std::uint8_t dots, actual, normal;
  };
  // The written length is ticks * actual / normal: 160 * 3 / 2 = 240, an eighth, and 1080 * 2 / 3
  // = 720, a dotted quarter. 720 ticks would fit 2:3 as a quarter, yet a length that has a plain
  // value must give no tuplet.
  const Case cases[] = {
      {160, 480, "eighth", 0, 3, 2},   {640, 480, "half", 0, 3, 2},
      {96, 480, "16th", 0, 5, 4},      {80, 480, "16th", 0, 3, 2},    // never 6:4
      {1080, 480, "quarter", 1, 2, 3}, {720, 480, nullptr, 0, 0, 0},  // plain dotted quarter
      {0, 480, nullptr, 0, 0, 0},      {480, 0, nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ticks << " at " << c.per_quarter);
    const auto match = match_tuplet_duration(c.ticks, c.per_quarter);
    if (c.name == nullptr) {
      EXPECT_FALSE(match.has_value());
    } else {
      ASSERT_TRUE(match.has_value());
      EXPECT_EQ(*match, (TupletMatch{{c.name, c.dots}, c.actual, c.normal}));
    }
  }
}

TEST(NoteValues, RhythmFromDurationFillsTheTimeModificationOfTuplets) {
  const NoteRhythm triplet = NoteRhythm::from_duration(160, 480);
  EXPECT_EQ(triplet.note_value, (NoteValue{"eighth", 0}));
  EXPECT_EQ(triplet.time_modification.actual, 3);
  EXPECT_EQ(triplet.time_modification.normal, 2);
  EXPECT_EQ(triplet.duration, 160u);
  const NoteRhythm plain = NoteRhythm::from_duration(240, 480);
  EXPECT_FALSE(plain.time_modification.counts());
  const NoteRhythm none = NoteRhythm::from_duration(15, 480);
  EXPECT_FALSE(none.note_value.has_value());
  EXPECT_FALSE(none.time_modification.actual.has_value());
}

TEST(SpelledPitches, MidiNumbersLettersAndStaffIndices) {
  EXPECT_EQ((SpelledPitch{Step::C, 0, 4}).midi(), 60);
  // The octave belongs to the letter, so B sharp 3 keeps octave 3 while sounding as C4: 12 * 4 +
  // 11 + 1 = 60.
  EXPECT_EQ((SpelledPitch{Step::B, 1, 3}).midi(), 60);
  EXPECT_EQ((SpelledPitch{Step::C, -1, 4}).midi(), 59);
  EXPECT_FALSE((SpelledPitch{Step::G, 1, 9}).midi_checked().has_value());
  EXPECT_EQ((SpelledPitch{Step::G, 0, 9}).midi_checked(), 127);
  EXPECT_EQ(step_from_letter('h'), Step::None);
  EXPECT_EQ(step_from_letter('#'), Step::None);
  EXPECT_EQ(step_from_letter('g'), Step::G);
  EXPECT_EQ(step_from_letter('A'), Step::A);
  // Seven letters to an octave, counted from C: 4 * 7 + 0 = 28, and B3 just below it is 3 * 7 + 6
  // = 27.
  EXPECT_EQ(diatonic_index({Step::C, 0, 4}), 28);
  EXPECT_EQ(diatonic_index({Step::B, 0, 3}), 27);
  EXPECT_EQ((SpelledPitch{Step::D, -1, 5}).packed(), 0x05FF03u);
}

TEST(SpelledPitchesDeathTest, StaffIndexOfNoStepIsABrokenInvariant) {
  EXPECT_DEATH(diatonic_index({Step::None, 0, 4}), "staff letters contain every step");
}

TEST(Events, EndTicksSaturate) {
  ScoreNote note;
  // 4294967290 + 10 passes the 32-bit maximum; plain unsigned addition would wrap to 4 and put the
  // end before the onset.
  note.onset = 4294967290u;
  note.duration = 10;
  EXPECT_EQ(note.end_tick(), 4294967295u);
  EXPECT_EQ(ScoreEvent(note).end_tick(), 4294967295u);
  ScoreRest rest;
  rest.onset = 100;
  rest.duration = 20;
  EXPECT_EQ(ScoreEvent(rest).end_tick(), 120u);
}

TEST(Events, EqualityComparesVariantFieldsAndRealsAsNumbers) {
  ScoreNote note;
  note.event_id = 3;
  ScoreRest rest;
  rest.event_id = 3;
  EXPECT_NE(ScoreEvent(note), ScoreEvent(rest));
  ScoreNote annotated = note;
  annotated.annotation = EventAnnotation{};
  EXPECT_NE(ScoreEvent(note), ScoreEvent(annotated));
  ScoreNote nan = annotated;
  // NaN is unequal to itself, so one such field makes the event differ even from its own copy.
  nan.annotation->a = std::nanf("");
  EXPECT_NE(ScoreEvent(nan), ScoreEvent(nan));
  EXPECT_EQ(ScoreEvent(annotated), ScoreEvent(annotated));
}

TEST(Ties, PairingLinksEachDepartureWithAnArrivalOnItsOwnStaff) {
  std::vector<TieEndpoint> departing{{0, 1, 1}, {0, 2, 2}};
  std::vector<TieEndpoint> arriving{{1, 10, 2}, {1, 11, 1}};
  std::vector<TieLink> links;
  // Event 1 takes arrival 11 although 10 comes first, because 10 is on staff 2. Links follow the
  // order of the departures, and paired endpoints leave both lists.
  pair_tie_endpoints(departing, arriving, links);
  EXPECT_EQ(links, (std::vector<TieLink>{{0, 1, 1, 11}, {0, 2, 1, 10}}));
  EXPECT_TRUE(departing.empty());
  EXPECT_TRUE(arriving.empty());

  std::vector<TieEndpoint> two{{0, 1, 1}, {0, 2, 1}};
  std::vector<TieEndpoint> one{{1, 10, 1}};
  links.clear();
  // Both departures want the single arrival on staff 1: the earlier one gets it and the other
  // stays in its list.
  pair_tie_endpoints(two, one, links);
  EXPECT_EQ(links, (std::vector<TieLink>{{0, 1, 1, 10}}));
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].event_id, 2u);
}

TEST(Measures, NoteValueForPrefersAnApplyingRhythmRecord) {
  Measure measure = Measure::new_measure("1", grand_staff_attributes());
  measure.attributes.divisions = 480;
  EXPECT_FALSE(measure.new_system.has_value());
  EXPECT_FALSE(measure.implicit);
  NoteRhythm explicit_value;
  explicit_value.duration = 480;
  explicit_value.note_value = NoteValue{"half", 0};
  measure.rhythm[1] = explicit_value;
  NoteRhythm tuplet;
  tuplet.duration = 320;
  // The record has a ratio but no written value, so the value is worked out: 320 * 3 / 2 = 480, a
  // quarter.
  tuplet.time_modification = {3, 2};
  measure.rhythm[2] = tuplet;
  EXPECT_EQ(measure.note_value_for(1, 480), (NoteValue{"half", 0}));
  EXPECT_EQ(measure.note_value_for(1, 240), (NoteValue{"eighth", 0}));  // record no longer applies
  EXPECT_EQ(measure.note_value_for(2, 320), (NoteValue{"quarter", 0}));
  EXPECT_EQ(measure.note_value_for(9, 160), (NoteValue{"eighth", 0}));  // first tuplet match
  EXPECT_FALSE(measure.note_value_for(9, 15).has_value());
  measure.attributes.divisions = 0;
  EXPECT_FALSE(measure.note_value_for(9, 480).has_value());
}

TEST(GrandStaff, AttributesKeysAndClefs) {
  const MeasureAttributes a = grand_staff_attributes();
  EXPECT_EQ(a.clefs, (std::vector<Clef>{{ClefSign::G, 2, 0}, {ClefSign::F, 4, 0}}));
  EXPECT_EQ(a.divisions, 1);
  EXPECT_EQ(a.beats, 4);
  EXPECT_EQ(a.beat_type, 4);
  EXPECT_EQ(a.key_mode, 0);
  struct Case {
    std::int8_t fifths;
    char letter;
    int alteration;
  };
  // Sharps are added in the order F C G D A E B and flats in reverse, so three sharps leave A
  // natural. Counts beyond seven, such as 12 and -9, still alter by one step, and letter case
  // makes no difference.
  const Case cases[] = {{1, 'F', 1},  {1, 'C', 0},   {7, 'b', 1},   {12, 'B', 1}, {-1, 'B', -1},
                        {-1, 'E', 0}, {-7, 'F', -1}, {-9, 'f', -1}, {0, 'F', 0},  {3, 'A', 0}};
  for (const Case& c : cases) {
    // Without int{} the std::int8_t would be streamed as a character.
    EXPECT_EQ(key_alteration(c.fifths, c.letter), c.alteration) << int{c.fifths} << c.letter;
  }
  EXPECT_TRUE(clefs_equal(a.clefs, a.clefs));
  std::vector<Clef> octave = a.clefs;
  octave[1].octave_change = -1;
  EXPECT_FALSE(clefs_equal(a.clefs, octave));
}

TEST(Timelines, IdsCountFromOneAndStopAtTheTop) {
  ScoreTimeline t = ScoreTimeline::new_timeline(0);
  EXPECT_EQ(t.take_next_id(), 1u);
  EXPECT_EQ(t.take_next_id(), 2u);
  // At the maximum the counter hands out the same id again instead of wrapping to 0, so ids are
  // unique only up to there.
  t.next_id = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(t.take_next_id(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(t.take_next_id(), std::numeric_limits<std::uint64_t>::max());
}

}  // namespace
}  // namespace score
