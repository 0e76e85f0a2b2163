// The title bar: the label's forms by the room left after the menus, the reserved right
// end, the product mark's click, a bar that moves nothing, and the mark's geometry.

#include "shell/editor/title_bar.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "../views/bar_fixture.h"
#include "ostrel/primitives/text.h"
#include "ostrel/shell/title_bar.h"
#include "support/title_bar_checks.h"
#include "ui/context.h"
#include "ui/shapes.h"
#include "views/shell/product_mark.h"

namespace grumbolt {
namespace {

using ostrel::studio::testing::StudioFrame;
using testing::kinds;

struct TitleBarRun {
  StudioFrame f;
  BarInputs in;
  bool export_open = false, shortcuts_open = false, about_open = false;
  std::vector<EditorCommand> commands;
  float spacing = 0.0f;  // 0: the theme's item spacing

  explicit TitleBarRun(float width) : f({width, 120.0f}) { in.title = "My Bass Line"; }
  const ui::FrameOutput& frame() {
    return f.step([&](ui::Ui& ui) {
      if (spacing > 0.0f) {
        ui::Style style = *ui.ctx().style();
        style.spacing.item_spacing.x = spacing;
        ui.ctx().set_style(std::make_shared<ui::Style>(style));
      }
      title_bar_contents(ui.ctx(), in, {export_open, shortcuts_open, about_open}, commands);
    });
  }
  std::vector<std::string> strings() { return f.strings(); }
  bool shows(std::string_view text) {
    const auto s = strings();
    return std::find(s.begin(), s.end(), text) != s.end();
  }
};

TEST(TitleLabel, ShowsTheTitleOnlyWithRoomAfterTheMenus) {
  TitleBarRun wide(1000.0f);
  wide.frame();
  for (const char* text : {"Grumbolt", "\u00B7", "My Bass Line", "File", "Help"})
    EXPECT_TRUE(wide.shows(text)) << text;

  // The label alone in a row of `width` points with 100 points kept for the menus: the
  // title needs 36 points after the mark, the name and three spacings.
  const float menus = 100.0f;
  const auto label_in = [&](float width, std::string_view title) {
    StudioFrame f({1000.0f, 100.0f});
    float room_at_36 = 0.0f;
    f.step([&](ui::Ui& ui) {
      const float s = ui.item_spacing().x;
      const float name = ostrel::text_width(ui.ctx(), "Grumbolt", {13.0f, "proportional"});
      room_at_36 = kProductMarkSide + name + 3.0f * s + menus + kMinTitleWidth;
      ui::Ui row = ui.child({{0, 0}, {width > 0 ? width : room_at_36, 26}},
                            ui::Layout::left_to_right(ui::Align::center));
      title_label(row, title, menus);
    });
    return std::pair{f.strings(), room_at_36};
  };
  const float at = label_in(0.0f, "x").second;
  const struct {
    float width;
    std::string_view title;
    std::vector<std::string> want;
  } cases[] = {{at, "x", {"Grumbolt", "\u00B7", "x"}},
               {at - 0.5f, "x", {"Grumbolt"}},
               {at + 200.0f, "", {"Grumbolt"}}};
  for (const auto& c : cases) EXPECT_EQ(label_in(c.width, c.title).first, c.want) << c.width;
  // A title wider than its room is cut with an ellipsis.
  const auto cut = label_in(at + 20.0f, "A rather long session title").first;
  ASSERT_EQ(cut.size(), 3u);
  EXPECT_TRUE(cut[2].ends_with("\u2026")) << cut[2];
}

TEST(TitleBar, KeepsTheReservedRightEndEmpty) {
  // So narrow that the menus overflow their row: they are cut at its end.
  TitleBarRun r(360.0f);
  r.spacing = 8.0f;
  r.frame();
  const ostrel::Theme theme = r.f.theme();
  const auto px = r.f.probe(theme.background);
  // The bar's row is 26 points from 9 down, its right margin 12 points.
  const float right = 360.0f - 12.0f;
  EXPECT_EQ(
      ostrel::testing::inked_pixels(px, {{right - 63.0f, 9.0f}, {right, 35.0f}}, theme.surface, 10),
      0u);
  // Something is drawn right up to the reserved part.
  EXPECT_GT(ostrel::testing::inked_pixels(px, {{right - 100.0f, 9.0f}, {right - 63.0f, 35.0f}},
                                          theme.surface, 10),
            0u);
}

TEST(TitleBar, TheMarkOpensAboutAndTheBarMovesNothing) {
  TitleBarRun r(900.0f);
  const auto frame = [&]() -> const ui::FrameOutput& { return r.frame(); };
  frame();
  // The name text and the free row answer nothing.
  const ui::AccessNode* node = testing::node_labelled(frame(), "Grumbolt");
  ASSERT_TRUE(node);
  const ui::Rect mark = node->bounds;  // the node lives only until the next frame
  EXPECT_EQ(mark.width(), kProductMarkSide);
  ostrel::testing::CountingWindowHost host;
  const ostrel::testing::TitleRowGestures row =
      ostrel::testing::drive_title_row(r.f.h, {860.0f, 22.0f}, host, frame);
  EXPECT_TRUE(row.double_click.empty());
  EXPECT_EQ(row.drags, 0);
  r.f.h.click_at({mark.max.x + 20.0f, 22.0f});
  frame();
  EXPECT_TRUE(r.commands.empty());
  EXPECT_FALSE(r.about_open);

  r.f.h.click_at(mark.center());
  frame();
  EXPECT_TRUE(r.about_open);
  EXPECT_EQ(kinds(r.commands), std::vector{testing::kind<edit::ShowAbout>()});
}

TEST(ProductMark, ScalesWithItsRectangle) {
  const struct {
    ui::Rect rect;
    float scale;
  } cases[] = {{{{0, 0}, {22, 22}}, 1.0f}, {{{0, 0}, {88, 44}}, 2.0f}, {{{0, 0}, {8, 30}}, 0.5f}};
  for (const auto& c : cases) {
    StudioFrame f({200.0f, 200.0f});
    ostrel::Theme theme;
    f.step([&](ui::Ui& ui) {
      theme = ostrel::Theme::for_ui(ui);
      paint_product_mark(ui.painter(), c.rect, theme, true);
    });
    EXPECT_EQ(product_mark_scale(c.rect), c.scale);
    const auto rects = f.shapes_of<ui::RectShape>();
    const auto lines = f.shapes_of<ui::LineSegmentShape>();
    const auto circles = f.shapes_of<ui::CircleShape>();
    ASSERT_EQ(lines.size(), 4u);
    ASSERT_EQ(circles.size(), 1u);
    ASSERT_GE(rects.size(), 1u);
    EXPECT_EQ(rects[0].fill, (ui::Color32{0x10, 0x1a, 0x1e, 255}));
    EXPECT_FLOAT_EQ(rects[0].corner_radius.nw, 6.0f * c.scale);
    // The outline never gets wider than 1.5 points.
    EXPECT_LE(rects.back().stroke.width, 1.5f);
    EXPECT_FLOAT_EQ(lines[0].stroke.width, c.scale);
    EXPECT_FLOAT_EQ(lines[3].stroke.width, 2.05f * c.scale);
    EXPECT_EQ(lines[3].stroke.color, theme.accent);
    EXPECT_FLOAT_EQ(circles[0].radius, 2.5f * c.scale);
    const float inner_h = c.rect.height() - 9.0f * c.scale;
    EXPECT_FLOAT_EQ(circles[0].center.y, c.rect.min.y + 4.5f * c.scale + 0.625f * inner_h);
  }
}

}  // namespace
}  // namespace grumbolt
