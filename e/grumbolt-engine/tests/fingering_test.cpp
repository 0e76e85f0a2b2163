/*
 * Checks the tuning arithmetic, the fingering cost with the position choice built on it, the
 * refingering of whole note lists, and the note labels. The tests climb from pitch to candidate
 * positions, then to the cost of one position, then to choose_fingering and refinger_notes, so the
 * first failing test points to the lowest broken layer. Positions are written {string, fret}, with
 * string 0 the highest-pitched one. Times are milliseconds in notes, contexts and fingering_cost,
 * but seconds in choose_fingering.
 */
#include "grumbolt/domain/tuning/fingering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "grumbolt/domain/note/labels.h"
#include "grumbolt/domain/tuning/tuning.h"
#include "note_helpers.h"

namespace grumbolt {
namespace {

using test::note;

TEST(Tuning, OpenPitchesRangesAndNames) {
  struct Case {
    Tuning tuning;
    std::vector<std::int32_t> open;
    std::vector<std::string_view> names;
    // The range runs from the lowest open string to fret 24 of string 0, so its top is 43 + 24 =
    // 67 on each of these tunings, while the bottom follows the last string.
    std::pair<std::int32_t, std::int32_t> range;
  };
  const Case cases[] = {
      {Tuning::Standard4, {43, 38, 33, 28}, {"G", "D", "A", "E"}, {28, 67}},
      {Tuning::DropD4, {43, 38, 33, 26}, {"G", "D", "A", "D"}, {26, 67}},
      {Tuning::Standard5, {43, 38, 33, 28, 23}, {"G", "D", "A", "E", "B"}, {23, 67}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.tuning.byte()));
    ASSERT_EQ(c.tuning.string_count(), c.open.size());
    for (std::size_t s = 0; s < c.open.size(); ++s) {
      EXPECT_EQ(c.tuning.fret_pitch(s, 0), c.open[s]);
      EXPECT_EQ(c.tuning.string_name(s), c.names[s]);
    }
    // The lookup below the range check also asks for fret 30 and expects open + 24, so the fret is
    // capped as well as the string: on Standard4 that gives 28 + 24 = 52.
    EXPECT_EQ(c.tuning.pitch_range(), c.range);
    // Beyond the last string: the last string's pitch, the name "?".
    EXPECT_EQ(c.tuning.fret_pitch(c.open.size() + 3, 30), c.open.back() + 24);
    EXPECT_EQ(c.tuning.string_name(c.open.size()), "?");
  }
}

TEST(Tuning, CandidatesAndLowestFretPositions) {
  struct Case {
    Tuning tuning;
    std::int32_t pitch;
    // Candidates go from string 0 downwards, with fret = pitch - open pitch, kept when it lies in
    // 0..24. For pitch 43 on Standard4 that is 43-43 = 0, 43-38 = 5, 43-33 = 10 and 43-28 = 15.
    std::vector<FretPosition> candidates;
    FretPosition lowest;
  };
  const Case cases[] = {
      {Tuning::Standard4, 28, {{3, 0}}, {3, 0}},
      {Tuning::Standard4, 43, {{0, 0}, {1, 5}, {2, 10}, {3, 15}}, {0, 0}},
      // Equal frets never happen on one tuning, so the smallest fret is unique.
      {Tuning::Standard4, 52, {{0, 9}, {1, 14}, {2, 19}, {3, 24}}, {0, 9}},
      {Tuning::DropD4, 26, {{3, 0}}, {3, 0}},
      {Tuning::Standard5, 25, {{4, 2}}, {4, 2}},
      // Unreachable: the nearest clamped position.
      {Tuning::Standard4, 20, {}, {3, 0}},
      {Tuning::Standard4, 70, {}, {0, 24}},
      {Tuning::Standard5, 22, {}, {4, 0}},
      {Tuning::Standard4, std::numeric_limits<std::int32_t>::min(), {}, {3, 0}},
      {Tuning::Standard4, std::numeric_limits<std::int32_t>::max(), {}, {0, 24}},
  };
  // The extreme pitches guard the subtraction: the smallest 32-bit value minus 43 does not fit in
  // 32 bits, so the range has to be handled without overflowing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pitch);
    EXPECT_EQ(c.tuning.candidate_positions(c.pitch), c.candidates);
    EXPECT_EQ(c.tuning.lowest_fret_position(c.pitch), c.lowest);
  }
}

