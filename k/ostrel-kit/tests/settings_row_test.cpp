// The settings row: where it stacks, where its control and text go on one line and
// stacked, and the ran flag it reports from its control cell.

#include "ostrel/components/settings_row.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/kit_harness.h"
#include "ui/ui.h"

namespace ostrel {
namespace {

// A row with a description needs 440 points to stay on one line, one without needs 300, and the
// exact limit is still enough. A NaN width stacks, although each comparison with NaN is false, so
// the test must not be turned into a plain "less than".
TEST(SettingsRow, StacksBelowItsWidth) {
  struct Case {
    float width;
    bool description;
    bool stacked;
  };
  const Case cases[] = {
      {420.0f, true, true},  {439.9f, true, true},
      {440.0f, true, false}, {420.0f, false, false},
      {299.0f, false, true}, {300.0f, false, false},
      {0.0f, false, true},   {std::numeric_limits<float>::quiet_NaN(), false, true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(settings_row_stacked(c.width, c.description), c.stacked)
        << c.width << " " << c.description;
}

// What one pass placed. All rects are in screen coordinates and can be compared directly; the
// title keeps its default rect if its text was not drawn.
struct Placed {
  SettingsRowResponse row;
  ui::Rect control;
  ui::Rect title;
};

// One row in a column `width` wide; the control is a 60 × 20 block.
Placed place(float width, bool description, bool set_ran = true) {
  testing::KitHarness kh({900.0f, 500.0f});
  Placed out;
  kh.step([&](ui::Ui& ui) {
    // The column starts 10 points in from the corner, so positions are checked against the row's
    // own rect and not against zero.
    ui::Ui column = ui.child(ui::Rect::from_min_size({10.0f, 10.0f}, {width, 400.0f}),
                             ui::Layout::top_down(ui::Align::min), "column");
    SettingsRow row{Icon::Globe, "Language", std::nullopt};
    if (description) row.description = "Applies at once";
    out.row = settings_row(column, row, [&](ui::Ui& cell, bool& ran) {
      out.control = cell.allocate_space({60.0f, 20.0f});
      // The cell decides the flag: settings_row cannot know whether the control ran and only hands
      // on what is written here.
      ran = set_ran;
    });
  });
  for (const ui::TextShape& t : kh.shapes_of<ui::TextShape>())
    if (t.galley->text == "Language") out.title = ui::Rect::from_min_size(t.pos, t.galley->size);
  return out;
}

TEST(SettingsRow, OneLinePutsTheControlAtTheRightEndClearOfTheText) {
  for (const bool description : {true, false}) {
    const Placed p = place(500.0f, description);
    EXPECT_FALSE(p.row.stacked) << description;
    EXPECT_TRUE(p.row.ran);
    const ui::Rect row = p.row.response.rect;
    EXPECT_FLOAT_EQ(row.width(), 500.0f);
    // The test font: 13 + 2 + 11 for title and description, else the 28-point minimum.
    EXPECT_FLOAT_EQ(row.height(), 28.0f) << description;
    // In a row of 500 points starting at 10, the control spans 450 to 510, so the title has to end
    // at 438 or before to keep the 12-point gap.
    EXPECT_FLOAT_EQ(p.control.max.x, row.max.x) << description;
    EXPECT_FLOAT_EQ(p.control.center().y, row.center().y) << description;
    EXPECT_FLOAT_EQ(p.title.min.x, row.min.x + 26.0f) << "after the icon cell";
    EXPECT_LE(p.title.max.x, p.control.min.x - 12.0f);
  }
}

TEST(SettingsRow, StackedPutsTheControlBandBelowTheText) {
  const Placed p = place(420.0f, true);
  ASSERT_TRUE(p.row.stacked);
  const ui::Rect row = p.row.response.rect;
  EXPECT_FLOAT_EQ(row.width(), 420.0f);
  // 26 + 8 + 32 = 66 points. The 20-point control sits in the middle of the 32-point band, 16
  // above the row's bottom edge, with 6 points free on either side.
  EXPECT_FLOAT_EQ(row.height(), 26.0f + 8.0f + 32.0f) << "text, gap, band";
  EXPECT_FLOAT_EQ(p.control.max.x, row.max.x) << "still laid out from the right";
  EXPECT_FLOAT_EQ(p.control.center().y, row.max.y - 16.0f) << "centred in the band";
  EXPECT_LT(p.title.max.y, p.control.min.y);
  EXPECT_FALSE(place(420.0f, false).row.stacked) << "a row without description stays";
}

TEST(SettingsRow, ReportsAControlThatDidNotRun) {
  // With a description, 500 points give the one-line layout and 200 the stacked one, so both ways
  // of running the cell have to hand the flag back.
  EXPECT_FALSE(place(500.0f, true, false).row.ran);
  EXPECT_FALSE(place(200.0f, true, false).row.ran);
}

}  // namespace
}  // namespace ostrel
