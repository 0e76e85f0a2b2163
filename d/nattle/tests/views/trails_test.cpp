/*
 * Checks the geometry behind the spectrum's trailing curves and the glow of a tab. Levels are
 * first smoothed into points inside the plot, then curves of different age are turned into copies
 * to draw, sometimes with an extra one between two of them. The glow is recorded as a mesh and
 * checked by its vertices.
 */
#include "nattle/views/trails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "recorded_glyph.h"

namespace nattle::views {
namespace {

// The plot is 180 points high for 90 dB, so one decibel is 2 points; -30 dB lies 120 points above
// the bottom, at y = 110.
const SpectrumPlot kPlot{{{100, 50}, {580, 230}}, -90.0f, 0.0f};

SpectrumCurve flat(float db) {
  SpectrumCurve c;
  c.fill(db);
  return c;
}

float y_at_level(float db) {
  return kPlot.rect.max.y -
         kPlot.rect.height() * (db - kPlot.floor_db) / (kPlot.top_db - kPlot.floor_db);
}

TEST(NattleTrails, SmoothedPointsAverageThePowerUnderTheWindow) {
  const auto level = smoothed_spectrum_points(kPlot, flat(-30.0f));
  ASSERT_EQ(level.size(), kSmoothedPoints);
  EXPECT_FLOAT_EQ(level.front().x, 100.0f);
  // Index 60 falls on the middle of the width, 4 points per step from the left edge.
  EXPECT_FLOAT_EQ(level[60].x, 340.0f);
  EXPECT_FLOAT_EQ(level.back().x, 580.0f);
  for (const ui::Vec2 p : level) EXPECT_NEAR(p.y, y_at_level(-30.0f), 1e-3f);

  // One loud level among silent ones: each point carries its window weight of it.
  SpectrumCurve spike = flat(-120.0f);
  // Level 100 alone is loud, so the height of a point shows the weight its window gives to that
  // level.
  spike[100] = -10.0f;
  const auto points = smoothed_spectrum_points(kPlot, spike);
  for (int b : {90, 96, 100, 104}) {
    // Point b / 2 is centred on level b, and k is the place of level 100 in its window. At b =
    // 100, k is 15 and the weight 1; at b = 90, k is 25 and the weight 0.25.
    const int k = 100 - b + 15;
    const double w = 0.5 - 0.5 * std::cos(k * std::numbers::pi / 15.0);
    // The weights add up to 15, and averaging is done on power, not on decibels. For b = 100 this
    // is about 0.1 / 15, or -21.8 dB.
    const double power = (w * std::pow(10.0, -1.0) + (15.0 - w) * 1e-12) / 15.0;
    const double db = std::max(10.0 * std::log10(power), -90.0);
    EXPECT_NEAR(points[b / 2].y, y_at_level(static_cast<float>(db)), 1e-2f) << b;
  }
  // Levels above +12 dB count as +12; the plot's edges hold the points.
  EXPECT_EQ(smoothed_spectrum_points(kPlot, flat(40.0f))[30].y, kPlot.rect.min.y);
  // NaN levels must end on the bottom edge, not spread into the points.
  EXPECT_EQ(smoothed_spectrum_points(kPlot, flat(std::nanf("")))[30].y, kPlot.rect.max.y);
}

TEST(NattleTrails, InBetweenCopiesOnlyForMiddleSteps) {
  const SpectrumCurve older = flat(-60.0f);
  const SpectrumCurve newer = flat(-30.0f);
  struct Case {
    float older_age;
    bool in_between;
  };
  // The newer curve has age 0, so the gap is the older one's age exactly.
  const Case cases[] = {{0.14f, false}, {0.038f, false}, {0.1f, true}, {0.5f, false}};
  for (const Case& c : cases) {
    // The curves go in from oldest to newest, and an in-between copy lands at index 1 with half
    // the older age and the averaged height.
    const AgedCurve curves[] = {{older, c.older_age}, {newer, 0.0f}};
    const auto copies = trail_curves(kPlot, curves);
    ASSERT_EQ(copies.size(), c.in_between ? 3u : 2u) << c.older_age;
    if (!c.in_between) continue;
    EXPECT_TRUE(copies[1].in_between);
    EXPECT_FLOAT_EQ(copies[1].age, c.older_age / 2.0f);
    EXPECT_NEAR(copies[1].points[10].y, (y_at_level(-60.0f) + y_at_level(-30.0f)) / 2.0f, 1e-3f);
    EXPECT_FALSE(copies[2].in_between);
    EXPECT_EQ(copies[2].age, 0.0f);
  }
}

TEST(NattleTrails, StoredCurvesAgeFromOldestToNewest) {
  // The ages split the unit span evenly without touching its ends: three curves get 0.75, 0.5 and
  // 0.25, and a single one 0.5.
  EXPECT_FLOAT_EQ(stored_curve_age(0, 1), 0.5f);
  EXPECT_FLOAT_EQ(stored_curve_age(0, 3), 0.75f);
  EXPECT_FLOAT_EQ(stored_curve_age(2, 3), 0.25f);
  const SpectrumCurve one = flat(-20.0f);
  const AgedCurve single[] = {{one, stored_curve_age(0, 1)}};
  const auto copies = trail_curves(kPlot, single);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_FALSE(copies[0].in_between);
}

TEST(NattleTrails, TabGlowBrightensTowardTheBottomCentre) {
  const ui::Color32 colour = ui::Color32::from_rgb(200, 100, 50);
  const ui::Rect rect{{20, 10}, {120, 40}};
  const auto glow =
      testing::record([&](const ui::Painter& p) { draw_tab_glow(p, rect, colour, 0.5f); });
  ASSERT_EQ(glow.meshes.size(), 1u);
  const ui::Mesh& mesh = *glow.meshes[0].mesh;
  // The vertices form three rows of three from top to bottom, so index 7 is the middle of the last
  // row. Four quads of two triangles take the 24 indices.
  ASSERT_EQ(mesh.vertices.size(), 9u);
  EXPECT_EQ(mesh.indices.size(), 24u);
  const ui::Vertex& bottom_centre = mesh.vertices[7];
  EXPECT_EQ(bottom_centre.pos, (ui::Vec2{70, 40}));
  EXPECT_EQ(bottom_centre.color, colour.multiply(0.19f * 0.5f));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(mesh.vertices[i].color.is_transparent()) << i;
  // The middle row sits at 64 % of the height, here y = 29.2.
  EXPECT_EQ(mesh.vertices[3].pos.y, 10.0f + 0.64f * 30.0f);
  // A bottom corner has 0.32 of the brightness at the bottom centre.
  EXPECT_EQ(mesh.vertices[6].color, colour.multiply(0.19f * 0.32f * 0.5f));

  // Zero, negative and NaN strengths must add no shape at all.
  for (float off : {0.0f, -1.0f, std::nanf("")})
    EXPECT_EQ(
        testing::record([&](const ui::Painter& p) { draw_tab_glow(p, rect, colour, off); }).total,
        0u);
}

}  // namespace
}  // namespace nattle::views
