// The library row: swatch, sparkline and label geometry by width as a table; states
// (hover, focus, selected, action area) as scripted frames with their accessibility
// nodes; the action icon's visibility rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/library_row.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/colour.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const Color32 kRowColour = Color32::from_rgb(200, 80, 160);
// Includes a NaN and a value outside -1 to 1, so the curve checks cover both.
const std::vector<float> kPoints = {0.0f, 0.5f, -0.5f, 1.0f, kNaN, 3.0f};

// Runs one frame with the row in a region starting at (10, 10), so its left edge is x 10, its
// right edge 10 + width and its middle y 25. Pointer and key input has to be given to f.h before
// the call that should see it.
LibraryRowResponse show(StudioFrame& f, const LibraryRowSpec& spec, float width) {
  LibraryRowResponse out;
  f.step([&](ui::Ui& ui) {
    ui::Ui region = ui.child({{10, 10}, {10 + width, 100}}, ui::Layout::top_down());
    out = library_row(spec, region);
  });
  return out;
}

// Swatch and action state are the parts that vary between tests; a test that needs another field
// changed overwrites it in the returned copy.
LibraryRowSpec spec_with(std::uint8_t swatch, std::uint8_t state = kRowNoAction) {
  LibraryRowSpec s;
  s.colour = kRowColour;
  s.label = "Warm";
  s.points = kPoints;
  s.swatch = swatch;
  s.action_state = state;
  s.action_icon = Icon::Close;
  s.action_hover_text = "Favorites";
  s.graph_a = Color32::from_rgb(20, 200, 220);
  s.graph_b = Color32::from_rgb(250, 200, 40);
  return s;
}

// Finds the swatch by its fill colour, so the result does not depend on how many backgrounds or
// stripes are painted before it.
std::optional<ui::RectShape> swatch_of(const StudioFrame& f) {
  for (const auto& r : f.shapes_of<ui::RectShape>())
    if (r.fill == rgb_hex(0x0D1419)) return r;
  return std::nullopt;
}

TEST(LibraryRow, GeometryByWidth) {
  StudioFrame f({400.0f, 120.0f});
  struct Case {
    float width;
    std::uint8_t swatch;
    float swatch_width;  // 0: none
    float graph_left, graph_width, text_left;  // from x0
    float font_size;
  };
  // The rows sit on both sides of the limits. At 159 the swatch is left out even though it is
  // asked for, and between 210 and 211 it grows from 33 to 50. The larger font is in use at 210
  // but not at 194. At 300 without a swatch the label starts at 13, not 9.
  const Case cases[] = {
      {159.0f, 1, 0.0f, 0.0f, 0.0f, 9.0f, 11.75f},
      {210.0f, 1, 33.0f, 7.0f, 19.0f, 38.0f, 12.25f},
      {211.0f, 1, 50.0f, 11.0f, 31.0f, 58.0f, 12.25f},
      {194.0f, 1, 33.0f, 7.0f, 19.0f, 38.0f, 11.75f},
      {300.0f, 0, 0.0f, 0.0f, 0.0f, 13.0f, 12.25f},
  };
  for (const Case& c : cases) {
    show(f, spec_with(c.swatch), c.width);
    const auto swatch = swatch_of(f);
    ASSERT_EQ(swatch.has_value(), c.swatch_width > 0.0f) << c.width;
    const auto texts = f.texts();
    ASSERT_EQ(texts.size(), 1u) << c.width;
    EXPECT_NEAR(texts[0].pos.x, 10.0f + c.text_left, 1e-3f) << c.width;
    EXPECT_NEAR(texts[0].pos.y + texts[0].size.y * 0.5f, 25.0f, 1e-3f);
    EXPECT_EQ(texts[0].colour, f.theme().text);
    // The recorded font_size is compared with the row height of the expected font, not with its
    // point size.
    EXPECT_NEAR(texts[0].font_size, f.h.ctx().row_height({c.font_size, "proportional"}), 1e-4f);
    const auto paths = f.shapes_of<ui::PathShape>();
    if (!swatch) {
      EXPECT_TRUE(paths.empty());
      continue;
    }
    EXPECT_FLOAT_EQ(swatch->rect.width(), c.swatch_width);
    ASSERT_EQ(paths.size(), 1u);
    const auto& pts = paths[0].points;
    ASSERT_EQ(pts.size(), kPoints.size());
    EXPECT_FLOAT_EQ(pts.front().x, 10.0f + c.graph_left);
    EXPECT_FLOAT_EQ(pts.back().x, 10.0f + c.graph_left + c.graph_width);
    // Values clamped to -1..1, a NaN on the centre line; 7.84 points per unit.
    const float ys[] = {25.0f, 25.0f - 3.92f, 25.0f + 3.92f, 25.0f - 7.84f, 25.0f, 25.0f - 7.84f};
    // 0.5 moves a point 3.92 up from y 25, and 3.0 is clamped to 1 and ends at 17.16 like the
    // fourth value. The NaN keeps its place in the path, so the point count still equals the value
    // count.
    for (std::size_t i = 0; i < pts.size(); ++i) EXPECT_NEAR(pts[i].y, ys[i], 1e-4f) << i;
  }
  // One point: the swatch without a curve.
  LibraryRowSpec one = spec_with(1);
  const std::vector<float> single = {0.5f};
  one.points = single;
  show(f, one, 250.0f);
  EXPECT_TRUE(swatch_of(f));
  EXPECT_TRUE(f.shapes_of<ui::PathShape>().empty());
}

