/*
 * Checks how raw notes, given in milliseconds and grouped by string, become a tab document of
 * numbered bars with offsets in beats. Most tests build a request, run the conversion and read the
 * bars back. At the usual tempo of 120 a beat lasts 500 ms and a bar of 4/4 lasts 2000 ms, which
 * is the key to the expected offsets. The time signature parser, the snapping step and the tunings
 * are also tested directly.
 */
#include "engrave/tab/bass/tab_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace engrave::tab {
namespace {

// Each piece falls back to 4 by itself, so "x/8" keeps its 8. Readable numbers are clamped, as 0
// becomes 1 and 20 becomes 16, but "-3" and "300" count as unreadable and give 4, not the nearest
// limit.
TEST(TabTimeSignature, ReadsTwoClampedPieces) {
  struct Case {
    const char* text;
    int beats, unit;
  };
  const Case cases[] = {
      {"3/4", 3, 4},   {"7/8", 7, 8},   {"0/4", 1, 4}, {"20/4", 16, 4}, {" 6 / 8 ", 6, 8},
      {"4/4/4", 4, 4}, {"4", 4, 4},     {"", 4, 4},    {"x/8", 4, 8},   {"+3/4", 3, 4},
      {"-3/4", 4, 4},  {"300/4", 4, 4}, {"+/4", 4, 4}, {"3/", 3, 4},
  };
  for (const Case& c : cases) {
    const auto [beats, unit] = parse_time_signature(c.text);
    EXPECT_EQ(beats, c.beats) << c.text;
    EXPECT_EQ(unit, c.unit) << c.text;
  }
}

// Sets only the tempo, so the other request fields keep their defaults unless a test changes them.
TabEngraveRequest request_at(std::optional<float> tempo) {
  TabEngraveRequest r;
  r.tempo = tempo;
  return r;
}

// Values that cannot be a tempo, such as zero, a negative, infinity or a missing one, become 120.
// Finite positive values are clamped to the range 20 to 300 instead.
TEST(TabConversion, TempoIsSettledAndClamped) {
  struct Case {
    std::optional<float> tempo;
    float expected;
  };
  const Case cases[] = {{std::nullopt, 120},
                        {0.0f, 120},
                        {-90.0f, 120},
                        {std::nanf(""), 120},
                        {std::numeric_limits<float>::infinity(), 120},
                        {10.0f, 20},
                        {500.0f, 300},
                        {96.0f, 96}};
  for (const Case& c : cases) {
    const TabDocument doc = convert_tab_document({}, request_at(c.tempo));
    ASSERT_TRUE(doc.tempo);
    EXPECT_EQ(*doc.tempo, c.expected);
  }
}

TEST(TabConversion, NotesLandInBarsByBeat) {
  struct Case {
    const char* name;
    std::uint64_t start_ms, duration_ms;
    bool snap;
    // The bar is a zero-based index, while the number stored in a bar starts at 1.
    std::size_t bar_count, bar;
    float offset, duration;
  };
  // A note belongs to the bar it starts in, but its end decides how many bars exist: 1900 plus 200
  // ms ends at 2100, so a second bar is made. In the last row 1937 ms is 3.874 beats, just under
  // the midpoint 3.875, so it snaps down to 3.75.
  const Case cases[] = {
      {"on a bar line", 2000, 500, false, 2, 1, 0.0f, 1.0f},
      {"ends in the next bar", 1900, 200, false, 2, 0, 3.8f, 0.4f},
      {"a 10 ms note is a sixty-fourth", 0, 10, false, 1, 0, 0.0f, 0.0625f},
      {"a 10 ms note snapped is one step", 0, 10, true, 1, 0, 0.0f, 0.25f},
      {"snapping takes the nearest step", 1937, 500, true, 2, 0, 4.0f - 0.25f, 1.0f},
  };
  for (const Case& c : cases) {
    TabEngraveRequest r = request_at(120.0f);
    r.snap = c.snap;
    r.grid_step = 0.25f;
    const TabDocument doc = convert_tab_document({{{c.start_ms, c.duration_ms, 3}}}, r);
    ASSERT_EQ(doc.bars.size(), c.bar_count) << c.name;
    ASSERT_EQ(doc.bars[c.bar].notes.size(), 1u) << c.name;
    EXPECT_NEAR(doc.bars[c.bar].notes[0].offset, c.offset, 1e-5) << c.name;
    EXPECT_NEAR(doc.bars[c.bar].notes[0].duration, c.duration, 1e-5) << c.name;
    for (std::size_t b = 0; b < doc.bars.size(); ++b) EXPECT_EQ(doc.bars[b].number, b + 1);
  }
}

TEST(TabConversion, FirstGroupIsTheTopLineAndStartsAreSortedStably) {
  std::vector<std::vector<TabNote>> groups{
      {{1000, 100, 1}, {0, 100, 2}}, {}, {}, {{1000, 100, 3, TabTechnique::Slap}}};
  const TabDocument doc = convert_tab_document(groups, request_at(120.0f));
  ASSERT_EQ(doc.bars.size(), 1u);
  const auto& notes = doc.bars[0].notes;
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].fret, 2);
  EXPECT_EQ(notes[0].line, 4);
  EXPECT_EQ(notes[1].fret, 1);  // equal starts keep the input order
  EXPECT_EQ(notes[1].line, 4);
  EXPECT_EQ(notes[2].line, 1);
  EXPECT_EQ(notes[2].technique, TabTechnique::Slap);
}

