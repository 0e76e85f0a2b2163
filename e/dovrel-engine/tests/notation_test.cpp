/*
 * Checks how build_score turns a project's notes, given in ticks, into measures of notes, rests,
 * ties, voices and tempo marks, along with the helpers that spell pitches, snap ticks and list
 * note lengths. A layout test fills a Project, runs build_score on it and reads the result, often
 * through the small lookup functions below. A quarter is 960 ticks and a 4/4 measure 3840, so bar
 * lines fall at 3840, 7680 and so on unless a test moves the score's origin.
 */
#include "dovrel/domain/notation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dovrel {
namespace {

using score::ScoreNote;
using score::ScoreRest;
using score::Step;

// The defaults give a right-hand C5. The id and the confidence stay as Note initialises them; a
// test that needs a confidence sets it afterwards.
Note note(std::uint64_t start, std::uint64_t end, std::uint8_t pitch = 72,
          Hand hand = Hand::Right) {
  Note n;
  n.start = start;
  n.end = end;
  n.pitch = pitch;
  n.hand = hand;
  return n;
}

// Events that are not notes give a null note() and are skipped. The sort compares onsets alone and
// std::sort is not stable, so the notes of a chord come out in no fixed order.
std::vector<ScoreNote> notes_of(const score::Measure& m) {
  std::vector<ScoreNote> out;
  for (const auto& e : m.events) {
    if (const ScoreNote* n = e.note()) out.push_back(*n);
  }
  std::sort(out.begin(), out.end(),
            [](const ScoreNote& a, const ScoreNote& b) { return a.onset < b.onset; });
  return out;
}

// Keeps the order of the measure's events; the empty-project test relies on it to find staff 1's
// rest before staff 2's.
std::vector<ScoreRest> rests_of(const score::Measure& m) {
  std::vector<ScoreRest> out;
  for (const auto& e : m.events) {
    if (const ScoreRest* r = e.rest()) out.push_back(*r);
  }
  return out;
}

// Returns a reference into the layout, so the layout must outlive its use. A missing part or
// measure makes at() throw, which fails the test instead of reading past the end.
const score::Measure& measure(const ScoreLayout& layout, std::size_t i) {
  return layout.timeline.parts.at(0).measures.at(i);
}

// Pitch 60 is C4, so 61 is C sharp 4 with no key or with one sharp, and D flat 4 with three flats.
// Pitch 11 covers the octave below zero.
TEST(Notation, SpellPitchUsesFlatsOnlyInFlatKeys) {
  struct Case {
    std::uint8_t pitch;
    std::optional<TonalKey> key;
    score::SpelledPitch expected;
  };
  const Case cases[] = {
      {61, std::nullopt, {Step::C, 1, 4}},          {61, TonalKey{3, false, -3}, {Step::D, -1, 4}},
      {61, TonalKey{7, false, 1}, {Step::C, 1, 4}}, {21, std::nullopt, {Step::A, 0, 0}},
      {11, std::nullopt, {Step::B, 0, -1}},         {70, TonalKey{5, false, -1}, {Step::B, -1, 4}},
  };
  for (const Case& c : cases) {
    // The cast prints the pitch as a number; a plain uint8_t would be streamed as a character.
    EXPECT_EQ(spell_pitch(c.pitch, c.key), c.expected.packed()) << int{c.pitch};
  }
}

// With a grid of 240, 119 falls to 0 while the exact half, 120, rises to 240. In the second bar
// 3960 lies 120 past the start at 3840, so it rises to 4080. Ticks after the last bar still snap:
// 4930 becomes 5040.
TEST(Notation, SnapTickRoundsHalfUpWithinEachMeasure) {
  const std::vector<MeasureSpan> bars{{0, 3840, 0, 4, 4, false}, {3840, 4800, 0, 4, 4, true}};
  struct Case {
    std::uint64_t tick, expected;
  };
  const Case cases[] = {{130, 240},   {119, 0},     {120, 240},   {4790, 4800},
                        {3900, 3840}, {3960, 4080}, {4810, 4800}, {4930, 5040}};
  for (const Case& c : cases) EXPECT_EQ(snap_tick(bars, c.tick, 240), c.expected) << c.tick;
  // With no bars to measure from, the grid counts from tick 0.
  EXPECT_EQ(snap_tick({}, 130, 240), 240u);
}

// The list holds multiples of the grid: at 480 the dotted quarter, 1440, is in, but a dotted
// eighth of 720 is not. The 3360 is a double-dotted half, 1920 + 960 + 480.
TEST(Notation, NotatableDurationsOfTheEighthAndTripletGrids) {
  EXPECT_EQ(notatable_durations(960, 480, Grid::Eighth),
            (std::vector<std::uint32_t>{3840, 3360, 2880, 1920, 1440, 960, 480}));
  const auto triplets = notatable_durations(960, 160, Grid::Triplet);
  EXPECT_NE(std::find(triplets.begin(), triplets.end(), 320u), triplets.end());  // triplet eighth
  EXPECT_NE(std::find(triplets.begin(), triplets.end(), 160u), triplets.end());  // triplet 16th
  // Ascending when read backwards means longest first, the order a greedy split needs.
  EXPECT_TRUE(std::is_sorted(triplets.rbegin(), triplets.rend()));
}

TEST(Notation, NotesAreCutAtBarLinesAndTied) {
  Project p("T");
  p.push_note(note(0, 3840));                     // exactly one measure
  p.push_note(note(5760, 9600, 48, Hand::Left));  // over the line at 7680
  const ScoreLayout layout = build_score(p);
  const auto first = notes_of(measure(layout, 0));
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].duration, 3840u);
  // A note's end is exclusive: ending at 3840 touches the bar line without crossing it, so no tie
  // appears.
  EXPECT_FALSE(first[0].tie_start || first[0].tie_stop);
  const auto before = notes_of(measure(layout, 1));
  const auto after = notes_of(measure(layout, 2));
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  // Onsets count from the measure's own start: 5760 - 3840 = 1920, which leaves 1920 ticks before
  // the line at 7680.
  EXPECT_EQ(before[0].onset, 1920u);
  EXPECT_EQ(before[0].duration, 1920u);
  EXPECT_TRUE(before[0].tie_start);
  EXPECT_FALSE(before[0].tie_stop);
  EXPECT_EQ(after[0].onset, 0u);
  EXPECT_TRUE(after[0].tie_stop);
  EXPECT_FALSE(after[0].tie_start);
  EXPECT_EQ(before[0].staff, 2);
  EXPECT_EQ(before[0].voice, 2);
  EXPECT_EQ(before[0].pitch, (score::SpelledPitch{Step::C, 0, 3}));
  // Pushed notes are numbered from 1, so the left-hand note is 2. The lookup from a note gives the
  // first of its tied pieces.
  EXPECT_EQ(layout.note_of_event(before[0].event_id), 2u);
  EXPECT_EQ(layout.event_of_note(2), before[0].event_id);
  EXPECT_EQ(layout.event_of_note(1), first[0].event_id);
  EXPECT_FALSE(layout.event_of_note(3).has_value());
  // Rests fill the rest of the left hand's measure 2.
  const auto rests = rests_of(measure(layout, 1));
  std::uint32_t staff2_rest = 0;
  for (const auto& r : rests) {
    if (r.staff == 2) staff2_rest += r.duration;
    // Rests have event ids too, but no project note stands behind them.
    EXPECT_FALSE(layout.note_of_event(r.event_id).has_value());
  }
  EXPECT_EQ(staff2_rest, 1920u);
}

