// The waveform lane and its column mesh: layouts by height, played and unplayed sets,
// gaps and transients, regions and seeking.

#include "ostrel/studio/waveform_preview/lane.h"

#include <gtest/gtest.h>

#include <vector>

#include "ostrel/primitives/color.h"
#include "support/studio_frame.h"
#include "ui/shapes.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

const LaneColourSet kPlayed{Color32::from_rgb(10, 0, 0), Color32::from_rgb(20, 0, 0),
                            Color32::from_rgb(30, 0, 0), Color32::from_rgb(40, 0, 0)};
const LaneColourSet kUnplayed{Color32::from_rgb(0, 10, 0), Color32::from_rgb(0, 20, 0),
                              Color32::from_rgb(0, 30, 0), Color32::from_rgb(0, 40, 0)};

// The lane's column mesh (the only mesh a lane adds).
const ui::Mesh* lane_mesh(const StudioFrame& f) {
  const auto meshes = f.shape_meshes();
  return meshes.empty() ? nullptr : meshes.back();
}

TEST(WaveformLane, ColumnLayoutFollowsTheInnerHeight) {
  const std::vector<float> peaks(200, 0.5f);
  for (auto [height, per_column] : {std::pair{34.0f, 10u}, std::pair{60.0f, 14u}}) {
    StudioFrame f({400.0f, 100.0f});
    f.step([&](ui::Ui& ui) { WaveformLane(ui.make_id("lane"), peaks).show(ui, 204.0f, height); });
    const ui::Mesh* mesh = lane_mesh(f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->vertices.size(), 200u * per_column) << height;
    EXPECT_EQ(mesh->indices.size(), 200u * (per_column / 2 - 1) * 6) << height;
  }
}

TEST(WaveformLane, ColumnsBeforeThePlayheadTakeThePlayedSet) {
  const std::vector<float> peaks(200, 0.5f);
  StudioFrame f({400.0f, 100.0f});
  f.step([&](ui::Ui& ui) {
    WaveformLane(ui.make_id("lane"), peaks)
        .playhead(0.5f)
        .colours(kPlayed, kUnplayed)
        .show(ui, 204.0f, 34.0f);
  });
  const ui::Mesh* mesh = lane_mesh(f);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->vertices.size(), 2000u);
  for (std::size_t k = 0; k < 200; ++k) {
    const Color32 centre = mesh->vertices[k * 10 + 4].color;  // the third row: on the axis
    EXPECT_EQ(centre, k < 100 ? kPlayed.centre : kUnplayed.centre) << k;
  }
}

TEST(LaneColumns, SilenceLeavesAGapAndTheNextColumnIsATransient) {
  // Steady columns (peak = rms) take the quiet colour; after silence the first column
  // rises from 0 and takes the loud one.
  const std::vector<float> peaks = {1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f};
  StudioFrame f({100.0f, 100.0f});
  f.step([&](ui::Ui& ui) {
    paint_lane_columns(kPlayed, kUnplayed, 0.0, 1.0, 0.0f, ui.painter(), {{0, 0}, {6, 20}},
                       peaks.size(), peaks, peaks);
  });
  const ui::Mesh* mesh = lane_mesh(f);
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->vertices.size(), 4u * 10u);  // two silent columns skipped
  std::vector<Color32> tops;
  for (std::size_t c = 0; c < 4; ++c) tops.push_back(mesh->vertices[c * 10].color);
  const Color32 loud = mix_colors(kUnplayed.quiet, kUnplayed.loud, (0.0f - 0.6f) * 1.9f + 2.0f);
  const Color32 quiet = mix_colors(kUnplayed.quiet, kUnplayed.loud, 0.0f);
  EXPECT_EQ(tops[0], loud);   // rises from nothing
  EXPECT_EQ(tops[1], quiet);  // steady
  EXPECT_EQ(tops[2], loud);   // after the gap
  EXPECT_EQ(tops[3], quiet);
}

