// The ring button: lamps by level, colours by state, the pressed face and the label font.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/analysis/ring_button.h"
#include "ostrel/studio/colour.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

// Every check goes through one helper that paints the button for a single frame and sorts the
// resulting shapes into lamps, circles and texts. The tests then pick shapes by index, so they
// depend on the order in which the button paints its layers as well as on their colours. Level
// drives only the lamps here, while the lit flag and the response drive the face, rim and label.
const Color32 kAccent = Color32::from_rgb(90, 220, 200);
const ui::Rect kRect{{20.0f, 20.0f}, {60.0f, 60.0f}};  // centre (40, 40)

struct Ring {
  std::vector<ui::LineSegmentShape> lamps;
  std::vector<ui::CircleShape> circles;
  std::vector<testing::PaintedText> texts;
};
// The shapes are gathered into the result's own vectors, so an earlier Ring can still be compared
// after the same frame has painted another button.
Ring ring(StudioFrame& f, float level, bool lit = false, ui::Response response = {},
          std::string_view label = "ON", ui::Rect rect = kRect) {
  f.step([&](ui::Ui& ui) { paint_ring_button(ui, rect, label, kAccent, lit, level, response); });
  return {f.shapes_of<ui::LineSegmentShape>(), f.shapes_of<ui::CircleShape>(), f.texts()};
}

TEST(RingButton, LampsFollowTheLevel) {
  StudioFrame f({100.0f, 100.0f}, true, base::Language::English, {"digital", "block"});
  const Color32 off = rgb_hex(0x414650);
  Ring r = ring(f, 0.5f);
  ASSERT_EQ(r.lamps.size(), 18u);
  // A level of 0.5 over 18 lamps is 9 lamps' worth, so lamps 0 to 8 are full and lamp 9 is still
  // off.
  for (int i = 0; i < 18; ++i) EXPECT_EQ(r.lamps[i].stroke.color, i <= 8 ? kAccent : off) << i;
  r = ring(f, 0.52f);
  EXPECT_EQ(r.lamps[8].stroke.color, kAccent);
  // 0.52 x 18 = 9.36: nine full lamps, and the tenth blended 36 % of the way from off to the
  // accent.
  EXPECT_EQ(r.lamps[9].stroke.color, mix(off, kAccent, 0.36f));
  EXPECT_EQ(r.lamps[10].stroke.color, off);
  for (float level : {std::numeric_limits<float>::quiet_NaN(), -1.0f}) {
    r = ring(f, level);
    for (const auto& l : r.lamps) EXPECT_EQ(l.stroke.color, off);
  }
  r = ring(f, 3.0f);
  EXPECT_EQ(r.lamps[17].stroke.color, kAccent);
  // The first lamp at the lower left, the last at the lower right, 1.55 wide from 10.95.
  EXPECT_NEAR(r.lamps[0].a.x, 40.0f - 10.95f * std::sqrt(0.5f), 1e-3f);
  // y grows downwards, so adding puts the lamp below the centre: 40 + 10.95 x 0.7071 = 47.74.
  EXPECT_NEAR(r.lamps[0].a.y, 40.0f + 10.95f * std::sqrt(0.5f), 1e-3f);
  // Point a is a lamp's inner end and b its outer end, 12.8 from the centre.
  EXPECT_NEAR(r.lamps[17].b.x, 40.0f + 12.8f * std::sqrt(0.5f), 1e-3f);
  EXPECT_FLOAT_EQ(r.lamps[0].stroke.width, 1.55f);

  // A rectangle 25 wide is too small and paints nothing, although it is 60 high.
  r = ring(f, 0.5f, false, {}, "ON", {{0, 0}, {25, 60}});
  EXPECT_TRUE(f.shapes().empty());
}

TEST(RingButton, StatesColoursAndPress) {
  StudioFrame f({100.0f, 100.0f}, true, base::Language::English, {"digital", "block"});
  const Color32 warm = rgb_hex(0xFFFCDD);
  // Hover changes the rim and label but leaves an unlit face dark, while lit fills the face with
  // the accent and turns the label dark.
  struct Case {
    bool lit, hovered, pressed;
    Color32 face, rim, label;
    float face_y;
  };
  const Case cases[] = {
      {false, false, false, rgb_hex(0x282933), rgb_hex(0x81848A), kAccent, 39.75f},
      {true, false, false, kAccent, mix(kAccent, warm, 0.43f), rgb_hex(0x070A0F), 39.75f},
      {false, true, false, rgb_hex(0x282933), mix(kAccent, warm, 0.43f), warm, 39.75f},
      {false, true, true, rgb_hex(0x282933), mix(kAccent, warm, 0.43f), warm, 40.7f},
  };
  // Holds the label's height from the latest unpressed row, so the pressed row has to come after
  // at least one of those.
  float label_y_up = 0.0f;
  for (const Case& c : cases) {
    ui::Response response;
    response.hovered = c.hovered;
    response.pressed = c.pressed;
    const Ring r = ring(f, 0.3f, c.lit, response);
    ASSERT_EQ(r.circles.size(), 6u);  // lip, body, bezel, face, rim, highlight
    EXPECT_EQ(r.circles[3].fill, c.face);
    EXPECT_FLOAT_EQ(r.circles[3].center.y, c.face_y);
    EXPECT_EQ(r.circles[4].stroke, (ui::Stroke{0.8f, c.rim}));
    EXPECT_FLOAT_EQ(r.circles[5].center.y, c.face_y - 1.3f);
    // The bezel is mixed from the current face colour, so it changes with the lit state too.
    EXPECT_EQ(r.circles[2].fill, mix(c.face, rgb_hex(0x070A0F), 0.72f));
    ASSERT_EQ(r.texts.size(), 1u);
    EXPECT_EQ(r.texts[0].colour, c.label);
    if (!c.pressed) label_y_up = r.texts[0].pos.y;
    else EXPECT_NEAR(r.texts[0].pos.y - label_y_up, 0.95f, 1e-4f);  // the label moves with the face
  }
  // Highlight strength: hot 0.33, lit 0.19, idle 0.065 of warm white.
  EXPECT_EQ(ring(f, 0.0f).circles[5].fill, Color32::from_rgba_premultiplied(17, 16, 14, 17));
}

TEST(RingButton, ChineseLabelsUseTheBlockFace) {
  StudioFrame f({100.0f, 100.0f}, true, base::Language::English, {"digital", "block"});
  const Ring latin = ring(f, 0.0f, false, {}, "ON");
  const Ring chinese = ring(f, 0.0f, false, {}, "节奏");
  ASSERT_EQ(latin.texts.size(), 1u);
  ASSERT_EQ(chinese.texts.size(), 1u);
  // The block face's 14 points against digital's 12.5, each shrunk to the 16 x 18 box.
  const float row125 = f.h.ctx().row_height({12.5f, "digital"});
  const float row14 = f.h.ctx().row_height({14.0f, "block"});
  // The painted size is compared with the font's row height, not with its nominal 12.5 points.
  EXPECT_NEAR(latin.texts[0].font_size, row125, 1e-3f);
  // Only an upper bound, since the Chinese label may have been shrunk further to fit its box. The
  // inequality below is what shows that the two labels were set differently.
  EXPECT_LE(chinese.texts[0].font_size, row14 + 1e-3f);
  EXPECT_NE(chinese.texts[0].font_size, latin.texts[0].font_size);
}

}  // namespace
}  // namespace ostrel::studio