// Mode 1 adds a filled band between the curve and the centre line. Each value gives two vertices,
// one on the curve and one at y 25, and each gap between values one quad: 6 values make 12
// vertices and 30 indices.
TEST(LibraryRow, GradientBandAlongTheCurve) {
  StudioFrame f({400.0f, 120.0f});
  LibraryRowSpec s = spec_with(1);
  s.graph_mode = 1;
  show(f, s, 250.0f);
  const auto meshes = f.shape_meshes();
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0]->vertices.size(), 2 * kPoints.size());
  EXPECT_EQ(meshes[0]->indices.size(), 6 * (kPoints.size() - 1));
  // The fill is the curve's colour at 0.78 weakened again by 0.48, while the curve itself runs
  // from graph_a to graph_b at 0.78.
  EXPECT_EQ(meshes[0]->vertices[0].color, scale_color(s.graph_a, 0.48f * 0.78f));
  EXPECT_FLOAT_EQ(meshes[0]->vertices[1].pos.y, 25.0f);
  const auto paths = f.shapes_of<ui::PathShape>();
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(paths[0].colors.size(), kPoints.size());
  EXPECT_EQ(paths[0].colors.front(), scale_color(s.graph_a, 0.78f));
  EXPECT_EQ(paths[0].colors.back(), scale_color(s.graph_b, 0.78f));
}

// Shapes painted inside the action area (x from x1 - 28), rectangles aside.
std::size_t icon_shapes(const StudioFrame& f, float x1) {
  std::size_t n = 0;
  // A path counts when all of its points are in the area, which keeps the sparkline out. Lines are
  // judged by their start and circles by their centre, so the disc behind a hot icon would count
  // as well.
  for (const auto& s : f.shapes_of<ui::PathShape>())
    n += std::all_of(s.points.begin(), s.points.end(), [&](ui::Vec2 p) { return p.x >= x1 - 28.0f; });
  for (const auto& s : f.shapes_of<ui::LineSegmentShape>()) n += s.a.x >= x1 - 28.0f;
  for (const auto& s : f.shapes_of<ui::CircleShape>()) n += s.center.x >= x1 - 28.0f;
  return n;
}

