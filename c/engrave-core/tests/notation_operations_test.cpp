/*
 * Feeds small literal inputs to the functions behind staff notation and compares exact results:
 * key signature signs, index and hit lookups, ticks inside measure spans, and metronome marks read
 * as tempos. The functions are called directly and the tests share no state. In both span tests
 * the same input is used first without and then with pointer_spans, so the order of their steps
 * matters.
 */
#include "engrave/staff/notation_operations.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engrave {
namespace {

using score::Step;

TEST(KeySignature, PositionsFollowTheClef) {
  const std::vector<LetterOctave> sharps{{Step::F, 5}, {Step::C, 5}};
  // The expected x values follow 10 + 5 * (1 + index), giving 15 and 20. Staff lines are 8 apart,
  // so one step is 4, and C5 lies three steps under F5: 100 + 12 = 112.
  const auto treble = key_signature_positions(sharps, {score::ClefSign::G, 2, 0}, 1, 5, 10, 100, 8);
  ASSERT_EQ(treble.size(), 2u);
  EXPECT_FLOAT_EQ(treble[0].x, 15);
  EXPECT_FLOAT_EQ(treble[0].y, 100);  // F5 on the top line
  EXPECT_FLOAT_EQ(treble[1].x, 20);
  EXPECT_FLOAT_EQ(treble[1].y, 112);  // C5 in the third space
  // The octave change of a clef does not move a key signature.
  const auto octave = key_signature_positions_with_alteration(sharps, {score::ClefSign::G, 2, -1},
                                                              0, 5, 10, 100, 8, 1);
  EXPECT_FLOAT_EQ(octave[0].y, 100);
  EXPECT_EQ(octave[0].alteration, 1);
  const auto bass = key_signature_positions(shift_octaves(sharps, -2), {score::ClefSign::F, 4, 0},
                                            0, 5, 10, 100, 8);
  EXPECT_FLOAT_EQ(bass[0].y, 108);  // F3 on the fourth line of the bass staff
}

TEST(KeySignature, KeyChangesCancelWhatTheNewKeyLacks) {
  const std::vector<LetterOctave> d_major{{Step::F, 5}, {Step::C, 5}};
  const std::vector<LetterOctave> g_major{{Step::F, 5}};
  // The result is the old key's signs minus the new key's, so the argument order matters.
  EXPECT_EQ(cancelled_key_pitches(d_major, g_major), (std::vector<LetterOctave>{{Step::C, 5}}));
  EXPECT_TRUE(cancelled_key_pitches(g_major, d_major).empty());
  EXPECT_EQ(shift_octaves(g_major, 1), (std::vector<LetterOctave>{{Step::F, 6}}));
}

TEST(Lookups, FlagsHitsAndBisection) {
  // The result has 6 - 2 = 4 slots, and index 3 lands in slot 1. Index 9 is out of range and
  // dropped; index 4, paired with 1, leaves its slot false, while the pairs with 0 and 2 set
  // theirs.
  EXPECT_EQ(flag_indexes(2, 6, {{3, 0}, {4, 1}, {5, 2}, {9, 0}}),
            (std::vector<bool>{false, true, false, true}));
  const std::vector<std::vector<Rect>> lists{{{0, 0, 10, 10}}, {{5, 5, 20, 20}, {0, 0, 30, 30}}};
  EXPECT_EQ(first_hit(lists, 10, 10), (Rect{0, 0, 10, 10}));
  EXPECT_EQ(first_hit(lists, 15, 15), (Rect{5, 5, 20, 20}));
  EXPECT_EQ(first_hit(lists, 25, 5), (Rect{0, 0, 30, 30}));
  EXPECT_FALSE(first_hit(lists, 31, 0));
  const std::vector<std::uint64_t> keys{1, 3, 3, 7};
  const auto key = [](std::uint64_t k) { return k; };
  // Equal keys give the first index, a missing key the index of the next larger one, and a key
  // past the end the size.
  EXPECT_EQ(lower_bound_by_key(keys, 3, key), 1u);
  EXPECT_EQ(lower_bound_by_key(keys, 4, key), 3u);
  EXPECT_EQ(lower_bound_by_key(keys, 99, key), 4u);
}

TEST(Spans, TickAtFractionStaysInsideTheSpan) {
  StaffInput input;
  input.spans.resize(2);
  input.spans[0].start = 1000;
  input.spans[0].end = 1960;
  input.spans[1].start = 1960;
  input.spans[1].end = 1960;
  // The end is exclusive: fraction 1.0 would give 1960, the start of the next span, so the last
  // tick inside is expected. Half is 1000 + 0.5 * 960 = 1480.
  EXPECT_EQ(tick_at_fraction(input, 0, 1.0), 1959u);
  EXPECT_EQ(tick_at_fraction(input, 0, 0.5), 1480u);
  EXPECT_EQ(tick_at_fraction(input, 0, -3), 1000u);
  EXPECT_EQ(tick_at_fraction(input, 0, std::nan("")), 1000u);
  EXPECT_EQ(tick_at_fraction(input, 0, 1e300), 1959u);
  // An empty span has no last tick; end - 1 would fall before its start, so the start comes back.
  EXPECT_EQ(tick_at_fraction(input, 1, 0.7), 1960u);
  EXPECT_FALSE(tick_at_fraction(input, 2, 0));
  // Once set, pointer_spans replaces spans: index 0 now reads 10..20, and index 1, still present
  // in spans, has no result.
  input.pointer_spans = std::vector<MeasureSpan>(1);
  (*input.pointer_spans)[0].start = 10;
  (*input.pointer_spans)[0].end = 20;
  EXPECT_EQ(tick_at_fraction(input, 0, 1.0), 19u);
  EXPECT_FALSE(tick_at_fraction(input, 1, 0));
}

TEST(Spans, NearestSecondSpanPicksTheClosestPositionOfTheMeasure) {
  StaffInput input;
  input.spans.resize(2);
  input.spans[1].measure_index = 4;
  EXPECT_EQ(nearest_second_span_tick(input, 1, true, 50), 1u);
  std::vector<MeasureSpan> second(4);
  const std::uint64_t positions[] = {40, 60, 100, 7};
  const std::uint64_t measures[] = {4, 4, 4, 3};
  for (std::size_t i = 0; i < 4; ++i) {
    second[i].index = positions[i];
    second[i].measure_index = measures[i];
  }
  input.pointer_spans = second;
  EXPECT_EQ(nearest_second_span_tick(input, 1, true, 50), 60u);  // a tie goes later
  EXPECT_EQ(nearest_second_span_tick(input, 1, true, 90), 100u);
  // With the flag false the position is ignored: the first entry of measure 4 is returned although
  // 100 is closer to 90.
  EXPECT_EQ(nearest_second_span_tick(input, 1, false, 90), 40u);
  EXPECT_FALSE(nearest_second_span_tick(input, 0, true, 0));  // measure 0 has none
  EXPECT_FALSE(nearest_second_span_tick(input, 5, true, 0));
}

score::MeasureDirection metronome(const char* unit, const char* per_minute, std::uint8_t dots = 0) {
  score::MeasureDirection d;
  d.beat_unit = unit;
  d.per_minute = per_minute;
  d.beat_unit_dots = dots;
  return d;
}

TEST(Metronome, TempoInQuartersPerMinute) {
  struct Case {
    score::MeasureDirection mark;
    double bpm;  // 0: none
  };
  score::MeasureDirection bare;
  bare.per_minute = "120";
  // One dot multiplies by 1.5 and two by 1.75: 60 * 1.5 = 90, and 240 / 4 * 1.75 = 105. A whole
  // note at 300 would be 1200 quarters, which is out of range and gives no value, like an unknown
  // unit or a text that is no number.
  const Case cases[] = {
      {metronome("quarter", "60", 1), 90},  {metronome("half", "72"), 144},
      {metronome("eighth", "92.5"), 46.25}, {metronome("whole", "300"), 0},
      {metronome("quarter", "0.5"), 0},     {metronome("quarter", "fast"), 0},
      {metronome("quarter", ""), 0},        {metronome("crotchet", "60"), 0},
      {metronome("16th", "240", 2), 105},   {bare, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mark.per_minute);
    const auto bpm = metronome_quarter_bpm(c.mark);
    if (c.bpm == 0) {
      EXPECT_FALSE(bpm.has_value());
    } else {
      ASSERT_TRUE(bpm.has_value());
      EXPECT_DOUBLE_EQ(*bpm, c.bpm);
    }
  }
}

TEST(Metronome, PositionsAndExplicitTempos) {
  score::MeasureDirection mark = metronome("quarter", "60", 1);
  mark.position = 10;
  mark.offset = -30;
  // The sum stops at the ends of the unsigned 32-bit range: 10 - 30 becomes 0, and 4294967290 +
  // 100 becomes 4294967295 where 32-bit arithmetic would wrap to 94.
  EXPECT_EQ(metronome_position(mark), 0u);
  mark.offset = 5;
  EXPECT_EQ(metronome_position(mark), 15u);
  mark.position = 4294967290u;
  mark.offset = 100;
  EXPECT_EQ(metronome_position(mark), 4294967295u);

  mark.position = 10;
  mark.offset = 5;
  auto tempo = metronome_tempo(mark);
  ASSERT_TRUE(tempo);
  EXPECT_EQ(tempo->position, 15u);
  EXPECT_FLOAT_EQ(tempo->bpm, 90);
  // An explicit sound tempo replaces the computed 90, and its own offset replaces the mark's: 10 +
  // 2 = 12, not 15.
  mark.sound_offset = 2;
  mark.sound_tempo = 133.5f;
  tempo = metronome_tempo(mark);
  EXPECT_EQ(tempo->position, 12u);
  EXPECT_FLOAT_EQ(tempo->bpm, 133.5f);
  score::MeasureDirection none = metronome("quarter", "x");
  EXPECT_FALSE(metronome_tempo(none));
}

}  // namespace
}  // namespace engrave
