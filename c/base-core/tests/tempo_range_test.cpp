/*
 * Checks two fixed tempo ranges with values at, just past and far from their ends, including
 * infinities and NaN. Each value is tried as double and, except for the plain clamp, as float too.
 */
#include "base/tempo_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace base {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(TempoRange, TakesAHostTempoOnlyWhenFiniteAndWithinBothEnds) {
  struct Case {
    double bpm;
    bool taken;
  };
  const Case cases[] = {{19.999, false},  {20.0, true},  {120.0, true}, {320.0, true},
                        {320.001, false}, {kNaN, false}, {kInf, false}, {-kInf, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(kHostTempoRange.holds(c.bpm), c.taken) << c.bpm;
    // The near misses survive narrowing: floats near 320 lie about 0.00003 apart, so 320.001 stays
    // above the end.
    EXPECT_EQ(kHostTempoRange.holds(static_cast<float>(c.bpm)), c.taken) << c.bpm;
  }
}

TEST(TempoRange, ClampsIntoTheScoreRangeAndDefaultsWhatIsNotFinite) {
  struct Case {
    double bpm;
    double clamped;             // NaN: stays NaN
    double clamped_or_default;  // the default for what is not finite
  };
  const Case cases[] = {{5.0, 20.0, 20.0},     {20.0, 20.0, 20.0},    {187.5, 187.5, 187.5},
                        {300.0, 300.0, 300.0}, {320.0, 300.0, 300.0}, {kInf, 300.0, 120.0},
                        {-kInf, 20.0, 120.0},  {kNaN, kNaN, 120.0}};
  for (const Case& c : cases) {
    const double clamped = kScoreTempoRange.clamp(c.bpm);
    // NaN never equals itself, so a NaN result needs its own test. An infinity clamps to the
    // nearer end here, but takes the default of 120 below.
    EXPECT_TRUE(clamped == c.clamped || (std::isnan(clamped) && std::isnan(c.clamped))) << c.bpm;
    EXPECT_EQ(kScoreTempoRange.clamp_or_default(c.bpm), c.clamped_or_default) << c.bpm;
    EXPECT_EQ(kScoreTempoRange.clamp_or_default(static_cast<float>(c.bpm)),
              static_cast<float>(c.clamped_or_default))
        << c.bpm;
  }
}

}  // namespace
}  // namespace base
