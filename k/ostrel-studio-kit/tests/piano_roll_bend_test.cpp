// The bend curve over a note: flat curves, clipping at the view edge, the vertical mapping
// and its clamp, the per-column reduction of dense bend data, and steps.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ostrel/studio/piano_roll/bend.h"
#include "support/studio_frame.h"
#include "ui/shapes.h"
#include "ui/ui.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;

// A 500-point grid over 10 s (50 points a second), rows 16 points; the note at pitch 60
// from 2 s to 6 s (x 140..340).
struct BendRig {
  BendRig() {
    g.grid_rect = {{40, 0}, {540, 2048}};
    g.view_span = 10.0;
    g.duration = 10.0;
    g.row_height = 16.0f;
  }
  // Paints once with the painter clipped to `clip`; the curve's points, if painted.
  std::optional<std::vector<ui::Vec2>> paint(const std::vector<BendPoint>& points, bool steps,
                                             ui::Rect clip = ui::Rect::everything()) {
    bool painted = false;
    f.step([&](ui::Ui& ui) {
      painted = paint_bend_curve(ui.painter().with_clip_rect(clip), g, note(), points, 2.0, steps,
                                 ui::Color32::white());
    });
    const auto paths = f.shapes_of<ui::PathShape>();
    EXPECT_EQ(paths.size(), painted ? 1u : 0u);
    if (!painted || paths.empty()) return std::nullopt;
    EXPECT_FALSE(paths[0].closed);
    EXPECT_EQ(paths[0].stroke.width, 1.25f);
    return paths[0].points;
  }
  ui::Rect note() const { return note_rect(g, 60, 2.0, 6.0); }
  float centre() const { return note().center().y; }
  StudioFrame f{{600, 400}};
  RollGeometry g;
};

TEST(BendCurve, FlatCurvesPaintNothing) {
  BendRig r;
  EXPECT_FALSE(r.paint({}, false));
  EXPECT_FALSE(r.paint({{0.0, 0.0f}, {1.0, 0.005f}, {3.0, -0.01f}}, false));
  EXPECT_FALSE(r.paint({{0.0, 0.0f}, {1.0, 0.005f}}, true));
  EXPECT_TRUE(r.paint({{0.0, 0.0f}, {1.0, 0.02f}}, false));
  r.g.grid_rect.max.y = r.g.grid_rect.min.y + 3.0f;  // too short for the clamp
  EXPECT_FALSE(r.paint({{0.0, 1.0f}}, false));
}

TEST(BendCurve, MapsSemitonesToRowsAndClampsInsideTheGrid) {
  BendRig r;
  const auto line = r.paint({{0.0, 0.0f}, {1.0, 2.0f}, {2.0, 300.0f}}, false);
  ASSERT_TRUE(line);
  // The first point lies on the note's start: it is the curve's start, not drawn again.
  ASSERT_EQ(line->size(), 4u);
  EXPECT_EQ((*line)[0], (ui::Vec2{140.0f, r.centre()}));
  EXPECT_EQ((*line)[1], (ui::Vec2{190.0f, r.centre() - 32.0f}));  // +2 semitones, 16-point rows
  EXPECT_EQ((*line)[2].y, 2.0f);                                  // clamped inside the grid
  EXPECT_EQ((*line)[3], (ui::Vec2{340.0f, 2.0f}));                // after the last point
}

TEST(BendCurve, StartsAtTheClipEdgeWithTheInterpolatedBend) {
  BendRig r;
  // A ramp from 0 to 4 semitones over the note; the view's left edge cuts it at 3 s.
  const auto line =
      r.paint({{0.0, 0.0f}, {4.0, 4.0f}}, false, ui::Rect{{190, 0}, {600, 2048}});
  ASSERT_TRUE(line);
  ASSERT_EQ(line->size(), 2u);  // both points lie outside the visible part's inside
  EXPECT_EQ((*line)[0].x, 190.0f);
  EXPECT_NEAR((*line)[0].y, r.centre() - 16.0f, 1e-4);  // 1 semitone at 3 s
  EXPECT_EQ((*line)[1], (ui::Vec2{340.0f, r.centre() - 64.0f}));
}

TEST(BendCurve, ThousandsOfPointsInOneColumnKeepItsExtremes) {
  BendRig r;
  std::vector<BendPoint> dense;
  for (int i = 0; i < 3000; ++i)
    dense.push_back({0.5 + i * 0.0000055, static_cast<float>((i * 37) % 101) / 50.0f - 1.0f});
  dense[1234].value = 1.5f;
  dense[2345].value = -1.25f;
  const auto line = r.paint(dense, false);
  ASSERT_TRUE(line);
  // One column: first, lowest, highest, last, between the two ends.
  ASSERT_LE(line->size(), 6u);
  float top = 1e9f, bottom = -1e9f;
  for (std::size_t i = 1; i + 1 < line->size(); ++i) {
    top = std::min(top, (*line)[i].y);
    bottom = std::max(bottom, (*line)[i].y);
  }
  EXPECT_EQ(top, r.centre() - 1.5f * 16.0f);
  EXPECT_EQ(bottom, r.centre() + 1.25f * 16.0f);
}

TEST(BendCurve, StepsJumpAtEachPoint) {
  BendRig r;
  const auto line = r.paint({{1.0, 1.0f}, {2.0, -1.0f}}, true);
  ASSERT_TRUE(line);
  const float c = r.centre();
  const std::vector<ui::Vec2> expected = {
      {140, c},      {190, c},      {190, c - 16}, {240, c - 16},
      {240, c + 16}, {340, c + 16},  // the end takes the last point at or before it
  };
  EXPECT_EQ(*line, expected);
}

}  // namespace
}  // namespace ostrel::studio
