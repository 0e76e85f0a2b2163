// The cycle and harmonic waterfalls: rows drawn, ribbons, skipped entries, the front
// curve's normalisation, bump heights, peak dots and highlight, from the shape record.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/harmonic.h"
#include "support/studio_frame.h"

namespace ostrel::studio {
namespace {

using testing::StudioFrame;
using ui::Color32;

const WaterfallPalette kPalette{Color32::from_rgb(20, 80, 200), Color32::from_rgb(120, 90, 140),
                                Color32::from_rgb(240, 120, 40), Color32::from_rgb(90, 90, 90),
                                Color32::from_rgb(230, 230, 230)};
const ui::Rect kRect{{10.0f, 10.0f}, {410.0f, 210.0f}};  // W 400, H 200
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One snapshot's storage; the views point into it.
struct Cycles {
  std::vector<float> reference, shaped, levels;
  HarmonicSnapshot view() const { return {reference, shaped, levels}; }
};

std::vector<float> sine(std::size_t n, float amplitude) {
  std::vector<float> s(n);
  for (std::size_t i = 0; i < n; ++i)
    s[i] = amplitude * std::sin(2.0f * std::numbers::pi_v<float> * static_cast<float>(i) /
                                static_cast<float>(n));
  return s;
}

std::vector<HarmonicSnapshot> views(const std::vector<Cycles>& store) {
  std::vector<HarmonicSnapshot> out;
  for (const auto& c : store) out.push_back(c.view());
  return out;
}

std::vector<ui::PathShape> paths_of_width(const StudioFrame& f, float width) {
  std::vector<ui::PathShape> out;
  for (const auto& p : f.shapes_of<ui::PathShape>())
    if (p.stroke.width == width) out.push_back(p);
  return out;
}

void paint_cycles(StudioFrame& f, const std::vector<Cycles>& store, ui::Rect rect = kRect) {
  const auto v = views(store);
  f.step([&](ui::Ui& ui) { paint_cycle_waterfall(kPalette, ui.painter(), rect, v); });
}

TEST(WaterfallPalette, GradientRunsThroughThreeStops) {
  EXPECT_EQ(kPalette.gradient(0.0f), kPalette.low);
  EXPECT_EQ(kPalette.gradient(0.5f), kPalette.mid);
  EXPECT_EQ(kPalette.gradient(1.0f), kPalette.high);
  EXPECT_EQ(kPalette.gradient(0.25f), mix_colors(kPalette.low, kPalette.mid, 0.5f));
  EXPECT_EQ(kPalette.gradient(-3.0f), kPalette.low);
  EXPECT_EQ(kPalette.gradient(7.0f), kPalette.high);
}

TEST(CycleWaterfall, RowsRibbonsAndBackCurvesByCount) {
  StudioFrame f({420.0f, 220.0f});
  struct Case {
    std::size_t count;
    std::size_t drawn;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}, Case{40, 32}}) {
    std::vector<Cycles> store(c.count, Cycles{sine(64, 1.0f), sine(64, 0.8f), {}});
    paint_cycles(f, store);
    const std::size_t behind = c.drawn - 1;
    // Grid (7 + 5) and 17 rungs per ribbon.
    EXPECT_EQ(f.shapes_of<ui::LineSegmentShape>().size(), 12u + 17u * behind) << c.count;
    EXPECT_EQ(paths_of_width(f, 1.12f).size(), behind) << c.count;
    const auto meshes = f.shape_meshes();
    ASSERT_EQ(meshes.size(), behind > 0 ? 2u : 1u) << c.count;  // ribbons, then the front band
    if (behind > 0) {
      EXPECT_EQ(meshes[0]->vertices.size(), behind * 97u * 2u);
      EXPECT_EQ(meshes[0]->indices.size(), behind * 96u * 6u);
    }
    EXPECT_EQ(meshes.back()->vertices.size(), 97u * 2u);
    // The front curve three times, last and brightest in the front colour.
    const auto shaped = paths_of_width(f, 2.35f);
    ASSERT_EQ(shaped.size(), 1u);
    EXPECT_EQ(shaped[0].points.size(), 97u);
    EXPECT_EQ(shaped[0].stroke.color, kPalette.gradient(0.95f - 0.9f));
    EXPECT_EQ(paths_of_width(f, 12.0f).size(), 1u);
    EXPECT_EQ(paths_of_width(f, 6.0f).size(), 1u);
    EXPECT_FALSE(paths_of_width(f, 1.25f).empty());  // the dashed reference
  }
}

