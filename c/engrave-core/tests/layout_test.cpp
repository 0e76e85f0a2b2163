/*
 * Checks how measure spans turn into widths, widths into systems, and systems into horizontal and
 * vertical positions. Most tests walk a table of named cases, with SCOPED_TRACE telling which one
 * failed. Expected values are spelled out as the sums the layout should make, in multiples of the
 * staff space, so a changed constant shows which term moved. Tests of line breaking go through
 * input_of and measures_per_system, which reduce a score to a list of lengths and a list of
 * counts. The later tests cover the parts those sums are built from: clef extents, key pitches and
 * the room before a measure's first note.
 */
#include "engrave/staff/layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "staff_fixtures.h"

namespace engrave {
namespace {

using score::ClefSign;
using score::Step;
using testing::kSpace;

// Spans of the given lengths in quarters, end to end at 960 ppq.
StaffInput input_of(const std::vector<std::uint64_t>& quarters) {
  StaffInput input;
  input.ppq = 960;
  std::uint64_t tick = 0;
  for (std::size_t k = 0; k < quarters.size(); ++k) {
    MeasureSpan span;
    // Span k stands for measure k, so a part passed along with this input must list its measures
    // in the same order for its flags and notes to reach the right span.
    span.index = span.measure_index = k;
    span.start = tick;
    // Each span starts on the tick where the one before ended: lengths {1, 20} give 0 to 960 and
    // 960 to 20160.
    tick += quarters[k] * 960;
    span.end = tick;
    span.quarters_num = quarters[k];
    input.spans.push_back(span);
  }
  return input;
}

std::vector<std::size_t> measures_per_system(const std::vector<StaffSystem>& systems) {
  std::vector<std::size_t> out;
  // Only the counts are kept, so {5, 4} means five measures on the first line and four on the
  // second; an empty layout gives an empty list.
  for (const StaffSystem& s : systems) out.push_back(s.measures.size());
  return out;
}

TEST(SpanWidths, ShortSpansKeepTheLeastWidth) {
  struct Case {
    const char* name;
    std::uint64_t start, end;
    float s;
    float expected;
  };
  // Width by time is 26 a quarter plus 18, so one quarter gives 44 and four give 122. The floor is
  // 8 staff spaces: 68 at 8.5 and 136 at 17. In the reversed span the ticks are unsigned, so a
  // bare end minus start would wrap to a huge length instead of falling to the floor.
  const Case cases[] = {
      {"a quarter at 960 ppq is 44 e wide by time, 68 e at least", 0, 960, kSpace, 68},
      {"the least width scales with the staff space", 0, 960, 17, 136},
      {"four quarters: 4 × 26 + 18", 0, 3840, kSpace, 122},
      {"an end before the start counts as nothing", 3840, 0, kSpace, 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasureSpan span;
    span.start = c.start;
    span.end = c.end;
    const auto widths = span_widths({span}, 960, nullptr, c.s, 1);
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_FLOAT_EQ(widths[0].inside, c.expected);
    // With no part there are no clefs or key to repeat, so a system start costs the same as any
    // other place.
    EXPECT_FLOAT_EQ(widths[0].system_start, c.expected);
    // 2 stands for a flag the score leaves unset; an explicit no is 0, as the next test shows.
    EXPECT_EQ(widths[0].new_system, 2);
    EXPECT_EQ(widths[0].new_page, 2);
  }
}

TEST(SpanWidths, ScoreMeasuresAddTheirSignsAndNotes) {
  score::Measure first = testing::measure(2, 4, 4, 3);
  score::Measure second = testing::measure(2, 4, 4, 3);
  // Eight eighths, each one division long and starting one division after the last, fill the 4/4
  // measure. Each C is sharpened by the last argument.
  for (std::uint32_t i = 0; i < 8; ++i) {
    second.events.emplace_back(testing::note(i + 1, i, 1, Step::C, 5, 1));
  }
  second.new_system = false;
  const score::ScorePart part = testing::part({first, second});
  // The first measure's sum comes to about 93.94, above the floor of 68, so the floor cannot hide
  // a wrong term.
  const auto widths = span_widths(testing::spans(2, 1), 960, &part, kSpace, 2);
  ASSERT_EQ(widths.size(), 2u);
  // Without a span before it the first measure shows clefs (at change size), its key
  // and time; the second's eight eighths with their sharps want more than the least
  // width, and more again at a system start (full clefs and key).
  EXPECT_FLOAT_EQ(widths[0].inside, 2.04f * kSpace + 3.25f * kSpace * 0.78f + 3.3f * kSpace +
                                        2 * kSpace + 10);
  EXPECT_GT(widths[1].inside, 68);
  EXPECT_GT(widths[1].system_start, widths[1].inside);
  EXPECT_EQ(widths[1].new_system, 0);
  EXPECT_EQ(widths[1].new_page, 2);
}

TEST(LayoutSystems, GreedyBreaking) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> quarters;
    float width;
    std::vector<std::size_t> expected;
  };
  // The usable width is the line less 44 on the left and 1 on the right. At 289 that leaves 244,
  // just two measures of 122. At 600 it leaves 555: eight measures of 68 take 544 and a ninth
  // would make 612. The lone ninth is then evened out to 5 + 4, or 340 and 272. A last measure of
  // 40 quarters is 1058 wide, so nothing can join it and 8 + 1 stands.
  const Case cases[] = {
      {"no spans, no systems", {}, 600, {}},
      {"a measure wider than the line stands alone", {1, 20, 1}, 400, {1, 1, 1}},
      {"a running sum equal to the usable width fits", {4, 4}, 289, {2}},
      {"just short of it breaks", {4, 4}, 288.9f, {1, 1}},
      {"8 + 1 become 5 + 4 when the moved ones fit", {1, 1, 1, 1, 1, 1, 1, 1, 1}, 600, {5, 4}},
      {"8 + 1 stay when they would not", {1, 1, 1, 1, 1, 1, 1, 1, 40}, 600, {8, 1}},
      {"a width that is no number is the least system", {1}, NAN, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(measures_per_system(layout_systems(input_of(c.quarters), nullptr, c.width, kSpace)),
              c.expected);
  }
}

TEST(LayoutSystems, StaffSpacesOutOfRangeFallBack) {
  struct Case {
    float space;
    float least_width;  // of the system: 2 sp + 44
  };
  // A space that is not finite becomes 8.5, and one below the range is raised to 1, hence 2 + 44
  // for 0.25. 17 is within range and stays.
  const Case cases[] = {{NAN, 2 * 8.5f + 44}, {INFINITY, 2 * 8.5f + 44}, {0.25f, 2 + 44},
                        {17, 34 + 44}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.space);
    const auto systems = layout_systems(input_of({1}), nullptr, 0, c.space);
    ASSERT_EQ(systems.size(), 1u);
    // Taking 44 off the least width and halving it gives back the staff space in use; over 8.5
    // that is the scaled 1 point kept after the last measure. With a space of 8.5, a measure 68
    // wide ends at 112 and its system at 113, well past the least width of 61.
    EXPECT_FLOAT_EQ(systems[0].right_x, std::max(c.least_width, systems[0].measures[0].right_x +
                                                                  (c.least_width - 44) / 2 / 8.5f));
  }
}

TEST(LayoutSystems, HorizontalPlacementStretchesToTheWidth) {
  // Only 355 is usable here, so the measure of 538 overflows. It is neither shrunk nor cut; its
  // system grows past the asked width instead.
  const auto wide = layout_systems(input_of({1, 20, 1}), nullptr, 400, kSpace);
  ASSERT_EQ(wide.size(), 3u);
  EXPECT_FLOAT_EQ(wide[1].measures[0].left_x, 44);
  EXPECT_FLOAT_EQ(wide[1].measures[0].right_x, 44 + 538);  // stretch 1
  EXPECT_FLOAT_EQ(wide[1].right_x, 44 + 538 + 1);
  EXPECT_FLOAT_EQ(wide[0].right_x, 400);

  // U = 600 − 44 − 1 = 555: a 20-quarter measure, then two short ones below 0.55 U.
  const auto last = layout_systems(input_of({20, 1, 1}), nullptr, 600, kSpace);
  ASSERT_EQ(measures_per_system(last), (std::vector<std::size_t>{1, 2}));
  // The two short measures take 136 of 555, under the 0.55 mark of 305.25, so as a last line they
  // stretch by 1.38 at most. The system itself still reports the full width, though its measures
  // end near 231.7.
  EXPECT_FLOAT_EQ(last[1].measures[1].right_x, 44 + 136 * 1.38f);
  EXPECT_FLOAT_EQ(last[1].right_x, 600);
  // The cap does not hold for a score of one system: the same 136 fills all 555, split evenly
  // because both measures have equal natural widths.
  const auto single = layout_systems(input_of({1, 1}), nullptr, 600, kSpace);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_FLOAT_EQ(single[0].measures[1].right_x, 44 + 555);
  EXPECT_FLOAT_EQ(single[0].measures[0].right_x - single[0].measures[0].left_x, 555 / 2.0f);
}

TEST(LayoutSystems, PrintFlagsBreakAndKeepLines) {
  struct Case {
    const char* name;
    std::vector<std::optional<bool>> new_system, new_page;
    std::vector<std::size_t> expected;
  };
  // Three states matter: unset leaves the choice to the width, no forbids a break before that
  // measure, and yes forces one.
  const std::optional<bool> none, no = false, yes = true;
  // Where the third measure may not begin a line, the break moves back to the second, giving 1 +
  // 2. With the second barred as well there is no place left to break, so all three share a line
  // although 366 exceeds the 244 available.
  const Case cases[] = {
      {"two fit, the third breaks", {none, none, none}, {none, none, none}, {2, 1}},
      {"a new-system no never begins a system", {none, none, no}, {none, none, none}, {1, 2}},
      {"nor when the whole part says no", {none, no, no}, {none, none, none}, {3}},
      {"new-system yes breaks early", {none, yes, none}, {none, none, none}, {1, 2}},
      {"new-page yes breaks too", {none, none, none}, {none, yes, none}, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<score::Measure> measures;
    for (std::size_t i = 0; i < 3; ++i) {
      score::Measure m = testing::measure();
      m.new_system = c.new_system[i];
      m.new_page = c.new_page[i];
      measures.push_back(m);
    }
    const score::ScorePart part = testing::part(measures);
    // Each 4/4 span is 122 wide; 289 leaves 244 for measures.
    EXPECT_EQ(measures_per_system(layout_systems(input_of({4, 4, 4}), &part, 289, kSpace)),
              c.expected);
  }
}

TEST(LayoutSystems, NewPagesStartLowerButNeverTheFirst) {
  for (const float s : {kSpace, 17.0f}) {
    SCOPED_TRACE(s);
    score::Measure first = testing::measure();
    first.new_page = true;
    score::Measure second = testing::measure();
    second.new_page = true;
    const score::ScorePart part = testing::part({first, second});
    // At 2000 both measures would fit on one line, so the second system can only come from the
    // new-page flag.
    const auto systems = layout_systems(input_of({4, 4}), &part, 2000, s);
    ASSERT_EQ(systems.size(), 2u);
    EXPECT_FLOAT_EQ(systems[0].top_y, 0);
    // The gap before a new page scales with the staff: 26 at a space of 8.5 and 52 at 17. The
    // first system carries the flag too, yet stays at 0.
    EXPECT_FLOAT_EQ(systems[1].top_y, systems[0].bottom_y + 26 * s / 8.5f);
  }
}

TEST(LayoutSystems, VerticalRoomFollowsTheContent) {
  const float s = kSpace;
  const float p = 14;
  // An empty grand staff: the floors alone.
  const score::ScorePart plain = testing::part({testing::measure()});
  const auto empty = layout_systems(input_of({4}), &plain, 600, s);
  ASSERT_EQ(empty.size(), 1u);
  const auto treble = clef_extents({ClefSign::G, 2, 0});
  // Padding of 14, the treble clef's 1.392 spaces above the staff and a margin of 0.2 spaces: 14 +
  // 11.832 + 1.7 = 27.532.
  EXPECT_FLOAT_EQ(empty[0].first_staff_offset, p + treble.first * s + 0.2f * s);
  const auto bass = clef_extents({ClefSign::F, 4, 0});
  // Treble below and bass above need only 15.98 with the margin, so the floor of 3 spaces, 25.5,
  // decides the gap.
  EXPECT_FLOAT_EQ(empty[0].staff_gap, std::max(3 * s, (treble.second + bass.first) * s + 0.2f * s));
  // The 8 s are the two staves, four spaces each. The bass clef needs just the 1.7 margin below,
  // so the floor of 26 wins there.
  EXPECT_FLOAT_EQ(empty[0].bottom_y, empty[0].first_staff_offset + 8 * s + empty[0].staff_gap +
                                         std::max(26.0f, bass.second * s + 0.2f * s));

  // Captions open a lane; a metronome mark above adds a row, a hidden one nothing.
  score::Measure marked = testing::measure();
  score::MeasureDirection mark;
  mark.beat_unit = "quarter";
  mark.per_minute = "60";
  // Both marks are copies, and only the second is hidden below; if it counted, the offset would
  // grow by a second row.
  marked.directions = {mark, mark};
  marked.directions[1].no_print = true;
  const score::ScorePart with_mark = testing::part({marked});
  StaffInput captioned = input_of({4});
  captioned.captions.push_back({"C", 0, 0});
  const auto rows = layout_systems(captioned, &with_mark, 600, s);
  ASSERT_EQ(rows.size(), 1u);
  // Comparing with the empty system cancels the clef and padding, leaving 29.35 for the caption
  // lane and 18.7 for the metronome row.
  EXPECT_FLOAT_EQ(rows[0].first_staff_offset - empty[0].first_staff_offset,
                  (std::max(3.1f * s, 14.0f) + 3) + std::max(2.2f * s, 14.0f));
}

TEST(StaffExtents, NotesStemsGracesAndTupletsWidenTheStaff) {
  const float s = kSpace;
  const auto treble = clef_extents({ClefSign::G, 2, 0});
  struct Case {
    const char* name;
    std::vector<score::ScoreNote> notes;
    float above, below;  // staff spaces
  };
  // Each side takes the larger of clef and notes. C6 lies four steps, or 2 spaces, above the top
  // line F5, and half a head makes 2.5. A3 lies as far under the bottom line E4. Durations count
  // eighths, so 2 is a quarter and 8 a whole note.
  const Case cases[] = {
      {"the clef alone", {}, treble.first, treble.second},
      {"a C6 quarter: its head 2.5 above the top line, stem down",
       {testing::note(1, 0, 2, Step::C, 6)},
       2.5f,
       treble.second},
      {"an A3 quarter: stem up, its head 2.5 below the bottom line",
       {testing::note(1, 0, 2, Step::A, 3)},
       treble.first,
       2.5f},
      {"a whole note has no stem", {testing::note(1, 0, 8, Step::E, 4)}, treble.first, treble.second},
      {"a note on the other staff counts there", {testing::note(1, 0, 2, Step::C, 6, 0, 2)},
       treble.first, treble.second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    score::Measure m = testing::measure();
    for (const score::ScoreNote& n : c.notes) m.events.emplace_back(n);
    const score::ScorePart part = testing::part({m});
    const auto [above, below] = staff_extents(&part, 0, 1, s);
    EXPECT_NEAR(above, c.above * s, 1e-3);
    EXPECT_NEAR(below, c.below * s, 1e-3);
  }
  // Without a part, or with a measure index past the end, both extents are 0: not even a clef is
  // assumed.
  EXPECT_EQ(staff_extents(nullptr, 0, 1, s), (std::pair<float, float>{0, 0}));
  const score::ScorePart one = testing::part({testing::measure()});
  EXPECT_EQ(staff_extents(&one, 1, 1, s), (std::pair<float, float>{0, 0}));
}

TEST(Clefs, GlyphsAndExtents) {
  struct Case {
    const char* name;
    score::Clef clef;
    std::uint32_t code;
    float above, below;
  };
  const Case cases[] = {
      {"treble", {ClefSign::G, 2, 0}, 0xE050, 1.392f, 1.632f},
      {"treble with 8 above reaches 2.28 over the top line", {ClefSign::G, 2, 1}, 0xE053, 2.28f, 1.632f},
      {"treble with 8 below", {ClefSign::G, 2, -1}, 0xE052, 1.392f, 2.512f},
      {"bass", {ClefSign::F, 4, 0}, 0xE062, 0.048f, 0},
      {"alto with 8 above: the number adds a space", {ClefSign::C, 3, 1}, 0xE05C, 1.024f, 0.024f},
      {"tenor with 15 below: the number adds a space", {ClefSign::C, 4, -2}, 0xE05C, 1.024f, 0.024f},
      {"a C clef without a line sits on the top line", {ClefSign::C, 0, 0}, 0xE05C, 0, 2.024f},
      {"percussion", {ClefSign::Percussion, 2, 0}, 0xE069, 0, 0},
      {"tab", {ClefSign::Tab, 5, 0}, 0xE06D, 1.056f, 0.992f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto glyph = clef_glyph(c.clef);
    ASSERT_TRUE(glyph);
    EXPECT_EQ(glyph->code_point, c.code);
    const auto [above, below] = clef_extents(c.clef);
    EXPECT_NEAR(above, c.above, 1e-5);
    EXPECT_NEAR(below, c.below, 1e-5);
  }
  // The no-clef value is not an ordinary sign, hence the cast. It must give an empty glyph and no
  // extents, not a default clef.
  const score::Clef none{static_cast<ClefSign>(kClefNone), 2, 0};
  EXPECT_FALSE(clef_glyph(none));
  EXPECT_EQ(clef_extents(none), (std::pair<float, float>{0, 0}));
}

TEST(KeySignatures, PitchListsFollowTheClef) {
  using LO = LetterOctave;
  // The second argument is a clef number, 0 for treble and 1 for bass. Positive counts are sharps
  // and negative ones flats, listed in the order they are drawn.
  EXPECT_EQ(key_signature_pitches(2, 0), (std::vector<LO>{{Step::F, 5}, {Step::C, 5}}));
  EXPECT_EQ(key_signature_pitches(-3, 1),
            (std::vector<LO>{{Step::B, 2}, {Step::E, 3}, {Step::A, 2}}));
  EXPECT_EQ(key_signature_pitches(1, 2), (std::vector<LO>{{Step::F, 4}}));
  // Counts beyond seven are cut to seven, since there are only seven letters to alter.
  EXPECT_EQ(key_signature_pitches(-9, 0).size(), 7u);
  EXPECT_TRUE(key_signature_pitches(0, 0).empty());
  // Going from three sharps to one keeps F and cancels C and G. Going from sharps to flats shares
  // nothing, so both sharps are cancelled.
  EXPECT_EQ(key_cancellation_pitches(3, 1, 0), (std::vector<LO>{{Step::C, 5}, {Step::G, 5}}));
  EXPECT_EQ(key_cancellation_pitches(2, -1, 0), (std::vector<LO>{{Step::F, 5}, {Step::C, 5}}));
}

TEST(LeadIn, ClefsKeysAndTimesTakeRoom) {
  struct Case {
    const char* name;
    score::Measure measure;
    std::optional<score::Measure> previous;
    bool at_start;
    float s;
    float expected;
  };
  const float s = kSpace;
  score::Measure repeat = testing::measure();
  repeat.start_repeat = true;
  score::Measure bass_top = testing::measure();
  bass_top.attributes.clefs[0] = {ClefSign::F, 4, 0};
  // The base gap is 10 at a space of 8.5 and scales with it, but never under 6: at 4.25 it would
  // be 5. Anything shown adds 2.04 s once, then its own width. Inside a system, three sharps to
  // one takes three signs, two naturals and a sharp; at a system start only the new sharp is
  // drawn, after full-size clefs.
  const Case cases[] = {
      {"nothing shown: the base gap alone", testing::measure(), testing::measure(), false, s, 10},
      {"a small staff keeps 6 points", testing::measure(), testing::measure(), false, 4.25f, 6},
      {"before a forward repeat 14 more", repeat, testing::measure(), false, s, 24},
      {"three sharps to one inside a system", testing::measure(2, 4, 4, 1),
       testing::measure(2, 4, 4, 3), false, s, 2.04f * s + 3 * 1.1f * s + 10},
      {"a system start repeats clefs and key, not the time", testing::measure(2, 4, 4, 1),
       testing::measure(2, 4, 4, 3), true, s, 2.04f * s + 3.25f * s + 1.1f * s + 10},
      {"12/8 after 4/4 needs two digits", testing::measure(2, 12, 8), testing::measure(), false, s,
       2.04f * s + 4 * s + 10},
      {"the first measure shows its clefs and time", testing::measure(), std::nullopt, true, s,
       2.04f * s + 3.25f * s + 2 * s + 10},
      {"a clef change inside a system is smaller", bass_top, testing::measure(), false, s,
       2.04f * s + 3.25f * s * 0.78f + 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null previous measure marks the start of the score, where clefs, key and time all count as
    // new.
    EXPECT_NEAR(measure_lead_in_width(c.measure, c.previous ? &*c.previous : nullptr, 2, c.at_start,
                                      c.s),
                c.expected, 1e-4);
  }
}

}  // namespace
}  // namespace engrave