TEST(TabConversion, ChordsArePlacedButNeverAddBars) {
  TabEngraveRequest r = request_at(120.0f);
  // Names are trimmed, and an empty name or a bare N is dropped. The chord at 2000 ms would open a
  // second bar, which chords may not do, so it is dropped along with the one at 9000 ms.
  r.chords = {{"Am ", 500}, {" N ", 600}, {"", 700}, {"G7", 1900}, {"C", 2000}, {"F", 9000}};
  const TabDocument doc = convert_tab_document({}, r);
  // A document without notes still gets one bar, which gives the early chords a place.
  ASSERT_EQ(doc.bars.size(), 1u);
  EXPECT_TRUE(doc.bars[0].notes.empty());
  ASSERT_EQ(doc.bars[0].chords.size(), 2u);
  EXPECT_EQ(doc.bars[0].chords[0], (MeasureChord{"Am", 1.0f}));
  EXPECT_EQ(doc.bars[0].chords[1].name, "G7");
  EXPECT_NEAR(doc.bars[0].chords[1].offset, 3.8f, 1e-5);
}

// The largest 64-bit start would ask for an enormous number of bars. The count stops at 10,000,
// and the note is kept in the last bar instead of being lost.
TEST(TabConversion, ACorruptStartSharesTheLastOfTenThousandBars) {
  const TabDocument doc = convert_tab_document(
      {{{0, 500, 1}, {std::numeric_limits<std::uint64_t>::max(), 500, 2}}}, request_at(120.0f));
  ASSERT_EQ(doc.bars.size(), 10'000u);
  ASSERT_EQ(doc.bars.back().notes.size(), 1u);
  EXPECT_EQ(doc.bars.back().notes[0].fret, 2);
}

// A usable step is clamped to between 0.0625 and 1 beat. Zero or a value that is not a number
// switches snapping off.
TEST(TabConversion, GridStepIsClampedWhenSnapping) {
  struct Case {
    bool snap;
    float step;
    bool expected_snap;
    float expected_step;
  };
  const Case cases[] = {{true, 0.01f, true, 0.0625f}, {true, 4.0f, true, 1.0f},
                        {true, 0.0f, false, 0.25f},   {true, std::nanf(""), false, 0.25f},
                        {false, 0.5f, false, 0.25f},  {true, 0.5f, true, 0.5f}};
  for (const Case& c : cases) {
    TabEngraveRequest r;
    r.snap = c.snap;
    r.grid_step = c.step;
    const TabDocument doc = convert_tab_document({}, r);
    EXPECT_EQ(doc.snap, c.expected_snap) << c.step;
    // The step is compared only where snapping stays on.
    if (c.expected_snap) {
      EXPECT_EQ(doc.grid_step, c.expected_step) << c.step;
    }
  }
}

TEST(TabSnap, KeepsEventsOneStepBeforeTheBarEnd) {
  std::vector<TabMeasure> bars(1);
  // With a step of 0.5 the offset 3.9 rounds to 4.0, which is the bar end, so it is pulled back to
  // 3.5. The duration 0.2 would round to zero and is raised to one step, while 1.3 is 2.6 steps
  // and becomes 1.5.
  bars[0].notes = {{3.9f, 0.2f, 1, 0, TabTechnique::None}, {1.1f, 1.3f, 1, 0, TabTechnique::None}};
  bars[0].chords = {{"C", 3.8f}, {"D", 0.2f}};
  snap_tab_events(bars, 0.5f, 4);
  // Multiples of 0.5 are exact in binary, so plain equality works here.
  EXPECT_EQ(bars[0].notes[0].offset, 3.5f);
  EXPECT_EQ(bars[0].notes[0].duration, 0.5f);
  EXPECT_EQ(bars[0].notes[1].offset, 1.0f);
  EXPECT_EQ(bars[0].notes[1].duration, 1.5f);
  EXPECT_EQ(bars[0].chords[0].offset, 3.5f);
  EXPECT_EQ(bars[0].chords[1].offset, 0.0f);
}

TEST(TabTunings, PitchesOfTheThreeTunings) {
  // Turns each string into a MIDI note number. The low E has octave 1 and step 4, so 12 × 2 + 4 =
  // 28.
  const auto pitches = [](const TabTuning& t) {
    std::vector<int> out;
    for (const TabString& s : t.strings) out.push_back(12 * (s.octave + 1) + s.step);
    return out;
  };
  EXPECT_EQ(pitches(TabTuning::standard4()), (std::vector<int>{28, 33, 38, 43}));
  EXPECT_EQ(pitches(TabTuning::drop_d()), (std::vector<int>{26, 33, 38, 43}));
  // Strings are listed from the lowest to the highest, so the fifth string comes first.
  EXPECT_EQ(pitches(TabTuning::standard5()), (std::vector<int>{23, 28, 33, 38, 43}));
}

}  // namespace
}  // namespace engrave::tab