TEST(CycleWaterfall, SkippedEntries) {
  StudioFrame f({420.0f, 220.0f});
  const Cycles good{sine(64, 1.0f), sine(64, 1.0f), {}};
  for (const Cycles& bad : {Cycles{sine(64, 1.0f), sine(32, 1.0f), {}},
                           Cycles{{0.5f}, {0.5f}, {}}, Cycles{{}, {}, {}}}) {
    // A skipped front entry leaves only the grid.
    paint_cycles(f, {bad, good, good});
    EXPECT_EQ(f.shapes().size(), 12u);
    EXPECT_EQ(f.shapes_of<ui::LineSegmentShape>().size(), 12u);
    // A skipped middle entry breaks the ribbon: neither neighbour joins across it.
    paint_cycles(f, {good, bad, good});
    ASSERT_EQ(f.shape_meshes().size(), 1u);
    EXPECT_EQ(paths_of_width(f, 1.12f).size(), 1u);
  }
  // Empty list or rectangle: nothing at all.
  paint_cycles(f, {});
  EXPECT_TRUE(f.shapes().empty());
  paint_cycles(f, {good}, {{10, 10}, {10, 200}});
  EXPECT_TRUE(f.shapes().empty());
}

// The value a front-curve point stands for, from its screen position.
float front_value(ui::Vec2 pt, float c) {
  const float H = kRect.height();
  return (0.635f - 0.094f * (c - 0.5f) - (pt.y - kRect.min.y) / H) / 0.288f;
}

TEST(CycleWaterfall, FrontCurveNormalisation) {
  StudioFrame f({420.0f, 220.0f});
  struct Case {
    std::vector<float> reference, shaped;
    float lo, hi;  // the extreme values the shaped curve reaches
  };
  std::vector<float> with_nan = sine(64, 0.5f);
  with_nan[0] = kNaN;  // ignored by the peak, and its points sit on the zero line
  const Case cases[] = {
      {std::vector<float>(64, 0.0f), sine(64, 0.01f), -1.17f, 1.17f},  // silent reference
      {std::vector<float>(64, 0.0f), std::vector<float>(64, 0.0f), 0.0f, 0.0f},
      {sine(64, 2.0f), sine(64, 1.0f), -0.5f, 0.5f},
      {with_nan, with_nan, -1.0f, 1.0f},
  };
  for (const Case& c : cases) {
    paint_cycles(f, {Cycles{c.reference, c.shaped, {}}});
    const auto shaped = paths_of_width(f, 2.35f);
    ASSERT_EQ(shaped.size(), 1u);
    float lo = 9.0f, hi = -9.0f;
    for (std::size_t k = 0; k < 97; ++k) {
      const float v = front_value(shaped[0].points[k], static_cast<float>(k) / 96.0f);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      EXPECT_NEAR(shaped[0].points[k].x,
                  kRect.min.x + kRect.width() * (0.88f * static_cast<float>(k) / 96.0f + 0.015f),
                  1e-3f);
    }
    EXPECT_NEAR(lo, c.lo, 2e-3f);
    EXPECT_NEAR(hi, c.hi, 2e-3f);
  }
  // One and a half periods: the 64-sample sine crosses zero at phases 0, 1/3, 2/3, 1.
  paint_cycles(f, {Cycles{sine(64, 1.0f), sine(64, 1.0f), {}}});
  const auto shaped = paths_of_width(f, 2.35f);
  for (std::size_t k : {0u, 32u, 64u, 96u}) EXPECT_NEAR(front_value(shaped[0].points[k], k / 96.0f), 0.0f, 1e-3f);
  EXPECT_NEAR(front_value(shaped[0].points[16], 16.0f / 96.0f), 1.0f, 1e-3f);
}

// ---- harmonic waterfall ----

void paint_harmonics(StudioFrame& f, const std::vector<Cycles>& store, bool on = false,
                     std::size_t index = 0) {
  const auto v = views(store);
  f.step([&](ui::Ui& ui) { paint_harmonic_waterfall(kPalette, ui.painter(), kRect, v, on, index); });
}

Cycles levels(std::vector<float> db) {
  return {{}, {}, std::move(db)};
}

TEST(HarmonicWaterfall, BumpHeightsAndPeakDots) {
  StudioFrame f({420.0f, 220.0f});
  // H = 200: +6 dB tops out at 0.94 H = 188 points; -89 dB makes a 1.96-point bump,
  // -87 dB a 5.9-point one.
  paint_harmonics(f, {levels({6.0f, -90.0f, kNaN, 20.0f, -89.0f, -87.0f, -200.0f})});
  const auto bumps = paths_of_width(f, 1.55f);
  ASSERT_EQ(bumps.size(), 7u);
  const float bottom = kRect.max.y;
  const float heights[] = {188.0f, 0.0f, 0.0f, 188.0f, 188.0f / 96.0f, 188.0f * 3.0f / 96.0f, 0.0f};
  for (std::size_t i = 0; i < 7; ++i) {
    ASSERT_EQ(bumps[i].points.size(), 11u);
    EXPECT_NEAR(bottom - bumps[i].points[5].y, heights[i], 1e-3f) << i;
    EXPECT_FLOAT_EQ(bumps[i].points[0].y, bottom) << i;   // slot edges on the baseline
    EXPECT_FLOAT_EQ(bumps[i].points[10].y, bottom) << i;
    EXPECT_NEAR(bumps[i].points[5].x, kRect.min.x + 400.0f * (i + 0.5f) / 7.0f, 1e-3f);
  }
  // Dots (two discs each) for the harmonics taller than 2 points: 0, 3 and 5.
  const auto discs = f.shapes_of<ui::CircleShape>();
  ASSERT_EQ(discs.size(), 6u);
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t i = std::array<std::size_t, 3>{0, 3, 5}[k];
    EXPECT_EQ(discs[2 * k].center, bumps[i].points[5]);
    EXPECT_FLOAT_EQ(discs[2 * k].radius, 4.0f);
    EXPECT_FLOAT_EQ(discs[2 * k + 1].radius, 2.0f);
    EXPECT_EQ(discs[2 * k + 1].fill, kPalette.gradient(i / 6.0f));
  }
  // The front row's fill reaches down to its baseline.
  const auto meshes = f.shape_meshes();
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_EQ(meshes[0]->vertices.size(), 2u * 71u);
  EXPECT_FLOAT_EQ(meshes[0]->vertices[11].pos.y, bottom);
}