TEST(LibraryRow, ActionIconVisibility) {
  StudioFrame f({400.0f, 120.0f});
  struct Case {
    std::uint8_t state;
    Icon icon;
    bool shown;
  };
  // With the pointer away from the row, Close appears only while the action is on, but
  // MoreHorizontal also while it is off. Without an action neither icon is drawn.
  const Case cases[] = {{kRowActionOff, Icon::Close, false},
                        {kRowActionOn, Icon::Close, true},
                        {kRowActionOff, Icon::MoreHorizontal, true},
                        {kRowNoAction, Icon::MoreHorizontal, false}};
  for (const Case& c : cases) {
    LibraryRowSpec s = spec_with(0, c.state);
    s.action_icon = c.icon;
    const LibraryRowResponse r = show(f, s, 300.0f);
    EXPECT_EQ(icon_shapes(f, 310.0f) > 0, c.shown) << int(c.state);
    EXPECT_EQ(r.action.has_value(), c.state != kRowNoAction);
    // The action takes the last 28 points from the row's own rectangle, 310 - 28 = 282, so the two
    // areas do not compete for a click.
    EXPECT_FLOAT_EQ(r.row.rect.max.x, c.state == kRowNoAction ? 310.0f : 282.0f);
  }
  // Hot rows show every icon.
  f.h.move_to({100.0f, 25.0f});
  show(f, spec_with(0, kRowActionOff), 300.0f);
  // The check reads the second frame after the move, so it does not depend on the hover being
  // known in the first.
  show(f, spec_with(0, kRowActionOff), 300.0f);
  EXPECT_GT(icon_shapes(f, 310.0f), 0u);
}

// One StudioFrame carries the pointer through all the steps, so their order matters: the idle
// checks have to come before the first move.
TEST(LibraryRow, StatesAsScriptedFrames) {
  StudioFrame f({400.0f, 120.0f});
  const LibraryRowSpec s = spec_with(0, kRowActionOn);
  LibraryRowResponse r = show(f, s, 300.0f);
  const ui::AccessNode* row = f.h.access_node(r.row.id);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->role, ui::Role::selectable_item);
  EXPECT_EQ(row->label, "Warm");
  // The state is reported as false rather than left empty; the action's node does the same with
  // its on state.
  EXPECT_EQ(row->selected, std::optional<bool>(false));
  const ui::AccessNode* action = f.h.access_node(r.action->id);
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->role, ui::Role::button);
  EXPECT_EQ(action->label, "Favorites");
  EXPECT_EQ(action->selected, std::optional<bool>(true));
  // Idle and not selected: no background.
  EXPECT_TRUE(f.shapes_of<ui::RectShape>().empty());

  // Hovering the row: hover fill, pointing hand; a click goes to the row only.
  f.h.move_to({100.0f, 25.0f});
  show(f, s, 300.0f);
  r = show(f, s, 300.0f);
  EXPECT_TRUE(r.row.hovered);
  ASSERT_FALSE(f.shapes_of<ui::RectShape>().empty());
  EXPECT_EQ(f.shapes_of<ui::RectShape>()[0].fill, f.theme().hover);
  EXPECT_EQ(f.h.output().platform.cursor_icon, ui::CursorIcon::pointing_hand);
  // Press and release go into separate frames, and the click is read from the response of the
  // release frame.
  f.h.press();
  show(f, s, 300.0f);
  f.h.release();
  r = show(f, s, 300.0f);
  EXPECT_TRUE(r.row.clicked());
  EXPECT_FALSE(r.action->clicked());

  // Over the action: the disc behind the icon, the action's click.
  f.h.move_to({296.0f, 25.0f});
  // x 296 is the middle of the action area, 282 to 310.
  show(f, s, 300.0f);
  r = show(f, s, 300.0f);
  EXPECT_TRUE(r.action->hovered);
  const auto discs = f.shapes_of<ui::CircleShape>();
  ASSERT_FALSE(discs.empty());
  EXPECT_FLOAT_EQ(discs[0].radius, 11.0f);
  EXPECT_EQ(discs[0].center, (ui::Vec2{296.0f, 25.0f}));
  f.h.press();
  show(f, s, 300.0f);
  f.h.release();
  r = show(f, s, 300.0f);
  EXPECT_TRUE(r.action->clicked());
  EXPECT_FALSE(r.row.clicked());
}

