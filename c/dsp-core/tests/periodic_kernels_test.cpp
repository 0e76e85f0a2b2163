/*
 * Tests the small kernels behind periodic evaluation: reading a Taylor row with its coefficients
 * clamped to per-order bounds, and two scalar bounds that are rounded outward. The rows start from
 * one shared batch, in which each case alters row 1. NaN never passes through as a number: it
 * rejects a row in use or becomes the infinity on the side of the bound.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dsp/periodic/kernels.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TaylorBatch<3> batch() {
  TaylorBatch<3> b;
  b.fill = {-0.5, 0.25};
  for (std::size_t r = 0; r < 3; ++r) {
    for (std::size_t i = 0; i < 25; ++i) {
      // Bounds grow from 1 to 25 while centres run from -12 to 12. Entry 0, [-14, -10], is thus
      // clamped to [-1, -1], and entry 24, [10, 14], is left whole.
      b.rows[r].bounds[i] = 1.0 + static_cast<double>(i);
      const double c = static_cast<double>(i) - 12.0;
      b.coefficients[r][i] = {c - 2.0, c + 2.0};
    }
  }
  return b;
}

TEST(TaylorBatch, BoundedRows) {
  const struct {
    const char* name;
    std::size_t coefficient;
    Enclosure value;
    bool absent, ok;
  } cases[] = {
      {"finite", 0, {-14.0, -10.0}, false, true},
      {"one infinite bound", 24, {0.0, kInf}, false, false},
      {"one NaN bound", 3, {kNaN, 1.0}, false, false},
      {"absent row with broken coefficients", 7, {kNaN, kNaN}, true, true},
  };
  for (const auto& c : cases) {
    TaylorBatch<3> b = batch();
    b.coefficients[1][c.coefficient] = c.value;
    b.rows[1].absent = c.absent;
    const TaylorBoundedRow row = b.bounded_row(1);
    EXPECT_EQ(row.ok, c.ok) << c.name;
    if (!row.ok) continue;
    for (std::size_t i = 0; i < 25; ++i) {
      // An absent row takes the fill in all 25 entries, and its own coefficients do not count,
      // even when they are NaN.
      if (c.absent) {
        EXPECT_EQ(row.entries[i], b.fill) << c.name << " " << i;
      } else {
        const double bound = 1.0 + static_cast<double>(i);
        const Enclosure e = b.coefficients[1][i];
        EXPECT_EQ(row.entries[i], (Enclosure{std::clamp(e.lower, -bound, bound),
                                             std::clamp(e.upper, -bound, bound)}))
            << c.name << " " << i;
      }
    }
  }
  EXPECT_FALSE(TaylorBatch<1>::copy_slot({0, 1}, TaylorRowRecord{}));
  const auto copies = TaylorBatch<4>::copy_slot({0, 1}, TaylorRowRecord{true, {}});
  ASSERT_TRUE(copies);
  for (const Enclosure& e : *copies) EXPECT_EQ(e, (Enclosure{0, 1}));
}

TEST(TaylorBatchDeathTest, RowPastTheBatchStops) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH((void)batch().bounded_row(3), "row");
}

TEST(IntervalKernels, ScaledLowerBoundAndPanelUpperSum) {
  const double low = scaled_lower_bound(2.0, 3.0, 1.0);
  EXPECT_LT(low, 16.0);
  EXPECT_GT(low, 16.0 - 1e-13);
  // Exactly two steps below -16. With a NaN argument the result is -infinity, which still holds as
  // a lower bound.
  EXPECT_EQ(scaled_lower_bound(-1.0, 1.0, 2.0), -next_up(next_up(16.0)));
  EXPECT_EQ(scaled_lower_bound(1.0, kNaN, 1.0), -kInf);
  EXPECT_EQ(scaled_lower_bound(kNaN, 1.0, 1.0), -kInf);

  std::array<double, 8> x{}, y{};
  x[2] = 1.0;
  y[2] = 2.0;
  x[5] = kNaN;
  // The sum 1 + 2 is stepped up once although it is exact, and zero is stepped up as well. The NaN
  // in lane 5 affects only the call for that lane.
  EXPECT_EQ(panel_upper_sum(x, y, 2), next_up(3.0));
  EXPECT_EQ(panel_upper_sum(x, y, 5), kInf);
  EXPECT_EQ(panel_upper_sum(x, y, 0), next_up(0.0));
}

}  // namespace
}  // namespace dsp
