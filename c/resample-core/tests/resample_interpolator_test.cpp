/*
 * Tests the 32-tap interpolator that reads two signals at one fractional offset. The table rows
 * are first checked against a formula in double precision; interpolate() is then checked against
 * plain dot products with those rows, including clamped offsets. The last test confirms that a
 * constant input survives and that interpolating allocates nothing.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "resample/sinc_interpolator.h"
#include "testing/allocation_counter.h"
#include "testing/signals.h"

using resample::SincInterpolator;

namespace {

std::array<float, 32> taps(std::uint64_t seed) {
  const auto n = testing_support::noise(32, seed);
  std::array<float, 32> out;
  std::copy(n.begin(), n.end(), out.begin());
  return out;
}

}  // namespace

TEST(SincInterpolator, RefusesRatiosThatAreNotPositiveAndFinite) {
  for (double r : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::quiet_NaN()})
    EXPECT_FALSE(SincInterpolator::create(r)) << r;
}

TEST(SincInterpolator, CutoffNarrowsOnlyWhenReadingFaster) {
  const auto half = SincInterpolator::create(0.5), unit = SincInterpolator::create(1.0),
             twice = SincInterpolator::create(2.0);
  EXPECT_EQ(half->cutoff(), 0.9);
  EXPECT_EQ(twice->cutoff(), 0.45);
  // Ratios up to 1 share the cutoff of 0.9, so their rows must be identical; at 2.0 the cutoff is
  // halved to 0.45.
  for (std::size_t r = 0; r < resample::kInterpolatorRows; ++r)
    for (std::size_t k = 0; k < 32; ++k) ASSERT_EQ(half->row(r)[k], unit->row(r)[k]);
}

TEST(SincInterpolator, RowsAreTheNormalisedWindowedSinc) {
  // Row 64 stands for an offset of 64/256 = 0.25, so t is never zero and the formula needs no
  // special case.
  const auto row = resample::sinc_row(64, 0.9);
  double expected[32], sum = 0.0;
  for (int k = 0; k < 32; ++k) {
    const double t = k - 15 - 64.0 / 256.0;
    const double w = 0.42 + 0.5 * std::cos(M_PI * t / 16) + 0.08 * std::cos(2 * M_PI * t / 16);
    expected[k] = w * std::sin(0.9 * M_PI * t) / (M_PI * t);
    sum += expected[k];
  }
  // Dividing by the sum gives the row unit gain.
  for (int k = 0; k < 32; ++k) EXPECT_FLOAT_EQ(row[k], expected[k] / sum);
  // The centre tap of row 0 sits on the point itself: s = cutoff there.
  const auto centre = resample::sinc_row(0, 0.9);
  EXPECT_GT(centre[15], 0.8f);
}

TEST(SincInterpolator, OffsetsBlendRowsAndClamp) {
  const auto interp = SincInterpolator::create(1.0);
  const auto a = taps(1), b = taps(2);
  auto dot = [&](std::size_t r, const std::array<float, 32>& x) {
    float s = 0.0f;
    for (int k = 0; k < 32; ++k) s += interp->row(r)[k] * x[k];
    return s;
  };
  const auto at0 = interp->interpolate(a, b, 0.0);
  EXPECT_EQ(at0.first, dot(0, a));
  EXPECT_EQ(at0.second, dot(0, b));
  // Offset 1.0 ends on row 256, so the table needs one row more than its 256 steps.
  EXPECT_NEAR(interp->interpolate(a, b, 1.0).first, dot(256, a), 1e-6);

  struct Case {
    double f, same_as;
  };
  // Offsets below 0 act as 0, those above 1 act as 1, and NaN acts as 0.
  for (const auto c : {Case{-3.0, 0.0}, Case{7.0, 1.0}, Case{std::nan(""), 0.0}}) {
    EXPECT_EQ(interp->interpolate(a, b, c.f).first, interp->interpolate(a, b, c.same_as).first)
        << c.f;
  }
}

TEST(SincInterpolator, ConstantSignalStaysConstantWithoutAllocating) {
  const auto interp = SincInterpolator::create(1.7);
  std::array<float, 32> ones, zeros{};
  ones.fill(0.5f);
  // Counting starts after create(), whose own allocations are not under test.
  testing_support::AllocationCounter counter;
  float worst = 0.0f;
  // Steps of 1/97 mostly fall between rows: the first is 2.64 rows in, so blending is exercised
  // too.
  for (double f = 0.0; f <= 1.0; f += 1.0 / 97) {
    const auto r = interp->interpolate(ones, zeros, f);
    worst = std::max(worst, std::fabs(r.first - 0.5f));
    if (r.second != 0.0f) worst = 1.0f;
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_LT(worst, 1e-6f);
}
