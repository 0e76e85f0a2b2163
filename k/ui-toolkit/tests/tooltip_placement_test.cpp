// A tooltip stays inside the window and keeps its text on one line when its widget
// sits at the window's right edge: it is laid out with room for its full width and
// pulled left of the pointer instead of being squeezed against the edge.

#include <gtest/gtest.h>

#include <string>

#include "support/fixed_font.h"
#include "ui/area.h"
#include "ui/context.h"
#include "ui/harness.h"
#include "ui/ui.h"
#include "ui/widgets.h"

namespace ui {
namespace {

constexpr Vec2 kScreen{400.0f, 300.0f};
constexpr const char* kTip = "Shorter pitch rows (Alt+Scroll)";

// The tooltip's rectangle once it shows for a button `inset` points from the left.
Rect tooltip_rect(float inset) {
  Harness h(kScreen);
  h.ctx().set_text_layouter(test::make_fixed_font());
  h.set_frame_step(0.1);
  Response r;
  bool shown = false;
  auto build = [&](Ui& ui) {
    ui.horizontal([&](Ui& row) {
      row.add_space(inset);
      r = button(row, "-");
    });
    shown = show_tooltip_text(r, kTip);
  };
  h.step(build);
  h.move_to(r.rect.center());
  for (int i = 0; i < 30 && !shown; ++i) h.step(build);
  EXPECT_TRUE(shown) << inset;
  const AreaState st =
      h.ctx().memory().read_or<AreaState>(r.id.with("tooltip").with("area"), AreaState{});
  EXPECT_TRUE(st.size.has_value()) << inset;
  return Rect::from_min_size(st.pos, st.size.value_or(Vec2{}));
}

TEST(TooltipPlacement, AtTheRightEdgeTheTipStaysInsideTheWindowOnOneLine) {
  const Rect free = tooltip_rect(10.0f);  // room to the right: beside the pointer
  const Rect edge = tooltip_rect(kScreen.x - 24.0f);
  EXPECT_GE(edge.min.x, 0.0f);
  EXPECT_LE(edge.max.x, kScreen.x);
  EXPECT_LE(edge.max.y, kScreen.y);
  EXPECT_FLOAT_EQ(edge.height(), free.height()) << "wrapped into more lines at the edge";
  EXPECT_FLOAT_EQ(edge.width(), free.width());
  EXPECT_GT(free.min.x, 10.0f) << "a tip with room stays right of the pointer";
}

}  // namespace
}  // namespace ui
