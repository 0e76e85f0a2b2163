/*
 * Checks how place_notes turns a measure's events into drawn heads and stems, along with the clef
 * and glyph lookups it relies on. A pitch and its clef give a staff position, counted in steps
 * from the middle line with up as positive; that position sets the head's height, and the farthest
 * one in a chord sets the stem direction. Seconds and second voices then shift heads or whole
 * chords sideways. The place helper runs this on a fixed system, where division 0 lies at x = 100
 * and division 8 at x = 300.
 */
#include "engrave/staff/placement_notes.h"

#include <gtest/gtest.h>

#include "staff_fixtures.h"

namespace engrave {
namespace {

using score::Clef;
using score::ClefSign;
using score::Step;
using testing::kSpace;
using testing::note;

TEST(StaffPosition, ClefsPutTheirNotesOnTheMiddleLine) {
  struct Case {
    score::SpelledPitch pitch;
    Clef clef;
    std::int32_t position;
  };
  const Case cases[] = {
      {{Step::B, 0, 4}, {ClefSign::G, 2, 0}, 0},
      {{Step::E, 0, 4}, {ClefSign::G, 2, 0}, -4},
      {{Step::C, 0, 4}, {ClefSign::G, 2, 0}, -6},
      {{Step::D, 0, 3}, {ClefSign::F, 4, 0}, 0},
      {{Step::G, 0, 2}, {ClefSign::F, 4, 0}, -4},
      {{Step::C, 0, 4}, {ClefSign::C, 3, 0}, 0},
      {{Step::B, 0, 3}, {ClefSign::G, 2, -1}, 0},
      {{Step::B, 0, 4}, {ClefSign::Percussion, 2, 0}, 0},
      {{Step::B, 0, 4}, {ClefSign::G, 0, 0}, -2},
      {{Step::C, 0, 4}, {ClefSign::C, 9, 0}, 4},
  };
  for (const Case& c : cases) {
    // The casts make the byte-sized fields print as numbers and the enums print at all.
    EXPECT_EQ(staff_position(c.pitch, c.clef), c.position)
        << int(c.pitch.step) << int(c.pitch.octave) << " sign " << int(c.clef.sign);
  }
}

TEST(StaffPosition, MissingOrUnsetClefsReadAsTreble) {
  score::MeasureAttributes a = score::grand_staff_attributes();
  EXPECT_EQ(clef_of_staff(a, 0).sign, ClefSign::G);
  EXPECT_EQ(clef_of_staff(a, 2).sign, ClefSign::F);
  EXPECT_EQ(clef_of_staff(a, 3), (Clef{ClefSign::G, 2, 0}));
  // A value outside the known signs falls back to the treble clef, just as a missing staff 3 does.
  a.clefs[1].sign = static_cast<ClefSign>(6);
  EXPECT_EQ(clef_of_staff(a, 2), (Clef{ClefSign::G, 2, 0}));
  a.clefs[1].sign = static_cast<ClefSign>(5);  // no clef: its own offset
  EXPECT_EQ(staff_position({Step::B, 0, 4}, clef_of_staff(a, 2)), 0);
}

TEST(Glyphs, NoteValuesGiveHeadAndRestGlyphs) {
  struct Case {
    std::optional<score::NoteValue> value;
    std::uint32_t code;
    std::uint8_t rest, dots;
  };
  // The number of dots lands in the top byte of the head code, as in 0x1000100 for one and
  // 0x2020100 for two. A note without a value draws like an undotted quarter, 0x100.
  const Case cases[] = {
      {score::NoteValue{"whole", 0}, 1, 0, 0},
      {score::NoteValue{"half", 0}, 0x101, 1, 0},
      {score::NoteValue{"quarter", 1}, 0x1000100, 2, 1},
      {score::NoteValue{"eighth", 0}, 0x10100, 3, 0},
      {score::NoteValue{"16th", 2}, 0x2020100, 4, 2},
      {score::NoteValue{"32nd", 0}, 0x30100, 5, 0},
      {score::NoteValue{"64th", 0}, 0x40100, 6, 0},
      {score::NoteValue{"breve", 0}, 0x40100, 7, 0},
      {std::nullopt, 0x100, 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value->name : "none");
    EXPECT_EQ(glyph_code(c.value), c.code);
    EXPECT_EQ(rest_glyph(c.value).glyph, c.rest);
    EXPECT_EQ(rest_glyph(c.value).dots, c.dots);
  }
}

struct Placed {
  std::vector<PlacedNote> notes;
  // Looks a note up by its id, not its position, so p[1] is the note with id 1. An unknown id
  // records a failure and goes on with the first note, because a reference has to be returned; the
  // list must hold at least one.
  const PlacedNote& operator[](std::uint64_t id) const {
    for (const auto& n : notes) {
      if (n.note_id == id) return n;
    }
    ADD_FAILURE() << "note " << id << " not placed";
    return notes.front();
  }
};

// The odd indices, span 3 and system 7, are read back from the placed notes to show that both are
// carried over.
Placed place(const score::Measure& m, std::uint8_t staves = 2) {
  StaffSystem system;
  system.left_x = 20;
  system.right_x = 500;
  SystemMeasure sm;
  sm.span_index = 3;
  sm.right_x = 300;
  return {place_notes(m, sm, system, 7, testing::frames(staves), testing::linear_map(8),
                      plan_accidentals(m))};
}

TEST(PlaceNotes, HeadsSitOnTheirLinesWithTheirStems) {
  score::Measure m = testing::measure();
  m.events.emplace_back(note(1, 0, 2, Step::E, 4));
  m.events.emplace_back(note(2, 2, 2, Step::C, 4, 1));
  m.events.emplace_back(note(3, 0, 2, Step::G, 2, 0, 2));
  m.events.emplace_back(note(4, 4, 2, Step::B, 4));
  // Three divisions at 2 to the quarter make a dotted quarter, which is where the dotted glyph
  // code below comes from.
  m.events.emplace_back(note(5, 6, 3, Step::A, 4));
  m.events.emplace_back(testing::rest(9, 0, 8));
  const Placed p = place(m);
  // Six events but five notes, because the rest gets no head.
  ASSERT_EQ(p.notes.size(), 5u);
  // These are the top lines of the two staves; the second lies a staff height of four spaces and a
  // gap of 40 below the first.
  const float t1 = 100, t2 = 100 + 4 * kSpace + 40;
  EXPECT_EQ(p[1].staff_position, -4);
  EXPECT_FLOAT_EQ(p[1].head_y, t1 + 4 * kSpace);
  EXPECT_EQ(p[2].staff_position, -6);
  EXPECT_TRUE(p[2].has_accidental);
  EXPECT_EQ(p[2].accidental_alteration, 1);
  EXPECT_EQ(p[3].staff_position, -4);
  EXPECT_FLOAT_EQ(p[3].head_y, t2 + 4 * kSpace);
  // B4 is on the middle line itself, at position 0, where the stem goes down and so stands left of
  // the head.
  EXPECT_FALSE(p[4].stem_up);
  EXPECT_FLOAT_EQ(p[4].stem_x, p[4].chord_x - 0.55f * kSpace);
  EXPECT_FLOAT_EQ(p[4].stem_end_y, p[4].head_y + 3.2f * kSpace);
  EXPECT_TRUE(p[5].stem_up);
  // Onset 6 of 8 lies three quarters along the 200 wide measure, at x = 250.
  EXPECT_FLOAT_EQ(p[5].chord_x, 100 + 200 * 6.0f / 8);
  EXPECT_EQ(p[5].glyph_code, 0x1000100u);
  EXPECT_EQ(p[5].letter, 0);
  EXPECT_EQ(p[5].octave, 4);
  EXPECT_EQ(p[5].span_index, 3u);
  EXPECT_EQ(p[5].system_index, 7u);
  EXPECT_FLOAT_EQ(p[5].staff_lines_left_x, 64);
  EXPECT_FLOAT_EQ(p[5].system_right_x, 500);
}

TEST(PlaceNotes, ChordStemsFollowTheFarthestNote) {
  score::Measure m = testing::measure();
  m.events.emplace_back(note(1, 0, 2, Step::G, 4));
  m.events.emplace_back(note(2, 0, 2, Step::D, 5));
  m.events.emplace_back(note(3, 2, 2, Step::C, 4));
  m.events.emplace_back(note(4, 2, 2, Step::D, 5));
  const Placed p = place(m);
  EXPECT_FALSE(p[1].stem_up);  // -2 and +2: the positive one wins
  EXPECT_FALSE(p[2].stem_up);
  EXPECT_TRUE(p[3].stem_up);  // -6 against +2
  EXPECT_TRUE(p[4].stem_up);
}

// The test follows three neighbours, C, D and E, and then two pairs. Only D moves in the first
// chord, since it then clears both others; in the C and D pair it is the lower head that moves.
// The shift of 1.18 spaces goes to whichever side the stem is on.
TEST(PlaceNotes, SecondsPushEveryOtherHeadToTheStemSide) {
  score::Measure m = testing::measure();
  m.events.emplace_back(note(1, 0, 2, Step::C, 5));
  m.events.emplace_back(note(2, 0, 2, Step::D, 5));
  m.events.emplace_back(note(3, 0, 2, Step::E, 5));
  m.events.emplace_back(note(4, 2, 2, Step::C, 5));
  m.events.emplace_back(note(5, 2, 2, Step::D, 5));
  m.events.emplace_back(note(6, 4, 2, Step::G, 4));
  m.events.emplace_back(note(7, 4, 2, Step::A, 4));
  const Placed p = place(m);
  EXPECT_FALSE(p[1].displaced);
  EXPECT_TRUE(p[2].displaced);
  EXPECT_FALSE(p[3].displaced);
  EXPECT_FLOAT_EQ(p[2].head_x, p[2].chord_x - 1.18f * kSpace);  // stem down: to the left
  EXPECT_TRUE(p[4].displaced);
  EXPECT_FALSE(p[5].displaced);
  EXPECT_TRUE(p[6].displaced);
  EXPECT_TRUE(p[6].stem_up);
  EXPECT_FLOAT_EQ(p[6].head_x, p[6].chord_x + 1.18f * kSpace);
}

// Two voices starting together on one staff move 0.45 spaces apart, voice 1 to the right with
// stems up and voice 2 to the left with stems down. The third voice has staff 2 to itself, so its
// chord stays at x = 100.
TEST(PlaceNotes, TwoVoicesSplitStemsAndColumns) {
  score::Measure m = testing::measure();
  m.events.emplace_back(note(1, 0, 2, Step::C, 4, 0, 1, 1));
  m.events.emplace_back(note(2, 0, 2, Step::A, 5, 0, 1, 2));
  m.events.emplace_back(note(3, 0, 2, Step::C, 3, 0, 2, 3));  // alone on its staff
  const Placed p = place(m);
  EXPECT_TRUE(p[1].stem_up);
  EXPECT_FLOAT_EQ(p[1].chord_x, 100 + 0.45f * kSpace);
  EXPECT_FALSE(p[2].stem_up);
  EXPECT_FLOAT_EQ(p[2].chord_x, 100 - 0.45f * kSpace);
  EXPECT_FLOAT_EQ(p[3].chord_x, 100);
}

// With a single frame, staff 2 has nowhere to go and its note is dropped. Staff 0 is drawn on the
// first frame but keeps its 0, and C4 at position -6 falls five spaces below the top line.
TEST(PlaceNotes, NotesBeyondTheFramesAreSkipped) {
  score::Measure m = testing::measure();
  m.events.emplace_back(note(1, 0, 2, Step::C, 4, 0, 0));
  m.events.emplace_back(note(2, 0, 2, Step::C, 3, 0, 2));
  const Placed p = place(m, 1);
  ASSERT_EQ(p.notes.size(), 1u);
  EXPECT_EQ(p.notes[0].note_id, 1u);
  EXPECT_EQ(p.notes[0].staff, 0);
  EXPECT_FLOAT_EQ(p.notes[0].head_y, 100 + 5 * kSpace);
}

TEST(PlaceNotes, TupletRecordsNameTheWrittenValue) {
  score::Measure m = testing::measure(3);
  m.events.emplace_back(note(1, 0, 1, Step::C, 5));
  score::NoteRhythm rhythm;
  rhythm.duration = 1;
  rhythm.note_value = score::NoteValue{"eighth", 0};
  rhythm.time_modification = {3, 2};
  // The record is keyed by note id and wins over the duration: 1 of 3 divisions is written as an
  // eighth under 3 in the time of 2. Note 2 has no record, so its glyph comes from its duration.
  m.rhythm[1] = rhythm;
  m.events.emplace_back(note(2, 1, 2, Step::C, 5));  // a quarter of a triplet: half at 3
  const Placed p = place(m);
  EXPECT_EQ(p[1].glyph_code, 0x10100u);
  EXPECT_EQ(p[2].glyph_code, 0x100u);
}

}  // namespace
}  // namespace engrave
