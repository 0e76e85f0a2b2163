// The band lanes' column thinning, normalisation, lane geometry and cursor.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/band_lanes.h"
#include "ostrel/studio/analysis/panel.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const BandLanes kLanes{{rgb_hex(0xE86A4A), rgb_hex(0x4AE8A0), rgb_hex(0x4A9CE8)}, rgb_hex(0x505860)};
const ui::Rect kRect{{10.0f, 20.0f}, {410.0f, 220.0f}};

TEST(BandLanes, ColumnMax) {
  const std::vector<BandFrame> frames{{0.2f, kNaN, -1.0f}, {0.5f, 0.1f, -2.0f}, {kNaN, 0.3f, -0.5f}};
  struct Case {
    unsigned lane;
    float want;
  };
  for (const Case& c : {Case{0, 0.5f}, Case{1, 0.3f}, Case{2, 0.0f}, Case{3, 0.0f}})
    EXPECT_FLOAT_EQ(column_max(frames, c.lane), c.want) << c.lane;
  EXPECT_EQ(column_max({}, 0), 0.0f);
}

TEST(BandLanes, ColumnsNormAndCursor) {
  StudioFrame f({500.0f, 300.0f});
  const auto paint = [&](const std::vector<BandFrame>& frames, bool cursor, std::size_t at) {
    f.step([&](ui::Ui& ui) { BandLanes::paint(kLanes, ui.painter(), kRect, frames, cursor, at); });
  };
  // 1,000 frames in 400 points: k = 3, 334 columns, the last holding frame 999 alone.
  std::vector<BandFrame> frames(1000, BandFrame{0.1f, 0.2f, 0.4f});
  frames[999] = {0.05f, 0.05f, 0.8f};
  paint(frames, false, 0);
  auto meshes = f.shape_meshes();
  ASSERT_EQ(meshes.size(), 3u);
  for (const ui::Mesh* m : meshes) {
    EXPECT_EQ(m->vertices.size(), 3u * 334);
    EXPECT_EQ(m->indices.size(), 12u * 333);
  }
  const ui::Mesh& lane2 = *meshes[2];
  EXPECT_NEAR(lane2.vertices[0].pos.x, 10.0f + 0.5f * 0.4f, 1e-3f);
  EXPECT_NEAR(lane2.vertices[3].pos.x, 10.0f + 3.5f * 0.4f, 1e-3f);
  EXPECT_NEAR(lane2.vertices.back().pos.x, 10.0f + 999.5f * 0.4f, 1e-3f);
  // The largest value reaches 15.1 % of the height either side of its centre line.
  const float y2 = lane_y(kRect, 2);
  EXPECT_NEAR(lane2.vertices[3 * 333].pos.y, y2 - 0.151f * 200.0f, 1e-3f);
  EXPECT_NEAR(lane2.vertices.back().pos.y, y2 + 0.151f * 200.0f, 1e-3f);
  EXPECT_NEAR(meshes[0]->vertices[0].pos.y, lane_y(kRect, 0) - 0.1f / 0.8f * 0.151f * 200.0f, 1e-3f);
  // Brightness runs from 0.5 at the left edge towards 0.85 at the right.
  EXPECT_EQ(lane2.vertices[1].color,
            scale_color(mix_colors(kLanes.lanes[2], Color32::white(), 0.19f), 0.5f + 0.35f * 0.0005f));
  const auto paths = f.shapes_of<ui::PathShape>();
  ASSERT_EQ(paths.size(), 6u);  // upper and lower outline per lane
  EXPECT_EQ(paths[4].points.size(), 334u);
  EXPECT_EQ(paths[4].stroke, (ui::Stroke{1.0f, scale_color(kLanes.lanes[2], 0.85f)}));

  // 100 frames: one column per frame, 4 points apart, centred in their slots; a quiet
  // take is not blown up beyond the 0.1 normaliser.
  frames.assign(100, BandFrame{0.05f, kNaN, 0.0f});
  paint(frames, true, 99);
  meshes = f.shape_meshes();
  ASSERT_EQ(meshes[0]->vertices.size(), 300u);
  EXPECT_NEAR(meshes[0]->vertices[3].pos.x - meshes[0]->vertices[0].pos.x, 4.0f, 1e-4f);
  EXPECT_NEAR(meshes[0]->vertices[0].pos.y, lane_y(kRect, 0) - 0.5f * 0.151f * 200.0f, 1e-3f);
  EXPECT_FLOAT_EQ(meshes[1]->vertices[0].pos.y, lane_y(kRect, 1));  // all NaN: flat
  auto lines = f.shapes_of<ui::LineSegmentShape>();
  ASSERT_EQ(lines.size(), 9u + 3u + 1u);
  EXPECT_EQ(lines.back().stroke, (ui::Stroke{1.2f, kLanes.lanes[2]}));
  EXPECT_FLOAT_EQ(lines.back().a.x, 10.0f + 99.5f * 4.0f);
  EXPECT_EQ(lines[0].stroke.color, scale_color(kLanes.grid, 0.5f));
  EXPECT_EQ(lines[1].stroke.color, scale_color(kLanes.grid, 0.23f));
  EXPECT_EQ(lines[9].stroke.color, scale_color(kLanes.lanes[0], 0.41f));

  paint(frames, true, 100);  // the cursor index equal to the count: no cursor
  EXPECT_EQ(f.shapes_of<ui::LineSegmentShape>().size(), 12u);
  paint({}, true, 0);  // nothing to show: grid and centre lines only
  EXPECT_EQ(f.shapes_of<ui::LineSegmentShape>().size(), 12u);
  EXPECT_TRUE(f.shape_meshes().empty());
  EXPECT_TRUE(f.shapes_of<ui::PathShape>().empty());
  for (ui::Rect r : {ui::Rect{{0, 0}, {7.9f, 100}}, ui::Rect{{0, 0}, {100, 11.9f}}}) {
    f.step([&](ui::Ui& ui) { BandLanes::paint(kLanes, ui.painter(), r, frames, true, 0); });
    EXPECT_TRUE(f.shapes().empty());
  }
}

}  // namespace
}  // namespace ostrel::studio
