// The stereo-angle measurement against plain references (bins, weights, slice limit,
// ballistics) and the fan and arc displays' structure.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ostrel/studio/analysis/stereo_angle.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const AngleRamp kRamp{Color32::from_rgb(80, 220, 160), Color32::from_rgb(240, 200, 80),
                      Color32::from_rgb(230, 60, 60)};
const float kKernel[9] = {0.05f, 0.16f, 0.45f, 0.81f, 1.0f, 0.81f, 0.45f, 0.16f, 0.05f};

std::vector<StereoFrame> slice(std::size_t n, float l, float r) {
  return std::vector<StereoFrame>(n, StereoFrame{l, r});
}

// The bin holding the most weight.
int top_bin(const AngleHistogram& h) {
  int best = 0;
  for (int k = 1; k < kAngleBins; ++k)
    if (h[k] > h[best]) best = k;
  return best;
}

TEST(StereoAngle, AngleOfTypicalFrames) {
  struct Case {
    StereoFrame f;
    std::optional<float> angle;
  };
  const Case cases[] = {
      {{0.5f, 0.5f}, 0.0f},    {{1.0f, 0.0f}, -0.5f},  {{0.0f, 1.0f}, 0.5f},
      {{1.0f, -1.0f}, -1.0f},  {{-1.0f, 1.0f}, 1.0f},  {{-0.5f, -0.5f}, 0.0f},
      {{-1.0f, 0.0f}, -0.5f},  {{kNaN, 0.5f}, std::nullopt},
      {{std::numeric_limits<float>::infinity(), 0.0f}, std::nullopt},
      {{0.0f, 0.0f}, std::nullopt}, {{1e-7f, 1e-7f}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto a = stereo_angle(c.f);
    ASSERT_EQ(a.has_value(), c.angle.has_value()) << c.f.left << ", " << c.f.right;
    if (a) {
      EXPECT_NEAR(*a, *c.angle, 1e-6f) << c.f.left << ", " << c.f.right;
    }
  }
}

TEST(StereoAngle, MonoSpreadsExactlyTheKernel) {
  const AngleHistogram h = angle_histogram(slice(256, 0.3f, 0.3f));
  for (int k = 0; k < kAngleBins; ++k) {
    const float want = k >= 44 && k <= 52 ? kKernel[k - 44] : 0.0f;
    EXPECT_NEAR(h[k], want, 1e-6f) << k;
  }
}

TEST(StereoAngle, HistogramBinsWeightsAndLimits) {
  EXPECT_EQ(top_bin(angle_histogram(slice(10, 0.7f, 0.0f))), 24);
  EXPECT_EQ(top_bin(angle_histogram(slice(10, 0.0f, 0.7f))), 72);
  // Both polarities of anti-phase meet in bin 0 (bin 96 folds into it).
  for (float s : {1.0f, -1.0f}) {
    const AngleHistogram h = angle_histogram(slice(10, 0.5f * s, -0.5f * s));
    EXPECT_EQ(top_bin(h), 0) << s;
    EXPECT_NEAR(h[0], 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(h[96], h[0]);
    EXPECT_NEAR(h[4], 0.05f, 1e-6f);
    EXPECT_NEAR(h[92], 0.05f, 1e-6f);  // circular smoothing wraps round
  }
  // (100, 100) weighs 64, a left-only frame of 1 weighs 0.5.
  const std::vector<StereoFrame> loud{{100.0f, 100.0f}, {1.0f, 0.0f}};
  AngleHistogram h = angle_histogram(loud);
  EXPECT_NEAR(h[48], 64.0f / 64.5f, 1e-6f);
  EXPECT_NEAR(h[24], 0.5f / 64.5f, 1e-6f);
  // Frames without an angle are skipped but count towards the 4,096.
  std::vector<StereoFrame> frames = slice(4096, 0.0f, 0.0f);
  frames[7] = {kNaN, 1.0f};
  frames.push_back({0.5f, 0.5f});  // frame 4,097
  h = angle_histogram(frames);
  for (float v : h) EXPECT_EQ(v, 0.0f);
  frames[100] = {0.0f, 0.4f};
  h = angle_histogram(frames);
  EXPECT_EQ(top_bin(h), 72);
  EXPECT_EQ(h[48], 0.0f);
  // A frame between bins splits its weight linearly: angle 1/96 lies half-way 48..49.
  const float a = std::tan(std::numbers::pi_v<float> / 192.0f);
  h = angle_histogram(std::vector<StereoFrame>{{1.0f - a, 1.0f + a}});
  EXPECT_NEAR(h[48], h[49], 1e-3f);
  EXPECT_NEAR(h[48], 0.5f * (1.0f + 0.81f), 1e-3f);
}

TEST(StereoAngle, BallisticsAndPeakHold) {
  const auto mono = slice(64, 0.5f, 0.5f);
  const auto left = slice(64, 0.5f, 0.0f);
  const AngleHistogram hm = angle_histogram(mono);
  const AngleHistogram hl = angle_histogram(left);
  for (float dt : {0.5f, 0.0f, kNaN}) {
    StereoAngleState s;
    StereoAngleState::update(s, left, mono, dt);  // a zeroed state takes the picture at once
    for (int k = 0; k < kAngleBins; ++k) {
      EXPECT_FLOAT_EQ(s.values[k], hm[k]) << dt;
      EXPECT_FLOAT_EQ(s.values[97 + k], hm[k]);
      EXPECT_FLOAT_EQ(s.values[194 + k], hl[k]);
    }
  }
  StereoAngleState s;
  StereoAngleState::update(s, {}, mono, 0.0f);
  StereoAngleState::update(s, {}, left, 0.028f);
  EXPECT_NEAR(s.values[24], hl[24] * (1.0f - std::exp(-1.0f)), 1e-6f);   // rising
  EXPECT_NEAR(s.values[48], hm[48] * std::exp(-0.028f / 0.205f), 1e-6f);  // falling
  EXPECT_NEAR(s.values[97 + 48], hm[48] * std::exp(-0.028f / 0.66f), 1e-6f);  // held
  EXPECT_NEAR(s.values[97 + 24], s.values[24], 1e-7f);  // the smoothed value, not the raw one
  // dt is clamped to a second; a NaN dt holds everything.
  StereoAngleState t = s;
  StereoAngleState::update(t, {}, left, kNaN);
  EXPECT_EQ(t.values[24], hl[24]);
  t = s;
  StereoAngleState::update(t, {}, {}, 50.0f);
  EXPECT_NEAR(t.values[48], s.values[48] * std::exp(-1.0f / 0.205f), 1e-6f);
}

TEST(StereoAngle, FanStructureAndLimits) {
  StudioFrame f({300.0f, 300.0f});
  StereoAngleState s;
  const auto paint = [&](ui::Rect r) {
    f.step([&](ui::Ui& ui) { paint_angle_fan(s, ui.painter(), r, kRamp); });
  };
  paint({{0, 0}, {200, 200}});
  EXPECT_TRUE(f.shapes().empty());  // no peaks yet
  StereoAngleState::update(s, {}, slice(64, 0.5f, 0.5f), 0.0f);
  paint({{0, 0}, {90, 200}});  // r = 43
  EXPECT_TRUE(f.shapes().empty());
  paint({{0, 0}, {94, 200}});  // r = 45
  ASSERT_FALSE(f.shapes().empty());
  paint({{10, 10}, {210, 210}});
  const auto meshes = f.shape_meshes();
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0]->vertices.size(), 2u * 97 * 4);
  EXPECT_EQ(meshes[0]->indices.size(), 2u * 96 * 18);
  EXPECT_TRUE(std::holds_alternative<ui::MeshShape>(f.shapes().back().shape));  // over the ticks
  // The mono bin of the upper pass points straight up with its outer vertex at 0.995 r.
  const ui::Vertex outer = meshes[0]->vertices[97 * 4 + 48 * 4 + 3];
  EXPECT_NEAR(outer.pos.x, 110.0f, 1e-3f);
  EXPECT_NEAR(outer.pos.y, 110.0f - 0.995f * 98.0f, 1e-3f);
  EXPECT_GT(outer.color.a, 200);
  // Rim ticks and peak dots for the lit bins of both passes only.
  const auto ticks = f.shapes_of<ui::LineSegmentShape>();
  const auto dots = f.shapes_of<ui::CircleShape>();
  EXPECT_FALSE(ticks.empty());
  EXPECT_EQ(ticks.size() % 2, 0u);
  EXPECT_EQ(dots.size() % 2, 0u);
  EXPECT_LT(ticks.size(), 40u);
}