TEST(LaneColumns, ShortRmsFallsBackToThePeakAndExtentsSplitTheHalves) {
  StudioFrame f({100.0f, 100.0f});
  const std::vector<float> peaks = {1.0f, 1.0f};
  const std::vector<float> rms = {0.0f};  // second block: its peak
  f.step([&](ui::Ui& ui) {
    paint_lane_columns(kPlayed, kUnplayed, 0.0, 1.0, 0.0f, ui.painter(), {{0, 0}, {2, 40}}, 2,
                       peaks, rms);
  });
  const ui::Mesh* mesh = lane_mesh(f);
  ASSERT_NE(mesh, nullptr);
  // Column 0 has no body (rms 0): its body rows sit on the axis; column 1 fills.
  EXPECT_FLOAT_EQ(mesh->vertices[2].pos.y, 20.0f);
  EXPECT_FLOAT_EQ(mesh->vertices[10 + 2].pos.y, 20.0f - 20.0f * 0.88f);

  const std::vector<float> minima = {-0.25f};
  const std::vector<float> maxima = {1.0f};
  f.step([&](ui::Ui& ui) {
    paint_lane_columns(kPlayed, kUnplayed, 0.0, 1.0, 0.0f, ui.painter(), {{0, 0}, {1, 40}},
                       LaneExtents{minima, maxima, {}});
  });
  const ui::Mesh* split = lane_mesh(f);
  ASSERT_NE(split, nullptr);
  EXPECT_FLOAT_EQ(split->vertices.front().pos.y, 0.0f);          // sqrt(1) of the half
  EXPECT_FLOAT_EQ(split->vertices.back().pos.y, 20.0f + 10.0f);  // sqrt(0.25) of the half
}

TEST(LaneColumns, DegenerateInputDrawsNothing) {
  const std::vector<float> peaks(10, 0.5f);
  const std::vector<float> nan_peaks(10, std::numeric_limits<float>::quiet_NaN());
  struct Case {
    double start, end;
    ui::Rect rect;
    std::size_t n;
    std::span<const float> data;
  } cases[] = {
      {0.0, 1.0, {{0, 0}, {10, 10}}, 0, peaks},
      {-0.1, 1.0, {{0, 0}, {10, 10}}, 10, peaks},
      {0.5, 0.5, {{0, 0}, {10, 10}}, 10, peaks},
      {0.0, std::numeric_limits<double>::infinity(), {{0, 0}, {10, 10}}, 10, peaks},
      {0.0, 1.0, {{0, 0}, {0, 10}}, 10, peaks},
      {0.0, 1.0, {{0, 0}, {std::numeric_limits<float>::infinity(), 10}}, 10, peaks},
      {0.0, 1.0, {{1000, 1000}, {1010, 1010}}, 10, peaks},  // outside the clip
      {0.0, 1.0, {{0, 0}, {10, 10}}, 10, nan_peaks},
      {2.0, 3.0, {{0, 0}, {10, 10}}, 10, peaks},  // past the end of the blocks
  };
  StudioFrame f({100.0f, 100.0f});
  for (const Case& c : cases) {
    f.step([&](ui::Ui& ui) {
      paint_lane_columns(kPlayed, kUnplayed, c.start, c.end, 0.0f, ui.painter(), c.rect, c.n,
                         c.data, {});
    });
    EXPECT_TRUE(f.shape_meshes().empty()) << c.start << " " << c.end << " " << c.n;
  }
  // n beyond the peaks reads only the peaks.
  f.step([&](ui::Ui& ui) {
    paint_lane_columns(kPlayed, kUnplayed, 0.0, 1.0, 0.0f, ui.painter(), {{0, 0}, {10, 10}}, 1000,
                       peaks, {});
  });
  EXPECT_FALSE(f.shape_meshes().empty());
}