TEST(Tuning, PositionForPitchKeepsAStringThatReaches) {
  const Tuning t = Tuning::Standard4;
  // The flag asks to stay on the given string: 43 - 33 = 10 is within reach on string 2. Without
  // the flag the string is ignored and the lowest fret wins. A string that cannot reach (53 - 28 =
  // 25) falls back to the lowest fret too, 53 - 43 = 10.
  EXPECT_EQ(t.position_for_pitch(43, true, 2), (FretPosition{2, 10}));
  EXPECT_EQ(t.position_for_pitch(43, false, 2), (FretPosition{0, 0}));
  // String 3 cannot reach 53 within 24 frets.
  EXPECT_EQ(t.position_for_pitch(53, true, 3), (FretPosition{0, 10}));
  // An index beyond the last string means the last string.
  EXPECT_EQ(t.position_for_pitch(33, true, 99), (FretPosition{3, 5}));
}

TEST(Fingering, CostTerms) {
  FingeringContext none;
  struct Case {
    std::uint8_t fret;
    float cost;
  };
  // With an empty context only the fret zone counts: an open string costs 0.45, frets 1 to 7 earn
  // 0.35, frets 8 to 12 are neutral, and above 12 each fret adds 0.55, so fret 24 costs 12 * 0.55
  // = 6.6.
  const Case zones[] = {{0, 0.45f}, {1, -0.35f}, {7, -0.35f}, {8, 0.0f},
                        {12, 0.0f}, {13, 0.55f}, {24, 6.6f}};
  for (const Case& c : zones) {
    EXPECT_NEAR(fingering_cost(1, c.fret, none, 0, 100), c.cost, 1e-5) << int(c.fret);
  }

  FingeringContext busy;
  // A busy entry is {string, start, end}. An overlap on the same string adds 50, which outweighs
  // the other terms in these cases: 50 - 0.35 = 49.65.
  busy.busy.push_back({1, 100, 200});
  EXPECT_NEAR(fingering_cost(1, 5, busy, 150, 300), 49.65f, 1e-4);
  EXPECT_NEAR(fingering_cost(1, 5, busy, 200, 300), -0.35f, 1e-5);  // touching, no overlap
  EXPECT_NEAR(fingering_cost(2, 5, busy, 150, 300), -0.35f, 1e-5);  // other string

  FingeringContext near;
  // The previous note sat on string 0, fret 0 and ended at 900. Moving costs a rate per fret plus
  // 0.25 per string crossed. The rate is 0.85 after a gap of 100 ms and drops to 0.35 after 180
  // ms, so the first case is -0.35 + 4.25 + 0.25 = 4.15.
  near.previous = FingeringContext::Placement{0, 0, 900};
  EXPECT_NEAR(fingering_cost(1, 5, near, 1000, 1100), -0.35f + 5 * 0.85f + 0.25f, 1e-5);
  EXPECT_NEAR(fingering_cost(1, 5, near, 1080, 1100), -0.35f + 5 * 0.35f + 0.25f, 1e-5);
  // A note starting before the previous ended counts as no gap.
  EXPECT_NEAR(fingering_cost(3, 5, near, 10, 1100), -0.35f + 5 * 0.85f + 0.75f, 1e-5);
}

TEST(Fingering, ChoosesTheCheapestPosition) {
  const Tuning t = Tuning::Standard4;
  FingeringContext empty;
  // Pitch 33 could be played on open string 2 at cost 0.45, but string 3, fret 5 costs -0.35 and
  // wins. Pitch 28 has a single position, so the price of the open string does not matter.
  EXPECT_EQ(choose_fingering(0.0, 0.5, 33, t, empty), (FretPosition{3, 5}));
  EXPECT_EQ(choose_fingering(0.0, 0.5, 28, t, empty), (FretPosition{3, 0}));

  // With an empty context pitch 43 would go to (1, 5) at -0.35. After an open G that ended 100 ms
  // earlier the move raises it to 4.15, while staying at (0, 0) costs 0.45, so the previous note
  // decides the result.
  FingeringContext after_open_g;
  after_open_g.previous = FingeringContext::Placement{0, 0, 900};
  EXPECT_EQ(choose_fingering(1.0, 0.5, 43, t, after_open_g), (FretPosition{0, 0}));

  // Unreachable pitches and pitches outside 0..127 take the nearest position.
  EXPECT_EQ(choose_fingering(0.0, 0.5, 20, t, empty), (FretPosition{3, 0}));
  EXPECT_EQ(choose_fingering(0.0, 0.5, 70, t, empty), (FretPosition{0, 24}));
  EXPECT_EQ(choose_fingering(0.0, 0.5, 500, t, empty), (FretPosition{0, 24}));

  // Bad times never fail: NaN, negative and huge seconds all give a position.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Converting NaN or 1e300 directly to an integer is undefined in C++, so the seconds need
  // handling before they become milliseconds.
  EXPECT_EQ(choose_fingering(nan, nan, 33, t, empty), (FretPosition{3, 5}));
  EXPECT_EQ(choose_fingering(-5.0, 1e300, 33, t, empty), (FretPosition{3, 5}));
}

