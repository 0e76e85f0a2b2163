#include "nattle/service/scope/saturation_curves.h"

#include <gtest/gtest.h>

#include <vector>

namespace nattle {
namespace {

LevelQueue queue_of(const std::vector<float>& stage_levels_db) {
  LevelQueue q;
  for (float x : stage_levels_db) {
    LevelRecord r;
    r.stage_level_db = x;
    q.push(r);
  }
  return q;
}

TEST(SaturationCurves, OneCurvePerRecentSmoothedLevel) {
  std::vector<float> fading(96, -61.0f);  // oldest first
  for (std::size_t i = 88; i < 96; ++i) fading[i] = -120.0f;
  std::vector<float> many(600, -20.0f);
  many[0] = -5.0f;  // beyond the newest 96 records: not heard any more
  struct Case {
    const char* name;
    std::vector<float> levels;
    std::vector<float> curve_levels;  // newest first
  } cases[] = {
      {"empty", {}, {-9.0f}},
      {"steady", std::vector<float>(96, -20.0f), std::vector<float>(18, -20.0f)},
      {"long", many, std::vector<float>(18, -20.0f)},
      {"ten records", std::vector<float>(10, -20.0f), {-20.0f, -20.0f, -20.0f}},
      {"quiet", std::vector<float>(96, -70.0f), {-9.0f}},
      // The newest two samples fell below -62 dB, the third (8 records back) did not.
      {"fading", fading, std::vector<float>(16, -61.0f)},
  };
  const auto patch = fx::mixbus::Patch::default_patch();
  for (const Case& c : cases) {
    const auto curves = saturation_curves(queue_of(c.levels), patch, 48000);
    ASSERT_EQ(curves.size(), c.curve_levels.size()) << c.name;
    for (std::size_t i = 0; i < curves.size(); ++i)
      EXPECT_EQ(curves[i].level_db, c.curve_levels[i]) << c.name << " " << i;
  }
}

TEST(SaturationCurves, SmoothingRisesFastAndFallsSlowly) {
  // Oldest first; samples are taken after the newest record and 4 and 8 records back.
  const std::vector<float> levels = {-40.0f, -40.0f, -40.0f, -40.0f, -40.0f,
                                     -40.0f, -40.0f, -40.0f, -10.0f};
  const auto curves =
      saturation_curves(queue_of(levels), fx::mixbus::Patch::default_patch(), 44100);
  ASSERT_EQ(curves.size(), 3u);
  EXPECT_EQ(curves[2].level_db, -40.0f);  // the first record is taken as it is
  EXPECT_FLOAT_EQ(curves[0].level_db, -40.0f + 30.0f * 0.67f);
  EXPECT_FLOAT_EQ(curves[0].fundamental_hz, 44100.0f / 64.0f);

  const std::vector<float> falling = {-10.0f, -40.0f};
  const auto down = saturation_curves(queue_of(falling), fx::mixbus::Patch::default_patch(), 48000);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_FLOAT_EQ(down[0].level_db, -10.0f - 30.0f * 0.045f);
}

}  // namespace
}  // namespace nattle
