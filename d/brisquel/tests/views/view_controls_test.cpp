// The roll's view controls: row-height and zoom steps, the reset mark, the follow
// toggle's texts, and what narrow rows leave out.

#include "views/workspace/view_controls.h"

#include <gtest/gtest.h>

#include "ui/shapes.h"
#include "view_fixture.h"

namespace brisquel::views {
namespace {

using ostrel::studio::testing::StudioFrame;
using testing::node_labelled;

TEST(RollViewControls, StepsStayInTheirRanges) {
  // 29 plus 2 would be 31 and is held at 30; 11 less 2 would be 9 and is held at 10.
  EXPECT_EQ(stepped_row_height(29.0f, 2.0f), 30.0f);
  EXPECT_EQ(stepped_row_height(30.0f, 2.0f), 30.0f);
  EXPECT_EQ(stepped_row_height(11.0f, -2.0f), 10.0f);
  EXPECT_EQ(stepped_row_height(10.0f, -2.0f), 10.0f);
  // Both results fit a factor of 1.5 on a zoom taken as at least 1: 1 times 1.5 is 1.5, and 3
  // divided by 1.5 is 2.
  EXPECT_DOUBLE_EQ(stepped_zoom(0.7f, true), 1.5);
  EXPECT_DOUBLE_EQ(stepped_zoom(3.0f, false), 2.0);
  // Anything below 1 counts as reset, as does a small excess: 1.02 still does, 1.03 does not.
  EXPECT_TRUE(zoom_is_reset(0.7f));
  EXPECT_TRUE(zoom_is_reset(1.02f));
  EXPECT_FALSE(zoom_is_reset(1.03f));
  EXPECT_EQ(velocity_legend_colour(0, true), (ui::Color32{0x4C, 0x82, 0xE0, 255}));
  EXPECT_EQ(velocity_legend_colour(3, false), (ui::Color32{0xCE, 0x38, 0x38, 255}));
}

// Keeps the follow flag and roll state between frames, because the controls change both in place
// and the tests read them afterwards.
struct Controls {
  StudioFrame f;
  ostrel::studio::PianoRollState roll;
  bool follow = true;
  float available;
  const ui::FrameOutput* out = nullptr;
  Controls(float width, base::Language language = base::Language::English)
      : f({width, 100}, true, language), available(width) {}
  void frame(bool velocity = true) {
    out = &f.step([&](ui::Ui& ui) {
      // The controls are laid out from the right edge in a child over the whole area. The width
      // they are told is passed separately, and the last argument is the row height that a reset
      // brings back.
      ui::Ui right = ui.child(ui.max_rect(), ui::Layout::right_to_left(ui::Align::center), "c");
      RollViewControls::show(right, available, velocity, follow, roll, f.theme(), 16.0);
    });
  }
  void click(std::string_view label) {
    frame();
    // Buttons are found by their translated label, so the English texts used with this helper need
    // the default language.
    const ui::AccessNode* n = node_labelled(*out, label);
    ASSERT_TRUE(n) << label;
    f.h.click_at(n->bounds.center());
    frame();
  }
};

TEST(RollViewControls, ButtonsChangeTheRollView) {
  Controls c(600);
  c.roll.row_height = 29.0f;
  c.click("Taller pitch rows (Alt+Scroll)");
  EXPECT_EQ(c.roll.row_height, 30.0f);
  c.roll.zoom = 0.7f;
  c.click("Zoom in time (Ctrl+Scroll)");
  EXPECT_FLOAT_EQ(c.roll.zoom, 1.5f);
  // One click resets both axes: the zoom to 1 and the row height to the 16 given in frame().
  c.click("Reset horizontal & vertical zoom");
  EXPECT_EQ(c.roll.zoom, 1.0f);
  EXPECT_EQ(c.roll.row_height, 16.0f);
  c.click("Follow Playhead");
  EXPECT_FALSE(c.follow);
}

TEST(RollViewControls, NarrowRowsLeaveOutRowControlsAndLegend) {
  struct Case {
    float width;
    bool rows;
    bool legend;
  };
  // Without row controls the four buttons leave room for the legend at 219 points; the
  // row controls take it at 220.
  const Case cases[] = {{150, false, false}, {219, false, true}, {220, true, false}, {600, true, true}};
  for (const Case& c : cases) {
    Controls k(c.width);
    k.frame();
    EXPECT_EQ(node_labelled(*k.out, "Taller pitch rows (Alt+Scroll)") != nullptr, c.rows)
        << c.width;
    EXPECT_TRUE(node_labelled(*k.out, "Zoom in time (Ctrl+Scroll)")) << c.width;
    // The legend is recognised by its fill: a rectangle in the colour for velocity 0 counts as a
    // swatch. This relies on frame() asking for velocity colours by default.
    std::size_t swatches = 0;
    for (const auto& r : k.f.shapes_of<ui::RectShape>())
      swatches += r.fill == velocity_legend_colour(0, true);
    EXPECT_EQ(swatches != 0, c.legend) << c.width;
  }
}

TEST(RollViewControls, FollowTooltipIsFixedText) {
  // German is expected to show the English text, and both Chinese settings share one string, so
  // the tip does not follow each language.
  const struct {
    base::Language language;
    const char* tip;
  } cases[] = {{base::Language::German, "Follow Playhead"},
               {base::Language::ChineseTraditional, "\u8DDF\u968F\u64AD\u653E\u5934"},
               {base::Language::ChineseSimplified, "\u8DDF\u968F\u64AD\u653E\u5934"}};
  for (const auto& c : cases) {
    Controls k(600, c.language);
    k.frame();
    EXPECT_TRUE(node_labelled(*k.out, c.tip)) << c.tip;
  }
}

}  // namespace
}  // namespace brisquel::views
