/*
 * Checks the geometry behind the plotted curves: grid values become polyline points in a box, a
 * pointer position becomes a value again, and decibels become heights or meter fractions. The
 * curve tests share one model, in which values are smoothed across neighbouring grid points,
 * interpolated, and mapped linearly from the box's top value to its bottom one. Expected numbers
 * are worked out by hand, except where the read-out is compared with the polyline itself.
 */
#include "nattle/views/scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "fx/mixbus/param_table.h"

namespace nattle::views {
namespace {

using Curve = std::array<float, kScalePoints>;

Curve constant(float value) {
  Curve c;
  c.fill(value);
  return c;
}

TEST(NattleScale, PolylineHasTwoToFiveStepsPerGridInterval) {
  struct Case {
    float width;
    std::size_t points;
  };
  // The step count is the width divided by the 240 grid intervals, rounded up and held to 2..5.
  // Width 481 needs 3 steps, so 3 * 240 + 1 = 721 points; width 100 still gets 2, and 3000 stops
  // at 5.
  const Case cases[] = {{100, 481}, {480, 481},  {481, 721},  {720, 721},
                        {960, 961}, {961, 1201}, {3000, 1201}};
  const Curve flat = constant(-20.0f);
  for (const Case& c : cases) {
    const ScaleBox box{10, 20, 10 + c.width, 120, 0, -40};
    const auto points = curve_polyline(box, flat);
    ASSERT_EQ(points.size(), c.points) << c.width;
    EXPECT_FLOAT_EQ(points.front().x, 10.0f);
    EXPECT_FLOAT_EQ(points.back().x, 10 + c.width);
    // A constant curve is a straight line at its value: half way down.
    for (const ui::Vec2& p : points) EXPECT_FLOAT_EQ(p.y, 70.0f);
  }
}

TEST(NattleScale, SpikeWidensToThreePointsWithoutOvershoot) {
  Curve spike = constant(0.0f);
  spike[100] = 10.0f;
  for (std::size_t i = 0; i < kScalePoints; ++i) {
    const float at = smoothed_curve_value(spike, i, 0.0f);
    // Smoothing weighs a point 0.56 and each neighbour 0.22. The weights sum to 1, so a constant
    // curve keeps its value.
    const float want = i == 100 ? 5.6f : (i == 99 || i == 101) ? 2.2f : 0.0f;
    EXPECT_NEAR(at, want, 1e-5f) << i;
  }
  // Between the points it stays within the smoothed neighbours.
  for (std::size_t i = 97; i < 103; ++i) {
    const float lo =
        std::min(smoothed_curve_value(spike, i, 0), smoothed_curve_value(spike, i + 1, 0));
    const float hi =
        std::max(smoothed_curve_value(spike, i, 0), smoothed_curve_value(spike, i + 1, 0));
    for (float x = 0.05f; x < 1.0f; x += 0.05f) {
      const float v = smoothed_curve_value(spike, i, x);
      EXPECT_GE(v, lo - 1e-5f) << i << " " << x;
      EXPECT_LE(v, hi + 1e-5f) << i << " " << x;
    }
  }
}

TEST(NattleScale, PolylineClampsWhileTheReadOutDoesNot) {
  Curve c = constant(-20.0f);
  // The box is 480 wide, so there are two steps per interval and point j sits at x = j. Points 20
  // and 460 fall on grid values 10 and 230, well inside the two out-of-range runs.
  for (std::size_t i = 0; i < 60; ++i) c[i] = 15.0f;               // above hi
  for (std::size_t i = 180; i < kScalePoints; ++i) c[i] = -90.0f;  // below lo
  const ScaleBox box{0, 50, 480, 250, 0, -40};
  const auto points = curve_polyline(box, c);
  EXPECT_FLOAT_EQ(points[20].y, 50.0f);
  EXPECT_FLOAT_EQ(points[460].y, 250.0f);
  EXPECT_NEAR(curve_value_at(box, c, 20.0f), 15.0f, 1e-4f);
  EXPECT_NEAR(curve_value_at(box, c, 460.0f), -90.0f, 1e-4f);
  // Outside the box: the first and last grid values.
  EXPECT_NEAR(curve_value_at(box, c, -100.0f), 15.0f, 1e-5f);
  EXPECT_NEAR(curve_value_at(box, c, 900.0f), -90.0f, 1e-5f);
}

TEST(NattleScale, ReadOutFollowsThePolyline) {
  Curve c;
  for (std::size_t i = 0; i < kScalePoints; ++i) c[i] = -30.0f + 12.0f * std::sin(0.11f * i);
  const ScaleBox box{40, 0, 760, 300, 0, -60};  // 720 wide: k = 3
  const auto points = curve_polyline(box, c);
  // A stride of 7 shares no factor with the 3 steps per interval, so the samples land on grid
  // points and on both positions between them. The curve stays within -42..-18, so clamping never
  // hides a difference.
  for (std::size_t j = 0; j < points.size(); j += 7) {
    const float value = curve_value_at(box, c, points[j].x);
    EXPECT_NEAR(points[j].y, 300.0f - 300.0f * (value + 60.0f) / 60.0f, 2e-3f) << j;
  }
  // Half way between two polyline points: the mean of their values.
  const float a = curve_value_at(box, c, points[30].x), b = curve_value_at(box, c, points[31].x);
  EXPECT_NEAR(curve_value_at(box, c, 0.5f * (points[30].x + points[31].x)), 0.5f * (a + b), 1e-3f);
}

TEST(NattleScale, ResponsePointsSitInTheTwentyDecibelWindow) {
  const fx::mixbus::Patch flat = fx::mixbus::Patch::default_patch();
  for (bool top_level : {false, true}) {
    const ResponseBox box{100, 40, 580, 240, top_level};
    const auto points = tone_response_points(box, flat, 48000.0f);
    // Zero decibels lies 3 dB below the top with top_level set, otherwise 10 dB below: y is 70 or
    // 140 here.
    const float want = 40 + 200 * (top_level ? 3.0f : 10.0f) / 20.0f;
    for (std::size_t i = 0; i < kScalePoints; ++i) {
      EXPECT_NEAR(points[i].y, want, 1e-3f) << i;
      EXPECT_FLOAT_EQ(points[i].x, 100 + 480 * static_cast<float>(i) / 240);
    }
  }
  // Not clamped: 30 dB below the top lies half a window below the box.
  Curve db = constant(-20.0f);
  EXPECT_FLOAT_EQ(response_db_points({0, 0, 10, 100, false}, db)[7].y, 150.0f);
  // A Bass boost rises above the flat line at the low end only.
  fx::mixbus::Patch bass = flat;
  bass.set_param(fx::mixbus::kBass, 8.0f);
  const auto boosted = tone_response_points({0, 0, 480, 200, false}, bass, 48000.0f);
  // At 10 points per decibel, this asks for more than 5 dB of lift at the lowest point, while the
  // highest stays within 0.05 dB of flat.
  EXPECT_LT(boosted[0].y, 100.0f - 50.0f);
  EXPECT_NEAR(boosted[240].y, 100.0f, 0.5f);
}

TEST(NattleScale, LevelFractionsSpanFortyEightDecibels) {
  struct Case {
    std::pair<float, float> levels, want;
  };
  const Case cases[] = {{{-48, 0}, {0, 1}},
                        {{-24, -12}, {0.5f, 0.75f}},
                        {{-90, 6}, {0, 1}},
                        {{std::nanf(""), -INFINITY}, {0, 0}}};
  for (const Case& c : cases) {
    const auto got = level_fraction_pair(c.levels);
    EXPECT_FLOAT_EQ(got.first, c.want.first) << c.levels.first;
    EXPECT_FLOAT_EQ(got.second, c.want.second) << c.levels.second;
  }
}

}  // namespace
}  // namespace nattle::views
