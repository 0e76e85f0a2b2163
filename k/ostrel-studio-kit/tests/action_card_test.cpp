// The action card as scripted frames: column layout, badge, progress and underline,
// hover and press looks, the picture's tint and rejection, cursor and accessibility.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/action_card.h"
#include "ostrel/studio/analysis/panel.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const Color32 kTeal = rgb_hex(0x30F2D9);
const ui::FontId kFont{14.0f, "proportional"};

// The card in a region from (10, 10), `width` wide; the card is 60 high (mid 40, lower
// band 43..63.4, centre line 53.2).
ui::Response show(StudioFrame& f, const ActionCard& card, float width) {
  ui::Response out;
  f.step([&](ui::Ui& ui) {
    // A new region at the same place for each frame keeps the card's left edge at 10 and its
    // bottom at 70, which the fixed coordinates in the tests depend on.
    ui::Ui region = ui.child({{10, 10}, {10 + width, 200}}, ui::Layout::top_down());
    out = card.show(region, kFont, 60.0f);
  });
  return out;
}

// Level columns are told apart from other lines by their stroke width alone. The comparison is
// exact, so a change of that width in the card would make the tests see no columns.
std::vector<ui::LineSegmentShape> columns(const StudioFrame& f) {
  std::vector<ui::LineSegmentShape> out;
  for (const auto& s : f.shapes_of<ui::LineSegmentShape>())
    if (s.stroke.width == 1.6f) out.push_back(s);
  return out;
}

// Width 3 is the progress line and width 2 the underline for selection, hover or focus. Both are
// collected so that a test can also check that they do not appear together.
std::vector<ui::LineSegmentShape> underlines(const StudioFrame& f) {
  std::vector<ui::LineSegmentShape> out;
  for (const auto& s : f.shapes_of<ui::LineSegmentShape>())
    if (s.stroke.width == 3.0f || s.stroke.width == 2.0f) out.push_back(s);
  return out;
}

TEST(ActionCard, LevelColumnsBetweenLabelSideAndIcon) {
  StudioFrame f({400.0f, 200.0f});
  struct Case {
    float width;
    const char* badge;
    std::size_t columns;
    float left, right;  // relative to the card's left edge
  };
  // The widest case expects 18 columns, although 111 points at 3 points each would allow 37. The
  // narrow ones cover rounding to the nearest count, the minimum of 3 and the width at which the
  // columns vanish.
  const Case cases[] = {
      {300.0f, "", 18, 158.0f, 269.0f},
      {60.0f, "", 0, 0.0f, 0.0f},
      {100.0f, "", 4, 56.0f, 69.0f},   // 13 / 3 -> 4
      {90.0f, "", 3, 50.9f, 59.0f},    // 8.1 / 3 -> 2, raised to 3
      {80.0f, "", 0, 0.0f, 0.0f},      // 3.2 points: no room
  };
  for (const Case& c : cases) {
    const ActionCard card = ActionCard("Bus").badge(c.badge);
    show(f, card, c.width);
    const auto cols = columns(f);
    if (c.columns == 0) {
      EXPECT_TRUE(cols.empty()) << c.width;
      continue;
    }
    const std::size_t n = c.columns;
    // Has to be fatal, since front() and back() below need a column to exist.
    ASSERT_EQ(cols.size(), n) << c.width;
    const float span = c.right - c.left;
    // Columns sit in the middle of equal slots. For 300 points the first is at 10 + 158 + 111 /
    // 36, about 171.08.
    EXPECT_NEAR(cols.front().a.x, 10.0f + c.left + span * 0.5f / n, 1e-3f);
    EXPECT_NEAR(cols.back().a.x, 10.0f + c.left + span * (n - 0.5f) / n, 1e-3f);
    for (const auto& col : cols) EXPECT_EQ(col.stroke.color, kTeal);
  }
}

TEST(ActionCard, ColumnHeightsFollowTheLevels) {
  StudioFrame f({400.0f, 200.0f});
  // 18 columns over 36 levels: two per column; band min(20.4, 22) = 20.4.
  std::vector<float> levels(36, -200.0f);
  // The other levels are far too low to show, so each value set here decides the height of its
  // column: the louder of a pair counts.
  levels[0] = 0.0f;       // column 0 full height
  levels[3] = -39.0f;     // column 1 half scale
  levels[5] = kNaN;       // ignored
  levels[35] = 12.0f;     // clamped to full
  show(f, ActionCard("Bus").levels(levels), 300.0f);
  const auto cols = columns(f);
  ASSERT_EQ(cols.size(), 18u);
  // Each side of the centre line gets 0.44 of the band, plus 2 points in all for the dot, so a
  // full column is 19.952 high, one at half scale 10.976 and a silent one 2. Column 2 holds the
  // NaN and must be as short as silence.
  const float full = 20.4f * 0.44f * 2.0f + 2.0f;
  const float heights[] = {full, 20.4f * 0.44f + 2.0f, 2.0f};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(cols[i].b.y - cols[i].a.y, heights[i], 1e-3f) << i;
  EXPECT_NEAR(cols[17].b.y - cols[17].a.y, full, 1e-3f);
  // The middle stays on the centre line, so the column grows equally up and down.
  EXPECT_NEAR((cols[0].a.y + cols[0].b.y) * 0.5f, 53.2f, 1e-3f);
  // No levels: every column a 2-point dot.
  show(f, ActionCard("Bus"), 300.0f);
  for (const auto& col : columns(f)) EXPECT_NEAR(col.b.y - col.a.y, 2.0f, 1e-4f);
}

