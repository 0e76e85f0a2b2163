/*
 * Checks how a row of controls is put together: which parameters each section lists, the style
 * code and width weight they get, and the rectangles that control_row_layout hands out. The layout
 * takes the side strip and two margins off the width, and the controls, joined by a picture in
 * some sections, share what is left. The slots must carry the codes that control_style gives. The
 * tests work on plain numbers, except the one for tab widths, which measures text through a
 * harness.
 */
#include "nattle/views/control_row.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "fx/mixbus/param_table.h"
#include "ostrel/primitives/text.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace nattle::views {
namespace {

namespace id = fx::mixbus;

// The order matters: a position in this list indexes the expected table and, from 1 to 5, must
// equal the section number that param_info reports.
constexpr RowSection kAll[] = {RowSection::Tone,    RowSection::Contour, RowSection::Dynamics,
                               RowSection::Colour,  RowSection::Image,   RowSection::Limit,
                               RowSection::Overview};

TEST(NattleControlRow, RowsListTheirParametersInOrder) {
  using V = std::vector<std::uint32_t>;
  // Parameters 10 to 31 appear once each across the five middle rows. Overview repeats 4, 18, 22,
  // 23 and 27 from other rows and adds 0, which no other row lists.
  const V want[] = {{1, 2, 4, 6, 8, 9},    {10, 11, 12},     {13, 14, 15, 16, 17, 18, 19},
                    {20, 21, 22},          {23, 24, 25, 26}, {27, 28, 29, 30, 31},
                    {0, 4, 18, 22, 23, 27}};
  for (std::size_t s = 0; s < 7; ++s) {
    const auto got = row_parameters(kAll[s]);
    EXPECT_EQ(V(got.begin(), got.end()), want[s]) << s;
    // Sections after Tone hold exactly their section's continuous parameters.
    if (s >= 1 && s <= 5) {
      for (std::uint32_t p : got) EXPECT_EQ(static_cast<std::size_t>(id::param_info(p).section), s);
    }
  }
}

TEST(NattleControlRow, StylesFollowTheFirstMatchingLine) {
  struct Case {
    RowSection section;
    std::uint32_t param;
    std::uint8_t code;
    float weight;
  };
  // The lookup takes a section and a parameter, and the code alone does not settle the weight:
  // code 16 comes with 1.09 for parameter 2 but with 1.68 for parameter 22.
  const Case cases[] = {
      {RowSection::Overview, 27, 18, 0.64f}, {RowSection::Overview, 0, 2, 1.9f},
      {RowSection::Overview, 23, 5, 1.0f},   {RowSection::Tone, 1, 7, 1.0f},
      {RowSection::Tone, 2, 16, 1.09f},      {RowSection::Tone, 9, 18, 1.0f},
      {RowSection::Contour, 11, 19, 1.0f},   {RowSection::Dynamics, 13, 2, 1.32f},
      {RowSection::Dynamics, 14, 16, 1.15f}, {RowSection::Dynamics, 17, 0, 0.65f},
      {RowSection::Dynamics, 18, 5, 0.85f},  {RowSection::Dynamics, 19, 8, 0.88f},
      {RowSection::Colour, 20, 10, 1.13f},   {RowSection::Colour, 21, 0, 0.54f},
      {RowSection::Colour, 22, 16, 1.68f},   {RowSection::Image, 24, 3, 0.73f},
      {RowSection::Image, 26, 3, 0.73f},     {RowSection::Image, 25, 16, 1.38f},
      {RowSection::Limit, 28, 6, 1.12f},     {RowSection::Limit, 30, 4, 0.64f},
      {RowSection::Limit, 31, 16, 1.36f},
  };
  for (const Case& c : cases) {
    const ControlStyle got = control_style(c.section, c.param);
    EXPECT_EQ(got.code, c.code) << int(c.section) << " " << c.param;
    EXPECT_FLOAT_EQ(got.weight, c.weight) << int(c.section) << " " << c.param;
  }
}

TEST(NattleControlRow, SevenHundredPointRowHasItsMarginsAndStrip) {
  // A width of 700 is past 660, so the strip is 48, but not past 740, so the margin is 6: 700 - 48
  // - 2 x 6 = 640. Of the two picture terms, 134 and 204.8, the smaller wins, so here the height
  // decides.
  const ControlRowLayout row = control_row_layout({{50, 10}, {750, 110}}, RowSection::Contour);
  // P 6, R 48, A 640: the controls end at 750 - 48 - 6.
  EXPECT_FLOAT_EQ(row.side_strip.min.x, 702.0f);
  EXPECT_FLOAT_EQ(row.side_strip.max.x, 750.0f);
  EXPECT_FLOAT_EQ(row.picture.min.x, 50.0f);
  EXPECT_FLOAT_EQ(row.slots.back().rect.max.x, 696.0f);
  // The picture absorbs the left margin: min(1.34 * 100, 0.32 * 640) wide after it.
  EXPECT_FLOAT_EQ(row.picture.max.x, 56.0f + 134.0f);
}

TEST(NattleControlRow, ControlsAndPictureFillTheAvailableWidth) {
  for (RowSection section : kAll) {
    for (float width = 300; width <= 1400; width += 25) {
      for (float height : {60.0f, 140.0f}) {
        const ControlRowLayout row =
            control_row_layout({{20, 5}, {20 + width, 5 + height}}, section);
        // Margin and strip depend on the row's width, not on its height. At 300 points they leave
        // 300 - 41 - 12 = 247 for controls and picture; the sweep crosses both thresholds.
        const float margin = width > 740 ? 10.0f : 6.0f;
        const float strip = section == RowSection::Overview ? 0.0f : (width < 660 ? 41.0f : 48.0f);
        // Every control and the picture (without the margin it absorbs when first)
        // follow each other without gaps from the left margin to the strip's margin.
        std::vector<std::pair<float, float>> spans;
        for (const ControlSlot& slot : row.slots) {
          spans.emplace_back(slot.rect.min.x, slot.rect.max.x);
          EXPECT_EQ(slot.rect.min.y, 5.0f);
          EXPECT_EQ(slot.rect.max.y, 5.0f + height);
          EXPECT_EQ(slot.style, control_style(section, slot.param).code);
        }
        // A row without a picture answers a rectangle with infinite edges, which would break the
        // chain of spans if it were added.
        if (row.picture.is_finite()) {
          spans.emplace_back(std::max(row.picture.min.x, 20 + margin), row.picture.max.x);
          EXPECT_EQ(row.picture.min.y, 5.0f);
          EXPECT_EQ(row.picture.max.y, 5.0f + height);
        }
        // The picture can stand before the controls or between two of them, so the spans are put
        // in order of their left edges before the walk.
        std::sort(spans.begin(), spans.end());
        float cursor = 20 + margin;
        // Each span must begin where the last one ended, which finds gaps and overlaps alike. A
        // span of zero width is allowed, and the tolerance takes up the rounding of summed floats.
        for (const auto& [left, right] : spans) {
          EXPECT_NEAR(left, cursor, 2e-3f) << int(section) << " " << width;
          EXPECT_GE(right, left);
          cursor = right;
        }
        EXPECT_NEAR(row.slots.back().rect.max.x, 20 + width - strip - margin, 2e-3f);
      }
    }
  }
}

TEST(NattleControlRow, PicturesSitWhereTheirSectionPutsThem) {
  const float inf = INFINITY;
  // Tone has no picture even at 900 points. With its minimum at +inf and its maximum at -inf the
  // rectangle is empty: no point lies inside it.
  const ControlRowLayout tone = control_row_layout({{0, 0}, {900, 120}}, RowSection::Tone);
  EXPECT_EQ(tone.picture.min.x, inf);
  EXPECT_EQ(tone.picture.min.y, inf);
  EXPECT_EQ(tone.picture.max.x, -inf);
  EXPECT_EQ(tone.picture.max.y, -inf);

  const ControlRowLayout overview = control_row_layout({{0, 0}, {900, 120}}, RowSection::Overview);
  // Overview's strip has no width but still a position, at the right edge of the row.
  EXPECT_EQ(overview.side_strip.width(), 0.0f);
  EXPECT_EQ(overview.side_strip.min.x, 900.0f);

  const ControlRowLayout image = control_row_layout({{0, 0}, {900, 120}}, RowSection::Image);
  ASSERT_EQ(image.slots.size(), 4u);
  EXPECT_EQ(image.slots[1].param, id::kMonoBass);
  EXPECT_EQ(image.slots[2].param, id::kBalance);
  // The picture shares its edges with the second and third controls, so no gap is left on either
  // side.
  EXPECT_FLOAT_EQ(image.picture.min.x, image.slots[1].rect.max.x);
  EXPECT_FLOAT_EQ(image.picture.max.x, image.slots[2].rect.min.x);
  EXPECT_GT(image.picture.width(), 1.0f);
}

TEST(NattleControlRow, PictureShrinksFirstWhenWidthRunsOut) {
  // Dynamics: 7 controls of at least 55 points each before the picture gets any.
  struct Case {
    float width;
    bool picture;
  };
  // Seven controls at 55 points need 385. A width of 430 leaves 377, about 53.86 each; 438 leaves
  // exactly 385 and still no picture; 480 leaves 427, so the picture gets some.
  const Case cases[] = {{430, false}, {438, false}, {480, true}, {1200, true}};
  for (const Case& c : cases) {
    const ControlRowLayout row = control_row_layout({{0, 0}, {c.width, 400}}, RowSection::Dynamics);
    // 41 and 12 are the strip and the two margins of a narrow row. The result is used only for the
    // two widths without a picture, and both are narrow.
    const float available = c.width - 41 - 12;
    EXPECT_EQ(row.picture.is_finite(), c.picture) << c.width;
    if (!c.picture) {
      // Gaps of A / n: every control gets its share and the weighted rest is 0.
      for (const ControlSlot& slot : row.slots)
        EXPECT_NEAR(slot.rect.width(), available / 7, 1e-3f);
    }
  }
  // A height that is not a number takes the width term.
  const ControlRowLayout row =
      control_row_layout({{0, 0}, {1000, std::nanf("")}}, RowSection::Colour);
  // 0.31 x 932 = 288.92, plus the left margin of 10 that a leading picture absorbs, is 298.92.
  // Comparisons with NaN are false, so the operand order of a minimum can decide whether the NaN
  // gets through.
  EXPECT_NEAR(row.picture.width(), 10 + 0.31f * (1000 - 48 - 20), 1e-3f);
}

TEST(NattleControlRow, TabWidthsMeasureTheLabelsOfTheCatalogLanguage) {
  static constexpr ostrel::CatalogEntry kEnglish[] = {
      {"Tone", "Tone"},   {"Contour", "Contour"}, {"Dynamics", "Dynamics"}, {"Colour", "Colour"},
      {"Image", "Image"}, {"Limit", "Limit"},     {"Overview", "Overview"}};
  // Just two names are translated, so one language covers both the translated labels and the
  // fallback.
  static constexpr ostrel::CatalogEntry kGerman[] = {{"Tone", "Klangfarbe"},
                                                     {"Overview", "Übersicht"}};
  static constexpr ostrel::CatalogTranslation kTranslations[] = {
      {kGerman, ostrel::Language::German}};
  ui::Harness harness;
  harness.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions::builtin()));
  const ui::FontId font{13.0f, "proportional"};
  const RowSection order[] = {RowSection::Tone,    RowSection::Contour, RowSection::Dynamics,
                              RowSection::Colour,  RowSection::Image,   RowSection::Limit,
                              RowSection::Overview};
  struct Case {
    ostrel::Language language;
    std::array<std::string_view, 7> labels;
  };
  const Case cases[] = {
      {ostrel::Language::English,
       {"Tone", "Contour", "Dynamics", "Colour", "Image", "Limit", "Overview"}},
      // Untranslated names fall back to English.
      {ostrel::Language::German,
       {"Klangfarbe", "Contour", "Dynamics", "Colour", "Image", "Limit", "Übersicht"}},
  };
  for (const Case& c : cases) {
    const ostrel::Catalog catalog{kEnglish, kTranslations, c.language};
    const std::vector<float> widths = section_tab_widths(order, catalog, harness.ctx(), font);
    ASSERT_EQ(widths.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
      // Backs up the equality below: if nothing were measured, both sides could be 0 and still
      // agree.
      EXPECT_GT(widths[i], 10.0f) << c.labels[i];
      EXPECT_FLOAT_EQ(widths[i], ostrel::text_width(harness.ctx(), c.labels[i], font))
          << c.labels[i];
    }
  }
}

}  // namespace
}  // namespace nattle::views
