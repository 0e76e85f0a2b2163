/*
 * Checks the small model that placement is built on: the number of staves, the two-way map between
 * a measure's time fractions and x, and the frames that give the staves their height. The map is a
 * list of points joined by straight lines, and its two lookups must agree even where points share
 * a fraction or an x.
 */
#include "engrave/staff/placement_model.h"

#include <gtest/gtest.h>

#include <limits>

#include "staff_fixtures.h"

namespace engrave {
namespace {

TEST(StaffCount, FollowsTheMostClefsOfAnyMeasureCappedAtTwo) {
  struct Case {
    std::vector<std::size_t> clefs_per_measure;
    std::uint8_t expected;
  };
  // The largest clef count wins and is held between 1 and 2, so 8 gives 2, while no clefs or no
  // measures give 1.
  const Case cases[] = {{{1, 1}, 1}, {{1, 2}, 2}, {{8}, 2}, {{0}, 1}, {{}, 1}};
  for (const Case& c : cases) {
    score::ScorePart part;
    for (std::size_t n : c.clefs_per_measure) {
      score::Measure m = testing::measure();
      m.attributes.clefs.assign(n, score::Clef{});
      part.measures.push_back(m);
    }
    EXPECT_EQ(staff_count(&part), c.expected);
  }
  EXPECT_EQ(staff_count(nullptr), 1);
}

TEST(TimeMap, LooksUpXAndFractionBothWays) {
  // Two points share fraction 0.5, so x jumps from 150 to 160 there.
  const MeasureTimeMap map{{{0.0f, 110.0f}, {0.5f, 150.0f}, {0.5f, 160.0f}, {1.0f, 300.0f}}, 8};
  struct Case {
    float fraction, x;
  };
  // Fraction 0.5 takes the left side of the jump, 150, while 0.75 starts from its right side: 160
  // + 0.5 * 140 = 230. Fractions outside 0 to 1 are held to the end points.
  const Case forward[] = {{-1, 110},    {0, 110}, {0.25f, 130}, {0.5f, 150},
                          {0.75f, 230}, {1, 300}, {1.5f, 300}};
  for (const Case& c : forward) EXPECT_FLOAT_EQ(x_at(map, c.fraction), c.x) << c.fraction;
  // An x inside the jump, such as 155, reads as 0.5.
  const Case backward[] = {{0, 100},     {0, 110}, {0.25f, 130}, {0.5f, 155},
                           {0.75f, 230}, {1, 300}, {1, 400}};
  for (const Case& c : backward) EXPECT_FLOAT_EQ(fraction_at(map, c.x), c.fraction) << c.x;
}

TEST(TimeMap, MapsWithoutPointsAndRepeatedXDoNotDivide) {
  const MeasureTimeMap empty;
  EXPECT_EQ(x_at(empty, 0.5f), 0);
  EXPECT_EQ(fraction_at(empty, 10), 1);
  // Points with equal x would make the interpolation divide by zero, so a wholly flat map answers
  // with its first fraction.
  const MeasureTimeMap flat{{{0.0f, 120.0f}, {0.4f, 120.0f}, {1.0f, 120.0f}}, 4};
  EXPECT_EQ(fraction_at(flat, 120), 0);
  const MeasureTimeMap stalled{{{0.0f, 100.0f}, {0.4f, 120.0f}, {1.0f, 120.0f}}, 4};
  EXPECT_FLOAT_EQ(fraction_at(stalled, 110), 0.2f);
  // Comparisons with NaN are false, so a lookup has to handle it deliberately; here it yields the
  // first point's x.
  EXPECT_FLOAT_EQ(x_at(stalled, std::numeric_limits<float>::quiet_NaN()), 100);
}

TEST(StaffFrames, StackStavesByTheGap) {
  StaffSystem system;
  system.top_y = 50;
  system.first_staff_offset = 30;
  system.staff_gap = 40;
  const auto frames = staff_frames(system, 10, 2);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_FLOAT_EQ(frames[0].top_y, 80);
  // The second staff starts below the first one's height and the gap: 80 + 4 * 10 + 40 = 160.
  EXPECT_FLOAT_EQ(frames[1].top_y, 160);
  EXPECT_FLOAT_EQ(frames[1].staff_space, 10);
}

}  // namespace
}  // namespace engrave