TEST(ActionCard, BadgeTakesRoomAndJoinsTheAccessibleText) {
  StudioFrame f({400.0f, 200.0f});
  struct Case {
    const char* badge;
    std::string access;
  };
  // The same card with and without a badge, so the second pass shows what the badge adds to the
  // text, the shapes and the column positions.
  for (const Case& c : {Case{"", "Bus"}, Case{"NEW", "Bus  NEW"}}) {
    const ui::Response r = show(f, ActionCard("Bus").badge(c.badge).selected(true), 300.0f);
    const ui::AccessNode* node = f.h.access_node(r.id);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role, ui::Role::button);
    EXPECT_EQ(node->label, c.access);
    EXPECT_EQ(node->selected, std::optional<bool>(true));
    const auto strings = f.strings();
    const bool has_badge = std::string(c.badge).size() > 0;
    EXPECT_EQ(std::count(strings.begin(), strings.end(), "NEW"), has_badge ? 1 : 0);
    const auto cols = columns(f);
    ASSERT_FALSE(cols.empty());
    if (has_badge) {
      const auto rects = f.shapes_of<ui::RectShape>();
      // The badge's rectangle is found by its fill colour.
      const auto amber = std::find_if(rects.begin(), rects.end(),
                                      [](const auto& s) { return s.fill == rgb_hex(0xFFBE36); });
      ASSERT_NE(amber, rects.end());
      // The badge starts at 10 + 158, exactly where the columns' area begins without one, and
      // pushes the first column to its right.
      EXPECT_FLOAT_EQ(amber->rect.min.x, 168.0f);
      EXPECT_NEAR(amber->rect.height(), 16.0f, 1e-4f);
      EXPECT_GT(cols.front().a.x, amber->rect.max.x + 7.0f);
    } else {
      // The expected x is the middle of the first of 18 slots across 111 points.
      EXPECT_NEAR(cols.front().a.x, 168.0f + 111.0f * 0.5f / 18.0f, 1e-3f);
    }
  }
}

TEST(ActionCard, ProgressAndUnderline) {
  StudioFrame f({400.0f, 200.0f});
  struct Case {
    bool active;
    float fraction;
    bool selected;
    float width, end;  // of the underline; width 0: none
  };
  // A fraction of 1.7 is cut to the full width and ends at 310; 0.25 ends at 10 + 75. NaN and an
  // inactive progress draw no progress line, and a selected card then shows the thinner underline
  // over its whole width.
  const Case cases[] = {
      {true, 1.7f, false, 3.0f, 310.0f}, {true, 0.25f, false, 3.0f, 85.0f},
      {true, kNaN, false, 0.0f, 0.0f},   {false, 0.5f, false, 0.0f, 0.0f},
      {true, kNaN, true, 2.0f, 310.0f},  {false, 0.5f, true, 2.0f, 310.0f},
  };
  for (const Case& c : cases) {
    show(f, ActionCard("Bus").progress(c.active, c.fraction).selected(c.selected), 300.0f);
    const auto lines = underlines(f);
    if (c.width == 0.0f) {
      EXPECT_TRUE(lines.empty()) << c.fraction;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u) << c.fraction;
    EXPECT_FLOAT_EQ(lines[0].stroke.width, c.width);
    EXPECT_FLOAT_EQ(lines[0].a.x, 10.0f);
    EXPECT_NEAR(lines[0].b.x, c.end, 1e-3f);
    // Both lines touch the card's bottom edge at 70: one 3 wide has its centre at 68.5, one 2 wide
    // at 69.
    EXPECT_FLOAT_EQ(lines[0].a.y, c.width == 3.0f ? 68.5f : 69.0f);
    EXPECT_EQ(lines[0].stroke.color, kTeal);
  }
}

// Recognises the picture by a quad whose third vertex carries the lower right corner of the
// texture rectangle used in the test below. The texture id would not do, because the picture uses
// the default texture.
std::vector<const ui::Mesh*> textured(const StudioFrame& f) {
  std::vector<const ui::Mesh*> out;
  for (const ui::Mesh* m : f.shape_meshes())
    if (m->vertices.size() == 4 && m->vertices[2].uv == (ui::Vec2{0.75f, 1.0f})) out.push_back(m);
  return out;
}

