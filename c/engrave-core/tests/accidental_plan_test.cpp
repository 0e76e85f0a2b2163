/*
 * Checks which notes of a measure get an accidental, with what alteration and in which column.
 * Most checks build a measure, run plan_accidentals and compare the result by note id through
 * expect_plan, which unpacks the integer that accidental_of returns. Grace notes have their own
 * list, looked up by the id of their main note.
 */
#include <gtest/gtest.h>

#include "engrave/staff/placement_notes.h"
#include "staff_fixtures.h"

namespace engrave {
namespace {

using score::Step;
using testing::note;

// The alteration and column count only when shown is true; a hidden sign must have a packed value
// of zero.
struct Expect {
  std::uint64_t id;
  bool shown;
  std::int8_t alteration;
  std::uint8_t column;
};

void expect_plan(const score::Measure& m, const std::vector<Expect>& expected) {
  const AccidentalPlan plan = plan_accidentals(m);
  for (const Expect& e : expected) {
    SCOPED_TRACE(::testing::Message() << "note " << e.id);
    const std::uint32_t packed = accidental_of(plan, e.id);
    // Bit 0 says whether the sign shows, bits 8 to 15 hold the alteration and bits 16 to 23 the
    // column. A flat in column 2 is 0x0002FF01.
    EXPECT_EQ(packed & 1, e.shown ? 1u : 0u);
    if (e.shown) {
      // The cast restores the sign: a flat is stored as 0xFF and must compare as -1.
      EXPECT_EQ(static_cast<std::int8_t>(packed >> 8 & 0xff), e.alteration);
      EXPECT_EQ(packed >> 16 & 0xff, e.column);
    } else {
      EXPECT_EQ(packed, 0u);
    }
  }
}

TEST(AccidentalPlan, KeySignatureAndEarlierSignsDecide) {
  struct Case {
    const char* name;
    std::int8_t fifths;
    std::vector<score::ScoreNote> notes;
    std::vector<Expect> expected;
  };
  // Expected rows are found by id, so they may follow the stacking order instead of the note
  // order, as in the triad, where G takes column 0 and C column 2.
  const Case cases[] = {
      {"D major: F sharp silent, F natural, F sharp again",
       2,
       {note(1, 0, 2, Step::F, 4, 1), note(2, 2, 2, Step::F, 4, 0), note(3, 4, 2, Step::F, 4, 1)},
       {{1, false, 0, 0}, {2, true, 0, 0}, {3, true, 1, 0}}},
      {"a sharp holds neither an octave up nor on the other staff",
       0,
       {note(1, 0, 2, Step::F, 4, 1), note(2, 2, 2, Step::F, 5, 0), note(3, 2, 2, Step::F, 4, 0, 2),
        note(4, 4, 2, Step::F, 4, 1)},
       {{1, true, 1, 0}, {2, false, 0, 0}, {3, false, 0, 0}, {4, false, 0, 0}}},
      {"a sharpened triad stacks its signs from the top",
       0,
       {note(1, 0, 2, Step::C, 4, 1), note(2, 0, 2, Step::E, 4, 1), note(3, 0, 2, Step::G, 4, 1)},
       {{3, true, 1, 0}, {2, true, 1, 1}, {1, true, 1, 2}}},
      {"F and F sharp together both show, the next F shows its natural",
       0,
       {note(1, 0, 2, Step::F, 4, 0), note(2, 0, 2, Step::F, 4, 1), note(3, 2, 2, Step::F, 4, 0)},
       {{1, true, 0, 0}, {2, true, 1, 1}, {3, true, 0, 0}}},
      {"two voices on one F sharp: one sign on the lower voice",
       0,
       {note(1, 0, 2, Step::F, 4, 1, 1, 2), note(2, 0, 2, Step::F, 4, 1, 1, 1)},
       {{2, true, 1, 0}, {1, false, 0, 0}}},
      {"B flat major: E flat silent, a flat A after A natural",
       -2,
       {note(1, 0, 2, Step::E, 4, -1), note(2, 0, 2, Step::A, 4, 0), note(3, 2, 2, Step::A, 4, -1)},
       {{1, false, 0, 0}, {2, false, 0, 0}, {3, true, -1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new measure, so no sign carries over from the case before.
    score::Measure m = testing::measure(2, 4, 4, c.fifths);
    for (const auto& n : c.notes) m.events.emplace_back(n);
    expect_plan(m, c.expected);
  }
}

TEST(AccidentalPlan, GraceNotesSoundBeforeTheirMainNote) {
  score::Measure m = testing::measure();
  m.events.emplace_back(note(1, 0, 2, Step::F, 4, 0));
  m.events.emplace_back(note(2, 2, 2, Step::F, 4, 0));
  // The key is the id of the main note. The first sharp shows and silences the second.
  m.graces[1] = {score::GraceNote{"eighth", {Step::F, 1, 4}, true},
                 score::GraceNote{"eighth", {Step::F, 1, 4}, false},
                 score::GraceNote{"eighth", {Step::G, 0, 4}, false}};
  const AccidentalPlan plan = plan_accidentals(m);
  const auto& graces = grace_accidentals_of(plan, 1);
  ASSERT_EQ(graces.size(), 3u);
  EXPECT_TRUE(graces[0].shown);
  EXPECT_EQ(graces[0].alteration, 1);
  EXPECT_FALSE(graces[1].shown);  // the first grace's sharp still holds
  EXPECT_FALSE(graces[2].shown);
  // The main F natural would need no sign by itself; it shows one because the grace notes left F
  // sharp in force. That natural then holds for note 2.
  expect_plan(m, {{1, true, 0, 0}, {2, false, 0, 0}});
  EXPECT_TRUE(grace_accidentals_of(plan, 2).empty());
}

TEST(AccidentalPlan, ColumnsSaturateAndRestsAndLetterlessNotesAreIgnored) {
  score::Measure m = testing::measure();
  // Alternating C and C sharp at one onset makes every note need a sign, and so a column of its
  // own.
  for (std::uint64_t i = 0; i < 300; ++i) {
    m.events.emplace_back(note(i + 1, 0, 2, Step::C, 4, static_cast<std::int8_t>(i % 2)));
  }
  m.events.emplace_back(testing::rest(1000, 0, 2));
  m.events.emplace_back(note(1001, 2, 2, Step::None, 4));
  const AccidentalPlan plan = plan_accidentals(m);
  EXPECT_EQ(accidental_of(plan, 256) >> 16 & 0xff, 255u);
  // Note 300 would be in column 299, which does not fit in eight bits. It must stop at 255;
  // wrapping round would give 43.
  EXPECT_EQ(accidental_of(plan, 300) >> 16 & 0xff, 255u);
  EXPECT_EQ(accidental_of(plan, 1000), 0u);
  EXPECT_EQ(accidental_of(plan, 1001), 0u);
}

}  // namespace
}  // namespace engrave
