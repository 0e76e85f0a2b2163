// A score frame of two bars rendered by the software rasterizer and read back as
// pixels: staff lines, noteheads drawn as music-font glyphs, and the title.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "ostrel/notation/staff/music_glyph.h"
#include "support/frame_pixels.h"
#include "testing/pictures.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/score/paint/score_paint.h"

namespace zephyne::score {
namespace {

using onset::DrumPiece;

constexpr ui::Vec2 kSize{1000, 300};
const ui::Color32 kPaper = ui::Color32::from_rgb(255, 255, 255);

bool inked(const ostrel::testing::FramePixels& px, float x, float y) {
  const auto at = px.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
  return std::abs(int{at[0]} - int{kPaper.r}) > 80;
}

TEST(ScorePixels, TwoBarsShowStaffNoteheadsAndTitle) {
  DrumSession session;
  onset::DrumScore score;
  score.title = "Backbeat";
  score.durationMs = 4000;
  score.events = {{.id = "s", .timestampMs = 1000, .piece = DrumPiece::snare},
                  {.id = "k", .timestampMs = 3000, .piece = DrumPiece::kick}};
  score.normalize();
  session.score = score;
  const DrumLayout layout = DrumLayout::build(score, LayoutMetrics::make(kSize.x, 1.0f, 3));
  ASSERT_EQ(layout.measures.size(), 2u);

  ScoreFrame frame;
  frame.height = kSize.y;
  frame.clip = ui::Rect{{0, 0}, kSize};
  frame.layout = &layout;
  frame.session = &session;
  frame.palette.paper = kPaper;
  frame.palette.ink = frame.palette.heading_rule = ui::Color32::from_rgb(0, 0, 0);
  frame.palette.secondary_ink = frame.palette.staff = frame.palette.barline =
      ui::Color32::from_rgb(40, 40, 40);
  frame.palette.beat_line = ui::Color32::from_rgb(235, 235, 235);
  frame.palette.accent = ui::Color32::from_rgb(230, 100, 0);

  ui::Harness harness(kSize);
  harness.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions::builtin()));
  ostrel::notation::score_music_font(harness.ctx());
  const ui::FrameOutput out = harness.step([&](ui::Ui& ui) { paint_score(ui.painter(), frame); });
  const auto px = ostrel::testing::render_frame_pixels(out, static_cast<std::uint32_t>(kSize.x),
                                                       static_cast<std::uint32_t>(kSize.y), kPaper);
  EXPECT_TRUE(
      ostrel::testing::write_frame_png(px, testing_support::picture_path("zephyne_score.png")));

  const LayoutMeasure& m = layout.measures[1];
  const float v = layout.metrics.line_spacing;
  // Staff lines between the notes of bar 2, and the gaps between them stay paper.
  const float between = m.left_x + 0.7f * (m.right_x - m.left_x);
  for (int j = 0; j < 5; ++j) {
    EXPECT_TRUE(inked(px, between, m.staff_top + static_cast<float>(j) * v)) << j;
    if (j < 4) {
      EXPECT_FALSE(inked(px, between, m.staff_top + (static_cast<float>(j) + 0.5f) * v)) << j;
    }
  }
  // Each notehead (in a space) is a slanted filled oval, not a box: inked at its
  // centre, paper at the top-left and bottom-right corners of its box, which neither
  // the staff lines nor the stems reach.
  for (const LayoutMeasure& bar : layout.measures) {
    ASSERT_EQ(bar.noteheads.size(), 1u);
    const LayoutNotehead& head = bar.noteheads[0];
    EXPECT_TRUE(inked(px, head.x, head.y)) << head.hit_id;
    EXPECT_TRUE(inked(px, head.x - 0.3f * v, head.y + 0.1f * v)) << head.hit_id;
    EXPECT_FALSE(inked(px, head.x - 0.55f * v, head.y - 0.35f * v)) << head.hit_id;
    EXPECT_FALSE(inked(px, head.x + 0.55f * v, head.y + 0.35f * v)) << head.hit_id;
  }
  // The title: ink in the heading band left of the middle.
  int title_ink = 0;
  for (float x = 28; x < 120; x += 1)
    for (float y = 10; y < 28; y += 1) title_ink += inked(px, x, y);
  EXPECT_GT(title_ink, 40);
}

}  // namespace
}  // namespace zephyne::score