// On the eighth grid 1440 is a listed length and stays one note. 2400 is not, so the longest
// length that fits, 1920, is taken first and the remaining 480 is tied to it.
TEST(Notation, RemaindersSplitGreedilyIntoListedLengths) {
  Project p("T");
  p.grid = Grid::Eighth;
  p.push_note(note(0, 1440));
  p.push_note(note(3840, 3840 + 2400));
  const ScoreLayout layout = build_score(p);
  const auto one = notes_of(measure(layout, 0));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].duration, 1440u);
  const auto two = notes_of(measure(layout, 1));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].duration, 1920u);
  EXPECT_EQ(two[1].duration, 480u);
  EXPECT_TRUE(two[0].tie_start);
  EXPECT_TRUE(two[1].tie_stop);
}

// The lead-in bar is 100 ticks long and the shortest length of the eighth grid is 480, so no
// listed length fits. The piece must keep its 100 ticks rather than vanish or be stretched over
// the bar line.
TEST(Notation, APieceShorterThanEveryListedLengthStaysWhole) {
  Project p("T");
  p.grid = Grid::Eighth;
  p.score_origin = 3940;  // a 100-tick lead-in bar [3840, 3940)
  p.push_note(note(3840, 3940));
  const ScoreLayout layout = build_score(p);
  const score::Measure& lead = measure(layout, 1);
  EXPECT_TRUE(lead.implicit);
  const auto notes = notes_of(lead);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].duration, 100u);
  // The tie is expected although the pushed note ends with the bar: the laid-out note goes on into
  // the next measure.
  EXPECT_TRUE(notes[0].tie_start);
  // The spans are in project ticks from the first measure's start.
  EXPECT_EQ(layout.spans.at(1).start, 3840u);
  EXPECT_EQ(layout.spans.at(1).end, 3940u);
  // The result is the span's index and the offset in it, 3900 - 3840 = 60. Spans are half-open, so
  // the end of the last one belongs to none.
  EXPECT_EQ(locate_span_at(layout.spans, 3900), (std::pair<std::size_t, std::uint64_t>{1, 60}));
  EXPECT_FALSE(locate_span_at(layout.spans, layout.spans.back().end).has_value());
}