TEST(HarmonicWaterfall, OneHarmonicIsOneBumpInTheFirstColour) {
  StudioFrame f({420.0f, 220.0f});
  paint_harmonics(f, {levels({0.0f})});
  const auto bumps = paths_of_width(f, 1.55f);
  ASSERT_EQ(bumps.size(), 1u);
  EXPECT_EQ(bumps[0].stroke.color, kPalette.gradient(0.0f));
  EXPECT_FLOAT_EQ(bumps[0].points.front().x, kRect.min.x);
  EXPECT_FLOAT_EQ(bumps[0].points.back().x, kRect.max.x);
  // No levels in entry 0: nothing at all.
  paint_harmonics(f, {levels({}), levels({0.0f})});
  EXPECT_TRUE(f.shapes().empty());
}

TEST(HarmonicWaterfall, HighlightNeedsTheFlag) {
  StudioFrame f({420.0f, 220.0f});
  struct Case {
    bool on;
    std::size_t index;
    float width_of_1;
  };
  for (const Case c : {Case{false, 1, 1.55f}, Case{true, 1, 2.65f}, Case{true, 9, 1.55f}}) {
    paint_harmonics(f, {levels({0.0f, 0.0f, 0.0f})}, c.on, c.index);
    const auto paths = f.shapes_of<ui::PathShape>();
    ASSERT_EQ(paths.size(), 6u);
    EXPECT_FLOAT_EQ(paths[3].stroke.width, c.width_of_1);
    EXPECT_EQ(paths[3].stroke.color, kPalette.gradient(0.5f));  // the stroke keeps its colour
    const auto discs = f.shapes_of<ui::CircleShape>();
    EXPECT_FLOAT_EQ(discs[2].radius, c.width_of_1 == 2.65f ? 6.0f : 4.0f);
    // The fill of a highlighted harmonic is lifted toward white.
    const ui::Color32 c15 = kPalette.gradient(15.0f / 30.0f);
    const auto* front = f.shape_meshes().back();
    EXPECT_EQ(front->vertices[2 * 15].color,
              c.width_of_1 == 2.65f ? scale_color(mix_colors(c15, Color32::white(), 0.33f), 0.93f)
                                    : scale_color(c15, 0.63f));
  }
}

TEST(HarmonicWaterfall, ShortEntryIsSkippedAndTheRibbonJoinsTheLastRowDrawn) {
  StudioFrame f({420.0f, 220.0f});
  struct Case {
    std::vector<Cycles> store;
    std::size_t ribbons, back_rows;
  };
  const Case cases[] = {
      {{levels({0.0f, 0.0f}), levels({0.0f}), levels({0.0f, 0.0f})}, 1, 1},
      {{levels({0.0f, 0.0f}), levels({0.0f, 0.0f}), levels({0.0f, 0.0f})}, 2, 2},
      {{levels({0.0f, 0.0f}), levels({0.0f, 0.0f}), levels({})}, 1, 1},
      {std::vector<Cycles>(40, levels({0.0f, 0.0f})), 31, 31},
  };
  for (const Case& c : cases) {
    paint_harmonics(f, c.store);
    EXPECT_EQ(paths_of_width(f, 1.0f).size(), c.back_rows);
    const auto meshes = f.shape_meshes();
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0]->vertices.size(), c.ribbons * 2u * 21u);
  }
  // The ribbon from the back row (depth 1) straight to the front row (depth 0).
  paint_harmonics(f, cases[0].store);
  const auto* ribbon = f.shape_meshes()[0];
  EXPECT_NEAR(ribbon->vertices[0].pos.x, kRect.min.x + 0.07f * 400.0f, 1e-3f);
  EXPECT_NEAR(ribbon->vertices[0].pos.y, kRect.max.y - 0.34f * 200.0f, 1e-3f);
  EXPECT_NEAR(ribbon->vertices[1].pos.x, kRect.min.x, 1e-3f);
  EXPECT_NEAR(ribbon->vertices[1].pos.y, kRect.max.y, 1e-3f);
}

}  // namespace
}  // namespace ostrel::studio