TEST(StereoAngle, ArcStructureAndSecondaryCurve) {
  StudioFrame f({300.0f, 300.0f});
  StereoAngleState s;
  const Color32 grid = Color32::from_rgb(90, 100, 110);
  const Color32 sec = Color32::from_rgb(120, 140, 255);
  const auto paint = [&](ui::Rect r) {
    f.step([&](ui::Ui& ui) { paint_angle_arc(s, ui.painter(), r, grid, sec, kRamp); });
  };
  paint({{0, 0}, {15, 100}});
  EXPECT_TRUE(f.shapes().empty());
  paint({{0, 0}, {200, 9}});
  EXPECT_TRUE(f.shapes().empty());
  paint({{0, 0}, {200, 100}});  // empty state: grid, spokes, body mesh and origin mark
  auto paths = f.shapes_of<ui::PathShape>();
  EXPECT_EQ(paths.size(), 3u);  // no secondary curve
  auto meshes = f.shape_meshes();
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0]->vertices.size(), 97u * 5);
  EXPECT_EQ(meshes[0]->indices.size(), 96u * 18);
  auto lines = f.shapes_of<ui::LineSegmentShape>();
  ASSERT_EQ(lines.size(), 49u + 1u);
  EXPECT_EQ(lines.back().stroke, (ui::Stroke{2.0f, kRamp[0]}));
  // The outer grid arc is a half ellipse: the ends on the base line, the top at min y.
  EXPECT_NEAR(paths[2].points[0].x, 0.0f, 1e-3f);
  EXPECT_NEAR(paths[2].points[0].y, 100.0f, 1e-3f);
  EXPECT_NEAR(paths[2].points[48].y, 0.0f, 1e-3f);
  EXPECT_EQ(paths[2].stroke.color, grid);

  StereoAngleState::update(s, slice(32, 0.0f, 0.5f), slice(32, 0.5f, 0.5f), 0.0f);
  paint({{0, 0}, {200, 100}});
  paths = f.shapes_of<ui::PathShape>();
  ASSERT_EQ(paths.size(), 4u);
  // The secondary curve reaches full radius at hard right.
  EXPECT_NEAR(paths[3].points[72].x, 100.0f + 100.0f * std::sin(std::numbers::pi_v<float> / 4.0f), 0.5f);
  lines = f.shapes_of<ui::LineSegmentShape>();
  EXPECT_GT(lines.size(), 50u);  // radial lines and outline segments
}

}  // namespace
}  // namespace ostrel::studio