// A project without notes still gets eight measures, and both staves get a full-length rest, so
// neither staff is left without content.
TEST(Notation, AnEmptyProjectHasWholeMeasureRestsInBothMainVoices) {
  const Project p("T");
  const ScoreLayout layout = build_score(p);
  ASSERT_EQ(layout.timeline.parts.size(), 1u);
  const score::ScorePart& part = layout.timeline.parts[0];
  EXPECT_EQ(part.id, "P1");
  EXPECT_EQ(part.name, "Keyboard");
  EXPECT_EQ(layout.timeline.title, "T");
  ASSERT_EQ(part.measures.size(), 8u);
  for (const score::Measure& m : part.measures) {
    const auto rests = rests_of(m);
    ASSERT_EQ(rests.size(), 2u);
    EXPECT_EQ(rests[0].staff, 1);
    EXPECT_EQ(rests[0].voice, 1);
    EXPECT_EQ(rests[1].staff, 2);
    EXPECT_EQ(rests[1].voice, 2);
    EXPECT_EQ(rests[0].duration, 3840u);
    EXPECT_EQ(rests[0].onset, 0u);
  }
  EXPECT_EQ(part.measures[0].number, "1");
  EXPECT_EQ(part.measures[7].number, "8");
  EXPECT_EQ(part.measures[0].attributes.divisions, 960);
  EXPECT_EQ(layout.spans.back().end, 8u * 3840u);
}

// Two notes start together and end at 960 and 1920. When both carry a confidence, they count as
// transcribed and share the end 960, and so one voice. A single note without a confidence is
// enough to keep both ends.
TEST(Notation, TranscribedChordsEndAtTheMiddleNoteEditedOnesKeepTheirEnds) {
  for (const bool edited : {false, true}) {
    Project p("T");
    Note longer = note(0, 1920, 72);
    Note shorter = note(0, 960, 76);
    longer.confidence = 0.9f;
    if (!edited) shorter.confidence = 0.8f;
    p.push_note(longer);
    p.push_note(shorter);
    // The temporary layout lives until the end of this statement, which is long enough because
    // notes_of returns copies.
    const auto notes = notes_of(measure(build_score(p), 0));
    ASSERT_EQ(notes.size(), 2u);
    std::vector<std::uint32_t> durations{notes[0].duration, notes[1].duration};
    std::sort(durations.begin(), durations.end());
    if (edited) {
      EXPECT_EQ(durations, (std::vector<std::uint32_t>{960, 1920}));
      EXPECT_NE(notes[0].voice, notes[1].voice);  // different ends: two voices
    } else {
      EXPECT_EQ(durations, (std::vector<std::uint32_t>{960, 960}));
      EXPECT_EQ(notes[0].voice, notes[1].voice);
    }
  }
}

// A system holds four measures, so breaks come at indices 4 and 8 and the first measure has none.
// Tempos are microseconds per quarter: 60,000,000 / 480,000 gives 125.0. The change at tick 8640
// lies in measure index 2, 960 ticks after its start at 7680.
TEST(Notation, SystemsAndTempoMarks) {
  const std::vector<Tempo> tempos{{0, 500'000}, {2 * 3840 + 960, 480'000}};
  const auto clock = Clock::create(960, tempos, {});
  ASSERT_TRUE(clock.has_value());
  Project p("T", *clock);
  p.end_tick = 12 * 3840;
  const ScoreLayout layout = build_score(p);
  const auto& measures = layout.timeline.parts[0].measures;
  ASSERT_EQ(measures.size(), 12u);
  for (std::size_t i = 0; i < measures.size(); ++i) {
    EXPECT_EQ(measures[i].new_system.has_value(), i == 4 || i == 8) << i;
    EXPECT_EQ(measures[i].directions.size(), (i == 0 || i == 2) ? 1u : 0u) << i;
  }
  const score::MeasureDirection& first = measures[0].directions[0];
  EXPECT_EQ(first.beat_unit, "quarter");
  EXPECT_EQ(first.per_minute, "120.0");
  EXPECT_EQ(first.sound_tempo, 120.0f);
  EXPECT_EQ(first.position, 0u);
  EXPECT_EQ(measures[2].directions[0].per_minute, "125.0");
  EXPECT_EQ(measures[2].directions[0].position, 960u);
}

// Voice 2 is the left hand's main voice, so the extra voice on staff 1 gets number 3. The third
// note starts at 1920, just where the first ends, which already frees voice 1.
TEST(Notation, KeyAndVoicesOfOverlappingNotes) {
  Project p("T");
  p.key = TonalKey{9, true, 0};
  p.push_note(note(0, 1920, 72));
  p.push_note(note(960, 2880, 74));   // overlaps: a second voice on staff 1
  p.push_note(note(1920, 3840, 76));  // fits after the first: back to voice 1
  const ScoreLayout layout = build_score(p);
  const auto& m = measure(layout, 0);
  EXPECT_EQ(m.attributes.key_mode, 1);
  const auto notes = notes_of(m);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].voice, 1);
  EXPECT_EQ(notes[1].voice, 3);
  EXPECT_EQ(notes[2].voice, 1);
}

}  // namespace
}  // namespace dovrel
