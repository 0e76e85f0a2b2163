/*
 * Tests the 256-tap, 256-sub-phase kernel table and the functions that read it. The rows are
 * compared with a double-precision grid, evaluate() with a plain tap sum, and interpolate() with a
 * blend of two evaluate() calls. kernel_point() is checked on its own, since it supplies the base,
 * sub-phase and fraction that the blend uses. The last test holds each available
 * processor-specific sum to the baseline result, bit for bit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "resample/kernel_sum.h"
#include "resample/sinc_kernel.h"
#include "testing/signals.h"

using resample::kernel_point;
using resample::SincKernel;

namespace {

// The kernel grid in double precision, normalised like the table.
std::vector<double> reference_grid(double cutoff) {
  // 256 taps times 256 sub-phases, stored as one finely sampled curve with its peak at index
  // 32768.
  const int m = 65536;
  std::vector<double> y(m);
  double sum = 0.0;
  for (int k = 0; k < m; ++k) {
    const double a = 2.0 * std::numbers::pi * k / m;
    const double w =
        0.35875 - 0.48829 * std::cos(a) + 0.14128 * std::cos(2 * a) - 0.01168 * std::cos(3 * a);
    const double x = cutoff * (k - 32768) / 256.0;
    // The window is applied squared, and the centre point takes the sinc's limit of 1 to avoid
    // dividing zero by zero.
    y[k] = w * w * (x == 0 ? 1.0 : std::sin(std::numbers::pi * x) / (std::numbers::pi * x));
    sum += y[k];
  }
  // The full grid is scaled to sum to 256, so that each of the 256 rows, which takes every 256th
  // point, sums to about 1.
  for (auto& v : y) v /= sum / 256.0;
  return y;
}

}  // namespace

TEST(SincKernel, CutoffComesFromTheSingleRoundedRatio) {
  // Raising the rate keeps the cutoff at 0.95; only the float value of the ratio's own rounding is
  // expected for the lowering case below.
  EXPECT_EQ(resample::kernel_cutoff(48000.0 / 44100.0), 0.95f);
  const double down = 8000.0 / 48000.0;
  EXPECT_EQ(SincKernel::build(down)->cutoff(), resample::kernel_cutoff(down));
}

// A table is built once per cutoff: ratios that share a cutoff share it, and a
// table pushed out by newer cutoffs comes back with the same values.
TEST(SincKernel, TablesAreBuiltOncePerCutoff) {
  const auto a = SincKernel::build(48000.0 / 44100.0), b = SincKernel::build(96000.0 / 44100.0);
  ASSERT_TRUE(a && b);
  // Equal row pointers show that one table is shared, which equal values alone would not.
  EXPECT_EQ(a->row(0), b->row(0));  // both cut off at 0.95
  // The values are copied out as one run of 65536 floats, so the rows must lie one after another
  // in memory.
  const std::vector<float> first(a->row(0), a->row(0) + 256 * 256);
  // Five further cutoffs push on the stored tables before the first ratio is asked for again.
  for (double r : {0.3, 0.4, 0.5, 0.6, 0.7}) ASSERT_TRUE(SincKernel::build(r));
  const auto again = SincKernel::build(48000.0 / 44100.0);
  ASSERT_TRUE(again);
  EXPECT_EQ(std::memcmp(first.data(), again->row(0), first.size() * sizeof(float)), 0);
  EXPECT_NE(SincKernel::build(0.5)->row(0), again->row(0));
}

TEST(SincKernel, RowsHoldTheReversedWindowedSincGrid) {
  for (double ratio : {48000.0 / 44100.0, 8000.0 / 48000.0}) {
    const auto kernel = SincKernel::build(ratio);
    ASSERT_TRUE(kernel);
    const auto y = reference_grid(kernel->cutoff());
    double worst = 0.0;
    for (std::uint32_t p = 0; p < 256; ++p) {
      double row_sum = 0.0;
      for (int i = 0; i < 256; ++i) {
        // Rows run backwards through the grid: tap 0 of row 0 is point 255 and tap 0 of row 255 is
        // point 0. The peak, point 32768, is therefore tap 128 of row 255.
        worst = std::max(worst, std::fabs(kernel->row(p)[i] - y[256 * i + 255 - p]));
        row_sum += kernel->row(p)[i];
      }
      // A single row is only close to 1, because the scaling was applied to the whole grid and not
      // row by row.
      EXPECT_NEAR(row_sum, 1.0, 1e-4) << "row " << p;
    }
    EXPECT_LT(worst, 2e-5) << "ratio " << ratio;
  }
}

TEST(SincKernel, EvaluateIsTheTapSum) {
  const auto kernel = SincKernel::build(0.5);
  const auto x = testing_support::noise(300, 7);
  for (std::uint32_t p : {0u, 17u, 255u}) {
    double expected = 0.0;
    for (int i = 0; i < 256; ++i) expected += double(x[3 + i]) * kernel->row(p)[i];
    // The reference sums in double while evaluate() returns a float, hence a tolerance here.
    EXPECT_NEAR(kernel->evaluate(x.data() + 3, p), expected, 1e-5);
  }
}

TEST(SincKernel, InterpolateBlendsTowardTheNextSubPhase) {
  const auto kernel = SincKernel::build(1.5);
  const auto x = testing_support::noise(300, 3);
  resample::KernelPoint mid{0, 10, 0.25f};
  const float a = kernel->evaluate(x.data(), 10), b = kernel->evaluate(x.data(), 11);
  EXPECT_EQ(kernel->interpolate(x.data(), mid), a + (b - a) * 0.25f);
  // After the last sub-phase the second point is the next frame's first row.
  resample::KernelPoint top{0, 255, 0.5f};
  const float c = kernel->evaluate(x.data(), 255), d = kernel->evaluate(x.data() + 1, 0);
  EXPECT_EQ(kernel->interpolate(x.data(), top), c + (d - c) * 0.5f);
}

TEST(KernelPoint, SplitsPositionsIntoFrameSubPhaseAndBlend) {
  struct Case {
    double position;
    long long base;
    std::uint32_t phase;
    float frac;
  };
  // In the second case the fraction above -128 is 0.5 + 1/1024, or 128.25 sub-phases: sub-phase
  // 128 with a blend of 0.25. Negative positions round down, not toward zero. NaN must give base 0
  // and sub-phase 0.
  const Case cases[] = {
      {-128.0, -128, 0, 0.0f},
      {-127.5 + 1.0 / 1024, -128, 128, 0.25f},
      {3.0 + 255.5 / 256, 3, 255, 0.5f},
      {1e6 + 0.125, 1000000, 32, 0.0f},
      {std::numeric_limits<double>::quiet_NaN(), 0, 0, 0.0f},
  };
  for (const auto& c : cases) {
    const auto p = kernel_point(c.position);
    EXPECT_EQ(static_cast<long long>(p.base), c.base) << c.position;
    EXPECT_EQ(p.phase, c.phase) << c.position;
    if (!std::isnan(c.position)) {
      EXPECT_EQ(p.frac, c.frac) << c.position;
    }
  }
}

// Every build of the tap sums, single or grouped, equals the baseline single sum
// to the bit: the converters pick whichever the processor has.
TEST(SincKernel, EveryBuildAndGroupingGivesTheBaselineSumBitForBit) {
  namespace d = resample::detail;
  struct Build {
    const char* name;
    bool available;
    d::KernelSum one;
    d::KernelSums two, four;
    d::KernelRowSums rows;
    d::KernelRowSums2 rows2;
  };
  const bool avx2 = __builtin_cpu_supports("avx2"), avx512 = __builtin_cpu_supports("avx512f");
  const Build builds[] = {
      {"baseline", true, d::kernel_sum_baseline, d::kernel_sums2_baseline, d::kernel_sums4_baseline,
       d::kernel_sums_rows_baseline, d::kernel_sums_rows2_baseline},
      {"avx2", avx2, d::kernel_sum_avx2, d::kernel_sums2_avx2, d::kernel_sums4_avx2,
       d::kernel_sums_rows_avx2, d::kernel_sums_rows2_avx2},
      {"avx512 rows", avx512, d::kernel_sum_avx2, d::kernel_sums2_avx2, d::kernel_sums4_avx2,
       d::kernel_sums_rows_avx512, d::kernel_sums_rows2_avx512},
  };
  const auto kernel = SincKernel::build(48000.0 / 44100.0);
  const auto x = testing_support::noise(4096, 17, 1.0);
  const auto y = testing_support::noise(4096, 18, 1.0);
  for (const auto& b : builds) {
    // Calling a build whose instructions the processor lacks would crash the test, so it is
    // skipped with a note.
    if (!b.available) {
      std::printf("skipped: the %s build (not on this processor)\n", b.name);
      continue;
    }
    // The margin of 300 keeps the 256 taps in range even for the sums that start one frame later.
    for (std::size_t n = 0; n + 300 < x.size(); n += 37) {
      // The remainder is at most 254, so row p + 1 always exists.
      const auto p = static_cast<std::uint32_t>(n % 255);
      const float* ra = kernel->row(p);
      const float* rb = kernel->row(p + 1);
      const float expect[4] = {
          d::kernel_sum_baseline(x.data() + n, ra), d::kernel_sum_baseline(x.data() + n + 1, rb),
          d::kernel_sum_baseline(y.data() + n, ra), d::kernel_sum_baseline(y.data() + n + 1, rb)};
      // The grouped sums take a separate pointer per sum, here the two blend points of each
      // channel: row p at frame n and row p + 1 one frame later.
      const float* const xs[4] = {x.data() + n, x.data() + n + 1, y.data() + n, y.data() + n + 1};
      const float* const rs[4] = {ra, rb, ra, rb};
      float two[2], four[4], rows[2], rows2[4];
      b.two(xs, rs, two);
      b.four(xs, rs, four);
      b.rows(x.data() + n, ra, rb, rows);
      b.rows2(x.data() + n, y.data() + n, ra, rb, rows2);
      ASSERT_EQ(b.one(x.data() + n, ra), expect[0]) << b.name << " " << n;
      ASSERT_EQ(two[0], expect[0]) << b.name;
      ASSERT_EQ(two[1], expect[1]) << b.name;
      for (int k = 0; k < 4; ++k) ASSERT_EQ(four[k], expect[k]) << b.name << " " << k;
      ASSERT_EQ(rows[0], expect[0]) << b.name;
      // The row forms apply both rows to the same samples, so this expects the second row at frame
      // n and cannot reuse expect[1], which starts at n + 1.
      ASSERT_EQ(rows[1], d::kernel_sum_baseline(x.data() + n, rb)) << b.name;
      ASSERT_EQ(rows2[0], expect[0]) << b.name;
      ASSERT_EQ(rows2[1], d::kernel_sum_baseline(x.data() + n, rb)) << b.name;
      ASSERT_EQ(rows2[2], expect[2]) << b.name;
      ASSERT_EQ(rows2[3], d::kernel_sum_baseline(y.data() + n, rb)) << b.name;
    }
  }
}
