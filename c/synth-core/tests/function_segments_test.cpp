/*
 * Checks how segment rows are read from a flat parameter list by the 64-bit and 32-bit readers. A
 * helper lays out ten leading values and three per segment, and the tests pass that list to the
 * readers with a segment count. They cover the repair of bad fields, the count, and the abort when
 * the list runs short.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "synth/mseg.h"

namespace synth {
namespace {

// Ten settings, then one segment per row of {duration, target, curvature}.
std::vector<double> parameters(const std::vector<MsegSegment64>& rows) {
  std::vector<double> p(10, 0.0);
  for (const MsegSegment64& s : rows) p.insert(p.end(), {s.duration_ms, s.target, s.curvature});
  return p;
}

TEST(FunctionSegments, SanitiseEachFieldInTheTablesPrecision) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    MsegSegment64 raw, expected;
  };
  // An infinite duration becomes the default 100, not the upper limit 60000; finite values clamp
  // to the nearer limit.
  const Case cases[] = {
      {{-5, 0.5, 12}, {0, 0.5, 8}},
      {{70000, 2e6, -9}, {60000, 1000000, -8}},
      {{nan, nan, nan}, {100, 0, 0}},
      {{std::numeric_limits<double>::infinity(), -2e6, 0.1}, {100, -1000000, 0.1}},
  };
  for (const Case& k : cases) {
    const std::vector<double> wide = parameters({k.raw});
    const std::vector<float> narrow(wide.begin(), wide.end());
    EXPECT_EQ(segments64(wide, 1), std::vector<MsegSegment64>{k.expected}) << k.raw.duration_ms;
    // Reading doubles from a float list keeps the float's rounding, so curvature 0.1 comes back as
    // the widened 0.1f.
    const MsegSegment64 widened{k.expected.duration_ms, k.expected.target,
                                static_cast<double>(static_cast<float>(k.expected.curvature))};
    EXPECT_EQ(segments64(narrow, 1), std::vector<MsegSegment64>{widened});
    const MsegSegment n = segments32(narrow, 1).at(0);
    EXPECT_EQ(n, (MsegSegment{static_cast<float>(k.expected.duration_ms),
                              static_cast<float>(k.expected.target),
                              static_cast<float>(k.expected.curvature)}));
  }
}

TEST(FunctionSegments, ReadExactlyTheCountedSegments) {
  const std::vector<double> p = parameters({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  const std::vector<MsegSegment64> two = segments64(p, 2);
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1], (MsegSegment64{4, 5, 6}));
  EXPECT_TRUE(segments64(p, 0).empty());
}

TEST(FunctionSegmentsDeath, AListShorterThanTheSegmentsAborts) {
  // One segment needs 10 + 3 = 13 values; with twelve, its curvature at index 12 is absent.
  const std::vector<float> twelve(12, 0.0f);
  EXPECT_DEATH(segments32(twelve, 1), "parameter index out of range");
  const std::vector<double> thirteen(13, 0.0);
  EXPECT_EQ(segments64(thirteen, 1).size(), 1u);
}

}  // namespace
}  // namespace synth
