/*
 * Tests small numeric helpers that convert, re-expand, narrow and total values. The checks sit on
 * the edges where rounding, NaN, infinity or overflow changes the result: some demand exact
 * values, some a bound on the error and some a reported failure.
 */
#include "synth/phase_reconstruction/numeric_routines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace synth {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(NumericRoutines, ScaledTablesBecomeValuesAndCertifiedEnclosures) {
  std::array<std::int64_t, 64> table{};
  // Entries are integers over a common denominator of 5040, so 5040 gives 1 and -2520 gives -0.5.
  // The flat table is read in rows of two, which puts entry 63 at [31][1].
  table[0] = 5040;
  table[1] = -2520;
  table[63] = 1;
  const auto values = scaled_table_to_f64(table);
  EXPECT_EQ(values[0][0], 1.0);
  EXPECT_EQ(values[0][1], -0.5);
  EXPECT_EQ(values[31][1], 1.0 / 5040.0);

  const auto e = scaled_table_to_enclosures({5040, 0, 1, -7, 0, 0, 0, 0});
  EXPECT_LE(e[0].lower, 1.0);
  EXPECT_GE(e[0].upper, 1.0);
  // An enclosure may widen by at most two representable steps on each side, so it has to be tight
  // as well as contain the value.
  EXPECT_GE(e[0].lower, std::nextafter(std::nextafter(1.0, 0.0), 0.0));
  EXPECT_LE(e[0].upper, std::nextafter(std::nextafter(1.0, 2.0), 2.0));
  // Zero is exact and gets no widening, while 1 / 5040 has no exact binary form and needs a strict
  // interval.
  EXPECT_EQ(e[1].lower, 0.0);
  EXPECT_EQ(e[1].upper, 0.0);
  EXPECT_LT(e[2].lower, e[2].upper);
  EXPECT_LE(e[3].lower, -7.0 / 5040.0);
  EXPECT_GE(e[3].upper, -7.0 / 5040.0);
}

TEST(NumericRoutines, HullFormWidensOrEmptiesNaNBounds) {
  std::array<dsp::Enclosure, 12> e{};
  e[0] = {-1.0, 2.0};
  e[1] = {kNaN, kNaN};
  const auto h = enclosures_to_hull(e, kNaN);
  // Each bound takes two neighbouring slots. A usable bound is repeated in both; a NaN bound
  // becomes -inf and then +inf.
  EXPECT_EQ((std::array<double, 4>{h[0], h[1], h[2], h[3]}),
            (std::array<double, 4>{-1.0, -1.0, 2.0, 2.0}));
  EXPECT_EQ((std::array<double, 4>{h[4], h[5], h[6], h[7]}),
            (std::array<double, 4>{-kInf, kInf, -kInf, kInf}));
  // The twelve enclosures fill slots 0 to 47, and the extra scalar follows under the same rule.
  EXPECT_EQ(h[48], -kInf);
  EXPECT_EQ(h[49], kInf);
  EXPECT_EQ(enclosures_to_hull(e, 0.5)[48], 0.5);
}

TEST(NumericRoutines, ReexpansionMatchesTheShiftedCubic) {
  const std::array<Cubic, 4> cubics = {Cubic{1.0, -2.0, 0.5, 0.25}, Cubic{0.3, 0.0, 0.0, 0.0},
                                       Cubic{-1.5, 2.5, -3.0, 1.0}, Cubic{0.125, 1e-3, 7.0, -2.0}};
  // Shift 0 and scale 1 must return the coefficients exactly, without rounding.
  EXPECT_EQ(reexpand_cubics(cubics, 0.0, 1.0), cubics);
  const double x0 = 0.75, s = 0.5;
  const auto out = reexpand_cubics(cubics, x0, s);
  for (std::size_t i = 0; i < 4; ++i) {
    for (double u : {0.0, 0.3, 1.0, -0.4}) {
      // Coefficients run from the constant term up, and the new cubic at u must equal the old one
      // at x0 + s * u. For the first cubic at u = 0 that is 1 - 1.5 + 0.28125 + 0.10546875 =
      // -0.11328125, its new constant term.
      const double x = x0 + s * u;
      const auto& a = cubics[i];
      const auto& b = out[i];
      EXPECT_NEAR(((b[3] * u + b[2]) * u + b[1]) * u + b[0],
                  ((a[3] * x + a[2]) * x + a[1]) * x + a[0], 1e-14);
    }
  }
}

TEST(NumericRoutines, NarrowingSaturatesAndZeroesNonFiniteValues) {
  const auto out =
      narrow_record_to_f32({1e300, -1e300, kNaN, kInf, -kInf, 0.1, -0.0, 3.4028235e38, 1e-50, 2.5});
  const float big = std::numeric_limits<float>::max();
  // Finite values beyond the float range saturate with their sign, whereas infinities and NaN
  // become 0.
  EXPECT_EQ(out[0], big);
  EXPECT_EQ(out[0], 3.4028235e38f);
  EXPECT_EQ(out[1], -big);
  EXPECT_EQ(out[2], 0.0f);
  EXPECT_EQ(out[3], 0.0f);
  EXPECT_EQ(out[4], 0.0f);
  EXPECT_EQ(out[5], 0.1f);
  // Negative zero compares equal to zero, so only the sign bit shows that it was kept.
  EXPECT_TRUE(std::signbit(out[6]));
  EXPECT_EQ(out[7], big);  // would round to infinity without the clamp
  EXPECT_EQ(out[8], 0.0f);
  EXPECT_EQ(out[9], 2.5f);
}

TEST(NumericRoutines, StorageTotalsReportOverflow) {
  const std::array<dsp::StorageSize, 4> fits = {{{1, 1}, {2, 0}, {3, 2}, {4, 1}}};
  EXPECT_EQ(storage_total4(fits), (dsp::StorageSize{10, 4}));
  // The first three byte counts reach exactly UINT64_MAX, which still fits; the fourth pushes the
  // total over.
  const std::array<dsp::StorageSize, 4> bytes = {{{UINT64_MAX - 2, 0}, {1, 0}, {1, 0}, {1, 0}}};
  const auto overflow = storage_total4(bytes);  // sums to 2^64
  ASSERT_FALSE(overflow);
  EXPECT_EQ(overflow.error(),
            dsp::ResourceError::of_layout(dsp::StorageLayoutError::CapacityOverflow));
  std::array<dsp::StorageSize, 9> allocations{};
  // The large count comes first and the 1 last, so the overflow shows only if the sum runs over
  // all nine entries.
  allocations[0].allocations = UINT64_MAX;
  allocations[8].allocations = 1;
  EXPECT_FALSE(storage_total9(allocations));
  allocations[8].allocations = 0;
  EXPECT_EQ(storage_total9(allocations)->allocations, UINT64_MAX);
}

}  // namespace
}  // namespace synth
