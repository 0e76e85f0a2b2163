/*
 * Checks the helpers that views share for report rows, hover points and dials. The row and hover
 * tests run tables of plain values through one function each. The closure test compares a paint
 * closure with a direct call of paint_control by recording both on a painter, so the two calls
 * must be given the same descriptor, state and palette.
 */
#include "nattle/views/view_helpers.h"

#include <gtest/gtest.h>

#include "nattle/components/copy.h"
#include "recorded_glyph.h"

namespace nattle::views {
namespace {

namespace mb = fx::mixbus;

TEST(NattleViewHelpers, ReportRowsShrinkByATenthWithinLimits) {
  struct Case {
    float top, bottom, inset;
  };
  // A tenth of the height is held between 4 and 14: 20 gives 2, raised to 4; 80 gives 8; 290 gives
  // 29, cut to 14.
  const Case cases[] = {{0, 20, 4}, {0, 80, 8}, {10, 300, 14}};
  for (const Case& c : cases) {
    // Only the left edge moves sideways, from 20 to 20 + 6 = 26.
    const ui::Rect r = report_row_inset(20, 6, c.top, 400, c.bottom);
    EXPECT_EQ(r.min.x, 26.0f);
    EXPECT_EQ(r.max.x, 400.0f);
    EXPECT_FLOAT_EQ(r.min.y, c.top + c.inset) << c.bottom;
    EXPECT_FLOAT_EQ(r.max.y, c.bottom - c.inset) << c.bottom;
  }
}

TEST(NattleViewHelpers, HoverPointsMatchOnlyTheStoredOne) {
  const HoverPoint stored{12, 30, 4};
  struct Case {
    std::optional<ui::Vec2> hovered;
    std::uint32_t tag;
    std::optional<HoverPoint> stored;
    bool same;
  };
  // Position and tag must both match. In the last case nothing is hovered, and a stored point at
  // 0, 0 must still not pass for a match.
  const Case cases[] = {
      {ui::Vec2{12, 30}, 4, stored, true},           {ui::Vec2{12, 31}, 4, stored, false},
      {ui::Vec2{12, 30}, 5, stored, false},          {ui::Vec2{12, 30}, 4, std::nullopt, false},
      {std::nullopt, 4, HoverPoint{0, 0, 4}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_hover_point(c.hovered, c.tag, c.stored).same, c.same);
  // Without a hovered position the record holds 0, 0 with the tag asked for, not the stored point.
  const HoverRecord none = same_hover_point(std::nullopt, 7, stored);
  EXPECT_EQ(none.point, (HoverPoint{0, 0, 7}));
}

TEST(NattleViewHelpers, ClosuresPaintTheControlAndFormatTheValue) {
  const DialValueText text = dial_value_text_closure(
      components::nattle_catalog(components::Language::English), mb::kAmount);
  // The closure takes the dial's position, not the shown number: two thirds of the way reads 100%.
  EXPECT_EQ(text(2.0f / 3.0f), "100%");
  EXPECT_EQ(text(0.0f), "0%");

  ControlDescriptor d;
  d.style = kLevelRingStyle;
  d.level = {ui::Color32::white(), 0.0f, mb::kBassControl};
  const DialPaint paint = dial_paint_closure(d, kWellPalette, nullptr);
  ControlState state;
  state.box = {{0, 0}, {80, 80}};
  const auto direct = testing::record(
      [&](const ui::Painter& p) { paint_control(d, p, state, kWellPalette, nullptr); });
  const auto closed = testing::record([&](const ui::Painter& p) { paint(p, state); });
  // Without this, two recordings that painted nothing would pass as equal.
  EXPECT_GT(closed.total, 0u);
  EXPECT_EQ(closed.total, direct.total);
}

}  // namespace
}  // namespace nattle::views
