// Where two lead requests differ: the ranges an edit makes the lead profile
// read again.
#include "ludmark/service/render/lead_request.h"

#include <gtest/gtest.h>

#include <limits>

namespace ludmark {
namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

LeadCorrectionInputs with_curve(std::optional<LeadCurve> curve) {
  LeadCorrectionInputs in;
  if (curve) in.curve = std::make_shared<const LeadCurve>(std::move(*curve));
  return in;
}

TEST(LeadRequestChanges, CurvePointsThatMoveMarkTheirNeighbourhood) {
  const LeadCurve base{{0, 10.0}, {256, 20.0}, {512, kNan}, {768, 30.0}, {1024, 40.0}};
  LeadCurve one = base;
  one[1].cents = 25.0;  // [0, 512)
  LeadCurve two = base;
  two[3].cents = 31.0;  // [512, 1024)
  two[4].cents = 41.0;  // [768, 1025): merged with the one before
  LeadCurve voiced = base;
  voiced[2].cents = 0.0;  // NaN to a value changes
  LeadCurve shorter(base.begin(), base.begin() + 3);
  struct Case {
    std::optional<LeadCurve> stored, current;
    std::vector<FrameSpan> expected;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {}},
      {base, base, {}},  // NaN equals NaN
      {base, one, {{0, 512}}},
      {base, two, {{512, 1025}}},
      {base, voiced, {{256, 768}}},
      {std::nullopt, base, {{0, 1025}}},  // only one curve: all of it
      {base, std::nullopt, {{0, 1025}}},
      {base, shorter, {{0, 1025}}},  // other frames: compared whole
  };
  for (const Case& c : cases) {
    auto out = correction_change_ranges(with_curve(c.stored), with_curve(c.current), nullptr);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, c.expected);
  }
}

TEST(LeadRequestChanges, EntriesAndPointsInOneListOnly) {
  const std::vector<LeadEditEntry> a{{100, 200, 0.5, 0.0}, {300, 400, 2.0, 0.0}};
  std::vector<LeadEditEntry> b{{300, 400, 2.0, 0.0}, {100, 200, 0.5, 0.0}};  // order is no change
  EXPECT_TRUE(edit_entry_change_ranges(a, b).empty());
  b[0].first = 1.0;  // the gain over [300, 400) changed
  b.push_back({150, 250, 1.0, 0.0});
  EXPECT_EQ(edit_entry_change_ranges(a, b), (std::vector<FrameSpan>{{150, 250}, {300, 400}}));
  EXPECT_EQ(edit_entry_change_ranges({}, a), (std::vector<FrameSpan>{{100, 200}, {300, 400}}));

  const std::vector<LeadCorrectionPoint> p{{10, 5.0, 1.0}, {20, 5.0, 1.0}};
  const std::vector<LeadCorrectionPoint> q{{10, 5.0, 0.5}, {20, 5.0, 1.0}};
  EXPECT_EQ(correction_point_change_ranges(p, q), (std::vector<FrameSpan>{{10, 11}}));
  EXPECT_TRUE(correction_point_change_ranges(p, p).empty());
}

}  // namespace
}  // namespace ludmark