TEST(WaveformLane, SeeksFromTheInnerEdgesAndOnlyWhenInteractive) {
  const std::vector<float> peaks(100, 0.5f);
  struct Case {
    float x;
    bool interactive;
    bool seek;
    float fraction;
  } cases[] = {
      {2.0f, true, true, 0.0f},                                 // the inner left edge
      {1.0f, true, true, 0.0f},                                 // in the margin
      {150.0f, true, true, 1.0f},                               // past the inner right edge (102)
      {52.0f, true, true, 0.5f},  {52.0f, false, false, 1.0f},  // a passive lane never seeks
  };
  for (const Case& c : cases) {
    StudioFrame f({200.0f, 100.0f});
    LaneOutcome out;
    auto frame = [&] {
      f.step([&](ui::Ui& ui) {
        out = WaveformLane(ui.make_id("lane"), peaks)
                  .interactive(c.interactive)
                  .show(ui, 104.0f, 34.0f);
      });
    };
    frame();
    f.h.move_to({c.x < 104.0f ? c.x : 103.0f, 17.0f});
    f.h.press();
    frame();
    if (c.x >= 104.0f)
      f.h.move_to({c.x, 17.0f});  // dragged beyond the right edge
    else
      f.h.release();  // a click
    frame();
    EXPECT_EQ(out.seek_requested, c.seek) << c.x;
    EXPECT_FLOAT_EQ(out.seek_fraction, c.fraction) << c.x;
  }
}

TEST(WaveformLane, RegionsAreSkippedWhenEmptyAndClampedToTheInnerWidth) {
  const std::vector<float> peaks;
  const std::vector<LaneRegion> regions = {
      {0.5f, 0.5f, Color32::from_rgb(200, 0, 0), false},
      {0.6f, std::numeric_limits<float>::quiet_NaN(), Color32::from_rgb(200, 0, 0), false},
      {-0.5f, 0.3f, Color32::from_rgb(0, 0, 200), true},
  };
  StudioFrame f({200.0f, 100.0f});
  f.step([&](ui::Ui& ui) {
    WaveformLane(ui.make_id("lane"), peaks).regions(regions).show(ui, 104.0f, 34.0f);
  });
  const auto fills = f.shapes_of<ui::RectShape>();
  // The highlighted region's tint (the playhead cap is the other filled rectangle).
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_FLOAT_EQ(fills[0].rect.min.x, 2.0f);
  EXPECT_FLOAT_EQ(fills[0].rect.max.x, 2.0f + 0.3f * 100.0f);
  // Centre line, the one drawn region's three strokes, three playhead strokes.
  EXPECT_EQ(f.shapes_of<ui::LineSegmentShape>().size(), 1u + 3u + 2u);
}

}  // namespace
}  // namespace ostrel::studio

namespace ostrel::studio {
namespace {

// Lane meshes are handed out again in later frames: a mesh is refilled from scratch, and
// one that anybody still holds is never touched.
TEST(LaneColumns, ReusedMeshesStartEmptyAndHeldOnesStayAsTheyWere) {
  const std::vector<float> loud(6, 1.0f);
  const std::vector<float> gappy = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  const auto paint = [&](const std::vector<float>& peaks) {
    return [&](ui::Ui& ui) {
      for (float y : {0.0f, 30.0f})  // two lanes a frame
        paint_lane_columns(kPlayed, kUnplayed, 0.0, 1.0, 0.0f, ui.painter(), {{0, y}, {6, y + 20}},
                           peaks.size(), peaks, peaks);
    };
  };
  const auto vertices = [](const ui::FrameOutput& out) {
    std::size_t n = 0;
    for (const auto& p : out.primitives)
      if (const auto* m = std::get_if<ui::Mesh>(&p.primitive)) n += m->vertices.size();
    return n;
  };
  ui::Harness plain({100.0f, 100.0f});  // keeps no shapes: the pool's meshes come back
  const std::size_t six = vertices(plain.step(paint(loud)));
  EXPECT_EQ(six, 2u * 6u * 10u);
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(vertices(plain.step(paint(gappy))), 2u * 2u * 10u) << frame;
    EXPECT_EQ(vertices(plain.step(paint(loud))), six) << frame;
  }

  StudioFrame f({100.0f, 100.0f});
  f.step(paint(loud));
  const auto meshes = f.shapes_of<ui::MeshShape>();
  ASSERT_EQ(meshes.size(), 2u);
  const std::shared_ptr<const ui::Mesh> held = meshes[0].mesh;  // a caller keeps it
  const std::vector<ui::Vertex> before = held->vertices;
  for (int frame = 0; frame < 3; ++frame) f.step(paint(gappy));
  ASSERT_EQ(held->vertices.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(held->vertices[i].pos, before[i].pos) << i;
}

}  // namespace
}  // namespace ostrel::studio