TEST(ActionCard, PictureHoverAndPress) {
  StudioFrame f({400.0f, 200.0f});
  const CardImage picture{ui::kDefaultTexture, {{0.25f, 0.0f}, {0.75f, 1.0f}}};
  // Rejected rectangles drop the picture.
  for (const ui::Rect bad : {ui::Rect{{0.5f, 0.0f}, {0.5f, 1.0f}}, ui::Rect{{0.0f, 0.0f}, {kNaN, 1.0f}},
                             ui::Rect{{0.0f, 1.0f}, {1.0f, 0.0f}}}) {
    // A valid picture is set first, so the check shows that a rejected rectangle removes it
    // instead of leaving it in place. The three cases are zero width, a NaN edge and a reversed
    // height.
    show(f, ActionCard("Bus").image(picture).image({ui::kDefaultTexture, bad}), 300.0f);
    EXPECT_TRUE(textured(f).empty());
  }
  // Idle: alpha round(255 x 0.93) = 237; the label sits in its box, shadow first.
  const ActionCard card = ActionCard("Bus").image(picture);
  show(f, card, 300.0f);
  ASSERT_EQ(textured(f).size(), 1u);
  EXPECT_EQ(textured(f)[0]->vertices[0].color, Color32::from_rgba_premultiplied(237, 237, 237, 237));
  auto texts = f.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NEAR(texts[0].pos.y - texts[1].pos.y, 1.4f, 1e-3f);
  EXPECT_EQ(texts[0].colour, rgb_hex(0x070832));
  EXPECT_EQ(texts[1].colour, rgb_hex(0xFFEDC4));
  // Kept from the idle frame as the reference for the drop of the label when pressed.
  const float label_y = texts[1].pos.y;
  EXPECT_EQ(f.h.output().platform.cursor_icon, ui::CursorIcon::default_);

  // Hovered long enough: full brightness, white label, cursor a pointing hand, icon 1.5
  // points to the right, underline at full strength.
  f.h.move_to({200.0f, 40.0f});
  // The hover look fades in over several frames, so enough of them are run for it to reach its
  // final values before they are compared.
  for (int i = 0; i < 30; ++i) show(f, card, 300.0f);
  EXPECT_EQ(f.h.output().platform.cursor_icon, ui::CursorIcon::pointing_hand);
  EXPECT_EQ(textured(f)[0]->vertices[0].color, Color32::white());
  EXPECT_EQ(f.texts()[1].colour, Color32::white());
  // The card is neither selected nor in progress, so this single underline comes from the hover.
  ASSERT_EQ(underlines(f).size(), 1u);
  EXPECT_EQ(underlines(f)[0].stroke.color, kTeal);

  // Held down: the picture dims to 189 and the label drops 1 point.
  f.h.press();
  const ui::Response held = show(f, card, 300.0f);
  EXPECT_TRUE(held.pressed);
  EXPECT_EQ(textured(f)[0]->vertices[0].color, Color32::from_rgba_premultiplied(189, 189, 189, 189));
  // The texts have to be read again, as the earlier copy describes the idle frame.
  texts = f.texts();
  EXPECT_NEAR(texts[1].pos.y - label_y, 1.0f, 1e-3f);
  f.h.release();
  // The click is reported in the frame that sees the release, with the pointer still over the
  // card.
  EXPECT_TRUE(show(f, card, 300.0f).clicked());
}

// The pointer is not moved here, so the underline can come from keyboard focus alone. The first
// frame confirms that there is none without focus.
TEST(ActionCard, FocusGivesTheFullUnderline) {
  StudioFrame f({400.0f, 200.0f});
  const ActionCard card("Bus");
  show(f, card, 300.0f);
  EXPECT_TRUE(underlines(f).empty());
  f.h.key_press(ui::Key::tab);
  show(f, card, 300.0f);
  // The checks use the second frame after the tab key, which leaves one whole frame for the focus
  // to reach the card.
  const ui::Response r = show(f, card, 300.0f);
  ASSERT_TRUE(r.has_focus);
  const auto lines = underlines(f);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].stroke.color, kTeal);  // full strength at once, not the hover fade
  EXPECT_FLOAT_EQ(lines[0].a.y, 69.0f);
  // A keyboard activation clicks the card.
  f.h.key_press(ui::Key::enter);
  EXPECT_TRUE(show(f, card, 300.0f).clicked());
}

// Hiding a card must not shift its neighbours: it keeps its 300 by 60 space and its response but
// adds no shapes to the frame.
TEST(ActionCard, InvisibleCardStillAllocates) {
  StudioFrame f({400.0f, 200.0f});
  ui::Response r;
  f.step([&](ui::Ui& ui) {
    ui::Ui region = ui.child({{10, 10}, {310, 200}}, ui::Layout::top_down());
    // Set on the region before the card is shown, because the card takes its visibility from the
    // ui that it is given.
    region.set_invisible();
    r = ActionCard("Bus").show(region, kFont, 60.0f);
  });
  EXPECT_FLOAT_EQ(r.rect.width(), 300.0f);
  EXPECT_FLOAT_EQ(r.rect.height(), 60.0f);
  EXPECT_TRUE(f.shapes().empty());
}

}  // namespace
}  // namespace ostrel::studio
