/*
 * Checks the queries that turn a drum layout's geometry into answers and back: time to bar and x,
 * point to bar, x to time, and height to drum piece. Most tests lay out the same three empty bars
 * and take their probe points from the measures built, so few absolute page coordinates are fixed
 * here. The metrics and snapping tests need no layout and feed plain numbers in.
 */
#include <gtest/gtest.h>

#include <optional>

#include "zephyne/domain/layout.h"

namespace zephyne {
namespace {

using onset::DrumPiece;

// Three 2000 ms bars at 120 BPM 4/4 on one system; the 1/16 step is 125 ms.
DrumLayout three_bars() {
  // No events are added and no tempo is set, so the bar count comes from the duration: 6000 / 2000
  // = 3.
  onset::DrumScore s;
  s.durationMs = 6000;
  return DrumLayout::build(s, LayoutMetrics::make(1200.0f, 1.0f, 3));
}

TEST(LayoutQueries, MetricsClampWidthAndZoom) {
  // Zoom 3 is held at 1.8, which gives a spacing of 9.6 * 1.8 = 17.28 and a staff offset of five
  // spacings, 86.4.
  const LayoutMetrics big = LayoutMetrics::make(300.0f, 3.0f, 3);
  EXPECT_FLOAT_EQ(big.page_width, 460.0f);
  EXPECT_FLOAT_EQ(big.zoom, 1.8f);
  EXPECT_FLOAT_EQ(big.line_spacing, 17.28f);
  EXPECT_FLOAT_EQ(big.system_height, 240.0f);
  EXPECT_FLOAT_EQ(big.staff_offset, 86.4f);
  const LayoutMetrics small = LayoutMetrics::make(5000.0f, 0.1f, 3);
  EXPECT_FLOAT_EQ(small.page_width, 2800.0f);
  EXPECT_FLOAT_EQ(small.line_spacing, 7.5f);
  EXPECT_FLOAT_EQ(small.system_height, 112.0f);
  EXPECT_FLOAT_EQ(small.staff_offset, 38.0f);
  // NaN fails every comparison, so a bare clamp would let it through into all later positions; the
  // width falls to its minimum and the zoom to a neutral 1.
  const LayoutMetrics nan = LayoutMetrics::make(NAN, NAN, 3);
  EXPECT_FLOAT_EQ(nan.page_width, 460.0f);
  EXPECT_FLOAT_EQ(nan.zoom, 1.0f);
}

TEST(LayoutQueries, MeasureAtTimeClampsIntoTheScore) {
  const DrumLayout l = three_bars();
  struct Case {
    double t;
    std::uint64_t bar;
    double fraction;  // of the content range
  } cases[] = {{-50.0, 0, 0.0}, {500.0, 0, 0.25}, {3000.0, 1, 0.5}, {9999.0, 2, 1.0}};
  // Bar 1 spans 2000 to 4000 ms, so 3000 lies halfway across it; times outside the score land on
  // its first or last edge.
  for (const Case& c : cases) {
    const auto hit = l.measure_at(c.t);
    ASSERT_TRUE(hit) << c.t;
    EXPECT_EQ(hit->measure->index, c.bar) << c.t;
    const LayoutMeasure& m = *hit->measure;
    EXPECT_NEAR(hit->x, m.content_start_x + c.fraction * (m.content_end_x - m.content_start_x),
                1e-3)
        << c.t;
  }
  EXPECT_FALSE(DrumLayout{}.measure_at(0.0));
}

TEST(LayoutQueries, MeasureAtPointUsesTheSystemBand) {
  const DrumLayout l = three_bars();
  const LayoutMeasure& m1 = l.measures[1];
  // The band includes its top and excludes its bottom, so a y on a shared edge could not belong to
  // two systems.
  EXPECT_EQ(l.measure_at_point(m1.left_x + 1.0f, m1.system_top), &m1);
  EXPECT_EQ(l.measure_at_point(m1.left_x + 1.0f, m1.system_bottom), nullptr);
  EXPECT_EQ(l.measure_at_point(10.0f, m1.staff_top), nullptr);      // left of every bar
  EXPECT_EQ(l.measure_at_point(m1.left_x + 1.0f, 20.0f), nullptr);  // above the systems
}

TEST(LayoutQueries, TimeAtXStaysInsideItsMeasure) {
  const DrumLayout l = three_bars();
  const LayoutMeasure& m = l.measures[1];
  const float room = m.content_end_x - m.content_start_x;
  struct Case {
    float x;
    bool snap;
    std::uint64_t t;
  } cases[] = {
      {m.content_end_x, false, 2000 + 1999},  // 0.9999 of the bar, not the next start
      {m.content_end_x + 50.0f, false, 3999},
      {m.content_start_x - 5.0f, false, 2000},
      {m.content_start_x + room * 0.26f, false, 2520},
      {m.content_start_x + room * 0.26f, true, 2500},
      {m.content_end_x, true, 3999},  // the last half step snaps to end - 1
  };
  // Unsnapped, 0.26 of a bar is 2000 + 520 = 2520, and the nearest 125 ms step is 2500. At the
  // right edge 0.9999 * 2000 = 1999.8 is cut to 1999; rounding it would name the next bar.
  for (const Case& c : cases) EXPECT_EQ(l.time_at_x(m, c.x, c.snap), c.t) << c.x << " " << c.snap;
}

TEST(LayoutQueries, SnapToStep) {
  struct Case {
    double t, step, start, end;
    std::uint64_t want;
  } cases[] = {{1000.4, 0.0, 1000.0, 2000.0, 1000},  // step 0 snaps by 1 ms
               {1000.6, 0.0, 1000.0, 2000.0, 1001},
               {1190.0, 125.0, 1000.0, 2000.0, 1250},
               {1990.0, 125.0, 1000.0, 2000.0, 1999},
               {900.0, 125.0, 1000.0, 2000.0, 1000},
               {5.0, 125.0, 0.0, 0.5, 0}};
  // 1990 is nearest to 2000, which is the exclusive end, so it becomes 1999. In the last row end -
  // 1 is below the start, and the start wins, which keeps the unsigned result from going negative.
  for (const Case& c : cases) EXPECT_EQ(snap_to_step(c.t, c.step, c.start, c.end), c.want) << c.t;
}

TEST(LayoutQueries, PieceAtYKeepsTheCurrentPieceNearItsStep) {
  const DrumLayout l = three_bars();
  const LayoutMeasure& m = l.measures[0];
  const float v = l.metrics.line_spacing;
  // Page y grows downwards, so a higher step is subtracted; one step is half a line spacing.
  auto y_at = [&](double step) { return m.staff_bottom - static_cast<float>(step) * v / 2.0f; };
  struct Case {
    double step;
    std::optional<DrumPiece> current;
    DrumPiece want;
  } cases[] = {
      {5.7, DrumPiece::snare, DrumPiece::snare},
      {5.8, DrumPiece::snare, DrumPiece::mid_tom},
      {6.6, DrumPiece::snare, DrumPiece::high_tom},
      {9.5, DrumPiece::open_hat, DrumPiece::open_hat},
      {9.0, DrumPiece::crash, DrumPiece::closed_hat},
      {9.0, std::nullopt, DrumPiece::closed_hat},
      {-1.2, std::nullopt, DrumPiece::pedal_hat},
      {2.0, std::nullopt, DrumPiece::kick},  // a tie between kick and low tom keeps the first
      {12.0, std::nullopt, DrumPiece::crash},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DrumLayout::piece_at_y(m, y_at(c.step), c.current, v), c.want) << c.step;
  // Four gaps of two steps each put the top line at step 8.
  EXPECT_FLOAT_EQ(DrumLayout::y_for_step(m, 8, v), m.staff_top);
}

}  // namespace
}  // namespace zephyne