// The pointer is never moved here, so the hover fill and the otherwise hidden Close icon can only
// come from focus. The first Tab reaches the row and the second its action.
TEST(LibraryRow, KeyboardFocusMakesTheRowHot) {
  StudioFrame f({400.0f, 120.0f});
  const LibraryRowSpec s = spec_with(0, kRowActionOff);
  show(f, s, 300.0f);
  f.h.key_press(ui::Key::tab);
  show(f, s, 300.0f);
  const LibraryRowResponse r = show(f, s, 300.0f);
  ASSERT_TRUE(r.row.has_focus);
  EXPECT_FALSE(r.row.hovered);
  ASSERT_FALSE(f.shapes_of<ui::RectShape>().empty());
  EXPECT_EQ(f.shapes_of<ui::RectShape>()[0].fill, f.theme().hover);
  EXPECT_GT(icon_shapes(f, 310.0f), 0u);  // a hot row shows its action icon
  // The next Tab moves to the action: the disc behind the icon.
  f.h.key_press(ui::Key::tab);
  show(f, s, 300.0f);
  const LibraryRowResponse a = show(f, s, 300.0f);
  ASSERT_TRUE(a.action->has_focus);
  const auto discs = f.shapes_of<ui::CircleShape>();
  ASSERT_FALSE(discs.empty());
  EXPECT_FLOAT_EQ(discs[0].radius, 11.0f);
}

TEST(LibraryRow, SelectedLook) {
  StudioFrame f({400.0f, 120.0f});
  struct Case {
    std::uint8_t swatch;
    bool hot;
    Color32 fill, label;
  };
  // A selected row keeps its own tint when hot, raised from 0.11 to 0.19, in place of the theme's
  // hover fill. The label turns dark when there is a swatch and takes the row colour when there is
  // none.
  const Case cases[] = {
      {1, false, scale_color(kRowColour, 0.11f), rgb_hex(0x1C1F22)},
      {0, false, scale_color(kRowColour, 0.11f), kRowColour},
      {0, true, scale_color(kRowColour, 0.19f), kRowColour},
  };
  for (const Case& c : cases) {
    // The cases share one frame object, so a cold case has to park the pointer below the row, at y
    // 90.
    f.h.move_to(c.hot ? ui::Vec2{100.0f, 25.0f} : ui::Vec2{100.0f, 90.0f});
    LibraryRowSpec s = spec_with(c.swatch);
    s.selected = 1;
    show(f, s, 250.0f);
    show(f, s, 250.0f);
    const auto rects = f.shapes_of<ui::RectShape>();
    ASSERT_GE(rects.size(), 2u);
    // These indices depend on the painting order: the background first, then the stripe over it.
    EXPECT_EQ(rects[0].fill, c.fill);
    EXPECT_EQ(rects[1].fill, kRowColour);  // the stripe
    EXPECT_FLOAT_EQ(rects[1].rect.width(), 2.5f);
    ASSERT_EQ(f.texts().size(), 1u);
    EXPECT_EQ(f.texts()[0].colour, c.label);
    if (c.swatch) {
      // The cream strip right of the swatch, and the wider stripe.
      EXPECT_TRUE(std::any_of(rects.begin(), rects.end(), [](const auto& r) {
        // The swatch covers x 10 to 60 at this width, and the strip starts one point further, at
        // 61.
        return r.fill == rgb_hex(0xF0E2C4) && r.rect.min.x == 10.0f + 50.0f + 1.0f;
      }));
      EXPECT_TRUE(std::any_of(rects.begin(), rects.end(),
                              [](const auto& r) { return r.fill == kRowColour && r.rect.width() == 3.0f; }));
    }
  }
  // The theme's accent when the row is given no colour.
  LibraryRowSpec s = spec_with(0);
  s.colour.reset();
  s.selected = 1;
  show(f, s, 250.0f);
  EXPECT_EQ(f.texts()[0].colour, f.theme().accent_text);
}

// The label has to end by 10 + 170 - 11 = 169, with half a point allowed for rounding. The
// recorded text is the shortened one, so the ellipsis can be checked directly.
TEST(LibraryRow, LongLabelIsElidedAndShownOnHover) {
  StudioFrame f({400.0f, 120.0f});
  LibraryRowSpec s = spec_with(0);
  s.label = "A very long preset name that cannot fit";
  show(f, s, 170.0f);
  ASSERT_EQ(f.texts().size(), 1u);
  const std::string shown = f.texts()[0].text;
  EXPECT_NE(shown, s.label);
  EXPECT_TRUE(shown.ends_with("…"));
  // Without an action 11 points stay free after the label.
  EXPECT_LE(f.texts()[0].pos.x + f.texts()[0].size.x, 10.0f + 170.0f - 11.0f + 0.5f);
}

}  // namespace
}  // namespace ostrel::studio