TEST(Fingering, RefingerPlacesOverlapsOnOtherStringsAndMovesUnreachablePitches) {
  // Pitch 38 is cheapest at (2, 5); the overlapping second note pays +50 there.
  const std::vector<EditorNote> notes = {
      note("b", 0, 1000, 38, 0, 0),
      note("a", 0, 1000, 38, 0, 0),
      note("low", 2000, 2500, 20),
      note("high", 3000, 3500, 70),
  };
  const std::vector<EditorNote> out = refinger_notes(notes, Tuning::Standard4);
  ASSERT_EQ(out.size(), 4u);
  // Sorted in note order: equal start, string and pitch fall back to the id.
  EXPECT_EQ(out[0].id, "a");
  EXPECT_EQ(out[1].id, "b");
  EXPECT_EQ((FretPosition{out[0].string, out[0].fret}), (FretPosition{2, 5}));
  // Both remaining positions lie five frets and one string away from (2, 5), so the zone decides:
  // fret 10 on string 3 costs 0 and open string 1 costs 0.45.
  EXPECT_EQ((FretPosition{out[1].string, out[1].fret}), (FretPosition{3, 10}));
  EXPECT_EQ(out[1].pitch, 38);
  EXPECT_EQ((FretPosition{out[2].string, out[2].fret}), (FretPosition{3, 0}));
  // A pitch outside the tuning is rewritten to the one its new position sounds, 20 to 28 here and
  // 70 to 67 below, so that pitch and position still agree.
  EXPECT_EQ(out[2].pitch, 28);
  EXPECT_EQ((FretPosition{out[3].string, out[3].fret}), (FretPosition{0, 24}));
  EXPECT_EQ(out[3].pitch, 67);
  for (const EditorNote& n : out) {
    EXPECT_EQ(Tuning(Tuning::Standard4).fret_pitch(n.string, n.fret), n.pitch) << n.id;
    EXPECT_EQ(n.velocity, 100);
  }
}

TEST(Fingering, RefingerKeepsPitchAgreementOnEveryTuning) {
  // Pitches 10 to 79 run past both ends of each tuning. Notes start 40 ms apart and last 100 ms,
  // so up to three sound at once. String 7, fret 30 exists on no tuning here, so a position
  // carried over from the input would fail.
  std::vector<EditorNote> notes;
  for (std::int32_t p = 10; p < 80; ++p) {
    notes.push_back(note("n" + std::to_string(p), static_cast<std::uint64_t>(p) * 40,
                         static_cast<std::uint64_t>(p) * 40 + 100, p, 7, 30));
  }
  for (const Tuning t : {Tuning::Standard4, Tuning::DropD4, Tuning::Standard5}) {
    const auto [low, high] = t.pitch_range();
    for (const EditorNote& n : refinger_notes(notes, t)) {
      EXPECT_LE(n.string, t.last_string());
      EXPECT_LE(n.fret, 24);
      EXPECT_EQ(t.fret_pitch(n.string, n.fret), n.pitch);
      // The id carries the input pitch ("n10" gives 10), so each note is checked against its own
      // origin. On Standard4, inputs 10 to 28 all end on pitch 28, which has one position; it must
      // be used even while that string is busy.
      EXPECT_EQ(n.pitch, std::clamp(std::stoi(n.id.substr(1)), low, high)) << n.id;
    }
  }
}

TEST(Labels, NoteNamesFrequenciesAndLanguagePick) {
  struct Case {
    std::int32_t pitch;
    const char* name;
  };
  // The octave is pitch / 12 - 1, so 60 gives C4 and 28 gives E1 (2 * 12 + 4). Pitches outside
  // 0..127 are named as the nearest end of that range.
  const Case names[] = {{60, "C4"},  {0, "C-1"},  {-5, "C-1"}, {28, "E1"},
                        {127, "G9"}, {200, "G9"}, {70, "A#4"}};
  for (const Case& c : names) EXPECT_EQ(midi_note_name(c.pitch), c.name) << c.pitch;

  EXPECT_FLOAT_EQ(midi_note_frequency(69), 440.0f);
  EXPECT_NEAR(midi_note_frequency(28), 41.2034f, 1e-3);
  EXPECT_FLOAT_EQ(midi_note_frequency(-40), midi_note_frequency(0));

  // Both Chinese variants return the second text just as the caller passed it; the other languages
  // tested get the English one.
  EXPECT_EQ(pick_en_or_zh(base::Language::ChineseSimplified, "Bass", "贝斯"), "贝斯");
  EXPECT_EQ(pick_en_or_zh(base::Language::ChineseTraditional, "Bass", "貝斯"), "貝斯");
  EXPECT_EQ(pick_en_or_zh(base::Language::Japanese, "Bass", "贝斯"), "Bass");
  EXPECT_EQ(pick_en_or_zh(base::Language::English, "Bass", "贝斯"), "Bass");
}

}  // namespace
}  // namespace grumbolt
