// Measure labels, chord captions and metronome marks on the texts they record.

#include "ostrel/notation/staff/captions.h"

#include <gtest/gtest.h>

#include <cmath>

#include "recorded_shapes.h"

namespace ostrel::notation {
namespace {

using testing::code;
using testing::Glyph;
using testing::record;
using testing::Recorded;

constexpr float kS = 10;
constexpr ui::Color32 kInk = ui::Color32::white();

// Three spans labelled "1".."3" in one system from x 44, 120 points each.
struct View {
  engrave::StaffInput input;
  engrave::StaffSystem system;
  engrave::NotationPlacement placement;
  View() {
    input.ppq = 480;
    system.top_y = 30;
    system.bottom_y = 200;
    for (std::uint64_t k = 0; k < 3; ++k) {
      engrave::MeasureSpan span;
      span.number = std::to_string(k + 1);
      span.index = span.measure_index = k;
      // 1920 ticks are four quarters at 480 ppq.
      span.start = k * 1920;
      span.end = span.start + 1920;
      input.spans.push_back(span);
      engrave::SystemMeasure m;
      m.left_x = 44 + 120.0f * static_cast<float>(k);
      m.right_x = m.left_x + 120;
      m.top_y = system.top_y;
      m.bottom_y = system.bottom_y;
      m.span_index = m.measure_index = k;
      system.measures.push_back(m);
      // Fraction 0 lies 20 points into the measure and fraction 1 on its right edge. The first
      // measure therefore maps time onto x 64 to 164, the second onto 184 to 284, and the tests
      // below compute their expected x from that.
      placement.measure_maps.push_back({{{0, m.left_x + 20}, {1, m.right_x}}, 4});
    }
  }
};

// Colours entry 4 alone, the one that from_theme fills with the muted text colour.
StaffPalette palette() {
  StaffPalette p;
  p.colors[4] = kInk;
  return p;
}

// Matches whole strings, so a caption cut short is not found under its full text. The pointers
// lead into r.glyphs, so r must outlive them.
std::vector<const Glyph*> texts(const Recorded& r, std::string_view text) {
  std::vector<const Glyph*> out;
  for (const Glyph& g : r.glyphs) {
    if (g.text == text) out.push_back(&g);
  }
  return out;
}

TEST(MeasureLabel, SitsUnderTheSystemTopOrTheCaptionLane) {
  struct Case {
    const char* name;
    bool captions;
    float clip_left;
    bool cursor;
    std::uint64_t cursor_span;
    // In painting order: the cursor's label comes before the pinned one.
    std::vector<std::pair<std::string, float>> expected;  // text, x
    float y;
  };
  // A label stands 3 points right of its measure's left edge or of the clip's, whichever is
  // further right: 44 + 3 = 47, or 100 + 3 = 103 when scrolled. With the clip at 160, "1" would be
  // pinned at 163, only 4 points from the cursor's "2" at 167, and gives way; at 103 against 287
  // both fit. The measures end at 404, so a clip from 500 leaves nothing.
  const Case cases[] = {
      {"without captions 1 point below the top", false, 0, false, 0, {{"1", 47}}, 31},
      {"with captions below the lane",
       true,
       0,
       false,
       0,
       {{"1", 47}},
       30 + std::max(22.0f, 14.0f) + 1},
      {"a scrolled system pins its first visible label inside the clip",
       false,
       100,
       false,
       0,
       {{"1", 103}},
       31},
      {"past the first measure the next one's label", false, 170, false, 0, {{"2", 173}}, 31},
      {"the cursor's label far from the pinned one: both",
       false,
       100,
       true,
       2,
       {{"3", 287}, {"1", 103}},
       31},
      {"the cursor's label close to the pinned one: only it",
       false,
       160,
       true,
       1,
       {{"2", 167}},
       31},
      {"everything scrolled past: nothing", false, 500, false, 0, {}, 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    View v;
    // A single caption is enough to open the lane, which moves the label from y 31 to 30 + 22 + 1
    // = 53.
    if (c.captions) v.input.captions.push_back({"C", 0, 0});
    const Recorded r = record([&](const ui::Painter& p) {
      paint_measure_label(p.with_clip_rect({{c.clip_left, 0}, {400, 300}}), v.input, v.system,
                          c.cursor, c.cursor_span, kS, palette());
    });
    // Stops the case on a wrong count, since the loop below indexes the glyphs by the expected
    // entries.
    ASSERT_EQ(r.glyphs.size(), c.expected.size());
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(r.glyphs[i].text, c.expected[i].first);
      EXPECT_FLOAT_EQ(r.glyphs[i].x, c.expected[i].second);
      EXPECT_FLOAT_EQ(r.glyphs[i].y, c.y);
    }
  }
}

TEST(Captions, RoomDecidesWhetherAndHowMuchShows) {
  View v;
  // Divisions 8: offset 16 is half the measure, x = 64 + 0.5 × 100; F 6.25 points on.
  v.input.captions = {{"Am", 0, 0},
                      {"G", 0, 16},
                      {"F", 0, 18},
                      {"A very long chord name indeed", 1, 0},
                      {"D", 2, 0}};
  const Recorded r = record([&](const ui::Painter& p) {
    // Each measure is painted by its own call with the full caption list, so the count of four
    // below also shows that no caption is painted again by another measure's call.
    for (const auto& m : v.system.measures) {
      paint_captions(p, v.input, m, v.placement, 8, kS, kInk);
    }
  });
  ASSERT_EQ(texts(r, "Am").size(), 1u);
  EXPECT_FLOAT_EQ(texts(r, "Am")[0]->x, 64);
  EXPECT_FLOAT_EQ(texts(r, "Am")[0]->y, 31);
  ASSERT_EQ(r.glyphs.size(), 4u);  // G's room of 3.25 points shows nothing
  ASSERT_EQ(texts(r, "F").size(), 1u);
  // Offset 18 of 32 is 0.5625 of the bar: 64 + 56.25. G at 114 has those 6.25 points less a gap of
  // 3, hence its 3.25.
  EXPECT_FLOAT_EQ(texts(r, "F")[0]->x, 120.25f);
  bool elided = false;
  for (const Glyph& g : r.glyphs) {
    if (g.text.find("\u2026") != std::string::npos) {
      elided = true;
      // The long name sits in the second bar, whose barline is at 164 + 120 = 284. It must end 3
      // points before that, with half a point of tolerance.
      EXPECT_LE(g.right, 164 + 120 - 3 + 0.5f);
    }
  }
  EXPECT_TRUE(elided);
  EXPECT_EQ(texts(r, "D").size(), 1u);
}

// The score's last caption, late in its bar, runs on past the barline into the visible
// staff; one followed by a caption in a later bar still stops at its barline.
TEST(Captions, TheLastCaptionMayRunPastItsBarline) {
  struct Case {
    const char* what;
    bool followed;
    bool whole;
  };
  const Case cases[] = {{"the last caption", false, true}, {"a caption followed", true, false}};
  for (const Case& c : cases) {
    View v;
    // Offset 28 of 32 of the second bar: x 271.5, 12.5 points before its barline at 284.
    v.input.captions = {{"Fmaj7", 1, 28}};
    // Both cases place the same caption at the same x; this later one is all that takes away its
    // right to cross the barline.
    if (c.followed) v.input.captions.push_back({"C", 2, 0});
    const Recorded r = record([&](const ui::Painter& p) {
      const ui::Painter clipped = p.with_clip_rect({{0, 0}, {400, 300}});
      for (const auto& m : v.system.measures)
        paint_captions(clipped, v.input, m, v.placement, 8, kS, kInk);
    });
    // A caption that was shortened and one that was left out both count as 0 here.
    EXPECT_EQ(texts(r, "Fmaj7").size(), c.whole ? 1u : 0u) << c.what;
  }
}

score::MeasureDirection mark(std::string unit, std::string per_minute) {
  score::MeasureDirection d;
  d.beat_unit = std::move(unit);
  d.per_minute = std::move(per_minute);
  return d;
}

TEST(MetronomeMarks, PiecesInOrder) {
  View v;
  score::Measure measure = score::Measure::new_measure("1", {});
  measure.attributes.divisions = 2;
  score::MeasureDirection dotted = mark("quarter", "60");
  dotted.parentheses = true;
  dotted.beat_unit_dots = 1;
  measure.directions = {dotted};
  const auto& box = v.system.measures[0];
  const Recorded r = record([&](const ui::Painter& p) {
    paint_metronome_marks(p, measure, box, v.input.spans[0], v.placement, 480, kS, kInk, 0);
  });
  // The closing parenthesis is part of the last text and the dot is recorded as a circle, so three
  // glyphs make up the whole mark. It starts at 64, where beat 0 of the first measure lies.
  ASSERT_EQ(r.glyphs.size(), 3u);
  EXPECT_EQ(r.glyphs[0].text, "(");
  EXPECT_FLOAT_EQ(r.glyphs[0].x, 64);
  EXPECT_EQ(r.glyphs[1].text, code(0xECA5));
  EXPECT_EQ(r.glyphs[2].text, "= 60)");
  ASSERT_EQ(r.circles.size(), 1u);
  EXPECT_GT(r.circles[0].center.x, r.glyphs[1].ink_right);
  EXPECT_LT(r.circles[0].center.x, r.glyphs[2].x);
}

TEST(MetronomeMarks, RowsTextsAndTheMeasureEnd) {
  View v;
  score::Measure measure = score::Measure::new_measure("1", {});
  measure.attributes.divisions = 2;
  score::MeasureDirection hidden = mark("quarter", "90");
  hidden.no_print = true;
  score::MeasureDirection no_unit;
  no_unit.per_minute = "70";
  score::MeasureDirection late = mark("quarter", "100");
  // With 2 divisions to the quarter, 8 is the full four quarters. Starting there the mark would
  // leave the measure, so it is moved left until its text ends 2 points before the right edge.
  late.position = 8;  // the barline
  score::MeasureDirection below = mark("half", "50");
  below.below = true;
  // The hidden mark and the one without a unit come first on purpose: if either took up a row, the
  // row positions checked below would shift. The unit "maxima" is expected to be written out as a
  // word.
  measure.directions = {hidden, no_unit, mark("maxima", "120"), late, below};
  const auto& box = v.system.measures[0];
  const float lane = 22;
  const Recorded r = record([&](const ui::Painter& p) {
    paint_metronome_marks(p, measure, box, v.input.spans[0], v.placement, 480, kS, kInk, lane);
  });
  EXPECT_TRUE(texts(r, "= 90").empty());
  EXPECT_TRUE(texts(r, "= 70").empty());
  ASSERT_EQ(texts(r, "maxima").size(), 1u);
  ASSERT_EQ(texts(r, "= 100").size(), 1u);
  EXPECT_NEAR(texts(r, "= 100")[0]->right, box.right_x - 2, 0.01);
  // The row is max(31, 14) + 3 = 34 high, which puts the centres of the two upper rows at 30 + 22
  // + 11 + 17 = 80 and at 114.
  const float row = std::max(3.1f * kS, 14.0f) + 3;
  // Row centres: the first mark above at top + lane + 11 + row / 2, the next a row
  // lower; the one below half a row over the bottom.
  const Glyph& eighth = *texts(r, "= 120")[0];  // after "maxima"
  EXPECT_GT(eighth.x, texts(r, "maxima")[0]->ink_right);
  // Here maxima is the "= 100" text in the second row, while eighth is the "= 120" that follows
  // the word.
  const Glyph& maxima = *texts(r, "= 100")[0];
  const Glyph& half = *texts(r, "= 50")[0];
  EXPECT_NEAR(maxima.y - eighth.y, row, 0.01);
  // The text's height is worked out from its top y and the expected centre at 80. The check on the
  // lower mark, centred at 200 - 17 = 183, thus depends on the first row's place as well.
  const float text_height = 2 * (30 + lane + 11 + 0.5f * row - eighth.y);
  EXPECT_NEAR(half.y + text_height / 2, 200 - 0.5f * row, 0.01);
}

// Three different colours go into the theme, so an exchange among these three entries would fail
// the test.
TEST(StaffPalette, TheThemeInItsOrder) {
  Theme theme{};
  theme.text_muted = kInk;
  theme.accent_text = ui::Color32::from_rgba_premultiplied(1, 2, 3, 255);
  theme.warning = ui::Color32::from_rgba_premultiplied(9, 9, 9, 255);
  const StaffPalette p = StaffPalette::from_theme(theme);
  EXPECT_EQ(p[4], kInk);
  EXPECT_EQ(p[7], theme.accent_text);
  EXPECT_EQ(p[13], theme.warning);
}

// The expected ticks are offset × ppq / divisions: 3 × 480 / 2 = 720. Divisions of 0 count as 1,
// so 5 gives 2400 in both of the last checks.
TEST(OffsetTicks, RoundsAndGuardsSmallDivisions) {
  EXPECT_EQ(offset_ticks(3, 2, 480), 720u);
  EXPECT_EQ(offset_ticks(1, 3, 480), 160u);
  EXPECT_EQ(offset_ticks(1, 7, 10), 1u);  // 1.43 rounds down
  EXPECT_EQ(offset_ticks(5, 0, 480), 2400u);
  EXPECT_EQ(offset_ticks(5, 1, 480), 2400u);
}

}  // namespace
}  // namespace ostrel::notation
