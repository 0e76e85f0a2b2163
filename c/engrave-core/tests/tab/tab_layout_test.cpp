/*
 * Checks where the tab renderer puts things on the page. Tests build a document, call draw_header
 * or draw_rows on a renderer, and then read the recorded lines and texts back from its pages. Line
 * widths and fonts serve as labels: 0.4 marks staff lines, 0.6 bar lines and stems, 2.2 and 1.8
 * the two beam levels, 1.2 flags, and F4 fret numbers. Y grows upwards, so lower rows have smaller
 * values.
 */
#include <gtest/gtest.h>

#include "engrave/tab/bass/tab_render.h"
#include "tab_test_support.h"

namespace engrave::tab {
namespace {

using tab_test::lines_of;
using tab_test::lines_of_width;
using tab_test::texts_of;

// `bars` bars of 4/4, each with notes `step` beats apart lasting `step`.
TabDocument steady(std::size_t bars, float step, TabTuning tuning = TabTuning::standard4()) {
  TabDocument doc;
  doc.tuning = std::move(tuning);
  doc.tempo = 120.0f;
  doc.bars.resize(bars);
  for (std::size_t b = 0; b < bars; ++b) {
    doc.bars[b].number = static_cast<std::uint32_t>(b + 1);
    // The step must be positive or the loop would not end. The steps used here are binary
    // fractions, so the sum reaches 4 exactly and no extra note slips in.
    for (float o = 0; o < 4; o += step) doc.bars[b].notes.push_back({o, step, 1, 3});
  }
  return doc;
}

// A row takes at most five bars, even for whole notes that would leave room for more. Closer
// onsets need wider bars, so the count drops to three for eighths and two for sixteenths.
TEST(TabRows, DenseRhythmsGetFewerBarsPerRow) {
  struct Case {
    const char* name;
    std::size_t bars;
    float step;
    std::vector<std::size_t> rows;
  };
  const Case cases[] = {
      {"quarters", 8, 1.0f, {5, 3}},       {"eighths", 8, 0.5f, {3, 3, 2}},
      {"sixteenths", 5, 0.25f, {2, 2, 1}}, {"whole notes", 11, 4.0f, {5, 5, 1}},
      {"four quarter bars", 4, 1.0f, {4}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(plan_tab_rows(steady(c.bars, c.step).bars, 4.0f), c.rows) << c.name;
}

TEST(TabRows, NearbyOnsetsCountAsOneAndTheFirstRowHasLessRoom) {
  std::vector<TabMeasure> bars(1);
  // The onsets at 0 and 0.0005 are treated as one. Counted apart, they would leave almost no
  // distance between them and the row would be refused.
  bars[0].notes = {{0.0f, 1, 1, 0}, {0.0005f, 1, 2, 0}, {1.0f, 1, 1, 0}};
  EXPECT_TRUE(row_fits(bars, 4, 4.0f, true));
  // 0.6 beats in a row of five: 0.6 / 4 × 83 ≈ 12.5 pt.
  bars[0].notes = {{0.0f, 1, 1, 0}, {0.6f, 1, 1, 0}};
  // The count says how many bars share the row and so how wide each one is. Bars in a row of five
  // are the narrowest, and 12.5 pt is too close.
  EXPECT_FALSE(row_fits(bars, 5, 4.0f, false));
  // 0.58 beats with four bars: 15.6 pt in a later row, 13.9 pt in the first.
  bars[0].notes = {{0.0f, 1, 1, 0}, {0.58f, 1, 1, 0}};
  EXPECT_TRUE(row_fits(bars, 4, 4.0f, false));
  // The same bar passes in a later row and fails in the first, so the smallest allowed distance
  // lies between 13.9 and 15.6 pt.
  EXPECT_FALSE(row_fits(bars, 4, 4.0f, true));
}

TEST(TabPages, RowsOfAFourStringStaffFillPagesFrom766) {
  // 8 rows of 92 pt fit a page without header (the ninth would start below 142).
  const TabDocument doc = steady(44, 4.0f);  // rows of 5: 9 rows
  TabRenderer renderer(doc, std::nullopt);
  renderer.draw_rows();
  ASSERT_EQ(renderer.pages().size(), 2u);
  const auto first = lines_of_width(renderer.pages()[0], 0.4f);
  ASSERT_EQ(first.size(), 8u * 4u);
  EXPECT_EQ(first[0].y1, 766.0f);
  // Four strings have three gaps of 14 pt, so the staff is 42 pt high.
  EXPECT_EQ(first[3].y1, 766.0f - 42.0f);
  EXPECT_EQ(first[4].y1, 766.0f - 92.0f);
  EXPECT_EQ(first[28].y1, 766.0f - 7 * 92.0f);
  const auto second = lines_of_width(renderer.pages()[1], 0.4f);
  ASSERT_EQ(second.size(), 4u);
  // Without a header the second page starts its rows at the same height as the first.
  EXPECT_EQ(second[0].y1, 766.0f);
}

TEST(TabPages, HeaderDrawsTitleInfoAndRule) {
  TabDocument doc = steady(1, 1.0f);
  doc.title = "Groove";
  doc.key_text = "E minor";
  TabRenderer renderer(doc, std::nullopt);
  renderer.draw_header();
  const auto texts = texts_of(renderer.pages()[0]);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].font, "F2");
  EXPECT_EQ(texts[0].y, 774.0f);
  // The page holds encoded bytes, so the middle dot is the single byte B7 here.
  EXPECT_EQ(texts[1].bytes,
            "Tuning E A D G   \xB7   Tempo 120 BPM   \xB7   4/4   \xB7   Key E minor");
  EXPECT_EQ(texts[1].y, 759.0f);
  const auto rule = lines_of(renderer.pages()[0]);
  ASSERT_EQ(rule.size(), 1u);
  EXPECT_EQ(rule[0].y1, 751.0f);
  // The cursor is left 10 pt below the rule, which is where the content after the header can
  // begin.
  EXPECT_EQ(renderer.cursor(), 741.0f);
}

// The tuning lists strings from the lowest up, but the staff shows the highest on top, so the
// names come out reversed.
TEST(TabPages, FiveStringLinesAreNamedFromTheTop) {
  const TabDocument doc = steady(1, 4.0f, TabTuning::standard5());
  TabRenderer renderer(doc, std::nullopt);
  renderer.draw_rows();
  std::vector<std::string> names;
  // The position x 24 picks out the string names from the other texts on the page.
  for (const auto& t : texts_of(renderer.pages()[0]))
    if (t.x == 24) names.push_back(t.bytes);
  EXPECT_EQ(names, (std::vector<std::string>{"G", "D", "A", "E", "B"}));
}

TEST(TabPages, FretTextsStayInsideTheirBar) {
  struct Case {
    std::uint8_t fret;
    float offset;
    float x;
  };
  // The second of two bars: x0 = 297.5, W = 247.5, x(p) = 305.5 + p / 4 × 231.5.
  const Case cases[] = {
      {124, 0.0f, 299.0f}, {12, 0.0f, 300.1f}, {124, 4.0f, 527.3f}, {7, 4.0f, 534.3f}};
  for (const Case& c : cases) {
    TabDocument doc = steady(2, 4.0f);
    // The first bar is emptied so that exactly one fret number is on the page.
    doc.bars[0].notes.clear();
    doc.bars[1].notes = {{c.offset, 1, 2, c.fret}};
    TabRenderer renderer(doc, std::nullopt);
    renderer.draw_rows();
    std::size_t found = 0;
    for (const auto& t : texts_of(renderer.pages()[0])) {
      if (t.font != "F4") continue;
      EXPECT_NEAR(t.x, c.x, 1e-3) << int(c.fret);
      EXPECT_NEAR(t.y, 766.0f - 28 - 3.15f, 1e-3);
      ++found;
    }
    EXPECT_EQ(found, 1u);
  }
}

TEST(TabPages, NotesOffTheStaffAreSkipped) {
  TabDocument doc = steady(1, 4.0f);
  doc.bars[0].notes = {{0, 1, 0, 5}, {1, 1, 5, 6}, {2, 1, 4, 7, TabTechnique::Pop}};
  TabRenderer renderer(doc, std::nullopt);
  renderer.draw_rows();
  std::vector<std::string> drawn;
  for (const auto& t : texts_of(renderer.pages()[0]))
    if (t.font == "F4" || t.size == 6.5f) drawn.push_back(t.bytes);
  EXPECT_EQ(drawn, (std::vector<std::string>{"7", "P"}));
  // The skipped notes must not leave stems behind either.
  EXPECT_EQ(lines_of_width(renderer.pages()[0], 0.6f).size(), 3u);  // 2 bar lines, 1 stem
}

// Beams join notes within one beat, so the eighths at 0.5 and 1.0 get a flag each. Secondary beams
// are drawn per pair of neighbours, which gives three for four sixteenths. Notes with the same
// onset share one stem, and in the double stop the shorter note decides the flag.
TEST(TabRhythm, StemsBeamsAndFlags) {
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> notes;  // offset, duration
    std::size_t stems, primary, secondary, flags;
  };
  const Case cases[] = {
      {"four sixteenths", {{0, .25f}, {.25f, .25f}, {.5f, .25f}, {.75f, .25f}}, 4, 1, 3, 0},
      {"eighth and two sixteenths", {{0, .5f}, {.5f, .25f}, {.75f, .25f}}, 3, 1, 1, 0},
      {"sixteenth and eighth", {{0, .25f}, {.25f, .5f}}, 2, 1, 1, 0},
      {"eighth and sixteenth", {{0, .5f}, {.5f, .25f}}, 2, 1, 1, 0},
      {"lone eighth", {{0, .5f}}, 1, 0, 0, 1},
      {"lone sixteenth", {{0, .25f}}, 1, 0, 0, 2},
      {"eighths in two beats", {{0.5f, .5f}, {1.0f, .5f}}, 2, 0, 0, 2},
      {"whole note", {{0, 4}}, 0, 0, 0, 0},
      {"double stop", {{1, 1}, {1, .5f}}, 1, 0, 0, 1},
  };
  for (const Case& c : cases) {
    TabDocument doc = steady(1, 4.0f);
    doc.bars[0].notes.clear();
    for (auto [o, d] : c.notes) doc.bars[0].notes.push_back({o, d, 1, 0});
    TabRenderer renderer(doc, std::nullopt);
    renderer.draw_rows();
    const auto& page = renderer.pages()[0];
    std::size_t stems = 0;
    for (const auto& l : lines_of_width(page, 0.6f))
      if (l.grey == 0.2f) ++stems;
    EXPECT_EQ(stems, c.stems) << c.name;
    EXPECT_EQ(lines_of_width(page, 2.2f).size(), c.primary) << c.name;
    EXPECT_EQ(lines_of_width(page, 1.8f).size(), c.secondary) << c.name;
    EXPECT_EQ(lines_of_width(page, 1.2f).size(), c.flags) << c.name;
  }
}

TEST(TabRhythm, StubsPointIntoTheGroupAndHalfStemsAreShort) {
  const float ybot = 766.0f - 42;
  // Draws one bar with the given offsets and durations and returns its secondary beam lines.
  const auto secondary = [](std::vector<std::pair<float, float>> notes) {
    TabDocument doc = steady(1, 4.0f);
    doc.bars[0].notes.clear();
    for (auto [o, d] : notes) doc.bars[0].notes.push_back({o, d, 1, 0});
    TabRenderer renderer(doc, std::nullopt);
    renderer.draw_rows();
    return lines_of_width(renderer.pages()[0], 1.8f);
  };
  const auto right = secondary({{0, .25f}, {.25f, .5f}});
  ASSERT_EQ(right.size(), 1u);
  // The sixteenth comes first, so its stub runs right towards the eighth. With the order reversed
  // it runs left, and the difference turns negative.
  EXPECT_NEAR(right[0].x2 - right[0].x1, 3.5f, 1e-4);
  const auto left = secondary({{0, .5f}, {.5f, .25f}});
  ASSERT_EQ(left.size(), 1u);
  EXPECT_NEAR(left[0].x2 - left[0].x1, -3.5f, 1e-4);
  EXPECT_EQ(left[0].y1, ybot - 16);

  TabDocument doc = steady(1, 4.0f);
  doc.bars[0].notes = {{0, 2, 1, 0}};
  TabRenderer renderer(doc, std::nullopt);
  renderer.draw_rows();
  const auto stems = lines_of_width(renderer.pages()[0], 0.6f);
  // Two bar lines come first and the stem last, so index 2 is the stem of the half note.
  ASSERT_EQ(stems.size(), 3u);
  EXPECT_EQ(stems[2].y2, ybot - 11);
}

TEST(TabPages, TimeSignatureOnlyInTheFirstBar) {
  // Six bars make two rows, so a signature repeated on the second row would show up as extra
  // texts.
  const TabDocument doc = steady(6, 4.0f);
  TabRenderer renderer(doc, std::nullopt);
  renderer.draw_rows();
  std::size_t big = 0;
  for (const auto& t : texts_of(renderer.pages()[0]))
    if (t.size == 13) {
      ++big;
      EXPECT_EQ(t.x, 54.0f);
    }
  // The upper and the lower number of one signature.
  EXPECT_EQ(big, 2u);
}

}  // namespace
}  // namespace engrave::tab
