/*
 * Checks how the powers of a stereo band become balance, side share, levels in decibels and a
 * phase warning, first for single bands and then for the whole array.
 */
#include "nattle/views/stereo_readings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace nattle::views {
namespace {

TEST(NattleStereoReadings, ReadingsByBandPowers) {
  const float s = 2e-4f;  // L = R = 1e-4: -40 dB, audible
  struct Case {
    const char* what;
    StereoBandInput in;
    float balance, side, level_db, mid_db;
    bool warning;
  };
  // Level is the mean of the two powers: left only gives 0.5e-4, or -43.01 dB. The mid level is
  // relative to that, so left only reads -3.01 dB and mono 0. The last row is out of phase too,
  // but at -70 dB it is too quiet to warn.
  const Case cases[] = {
      {"silence", {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f, -120.0f, 0.0f, false},
      {"left only", {1e-4f, 0.0f, 0.0f}, -1.0f, std::sqrt(0.5f), -43.0103f, -3.0103f, false},
      {"right only", {0.0f, 1e-4f, 0.0f}, 1.0f, std::sqrt(0.5f), -43.0103f, -3.0103f, false},
      {"mono", {1e-4f, 1e-4f, s / 2}, 0.0f, 0.0f, -40.0f, 0.0f, false},
      {"out of phase", {1e-4f, 1e-4f, -s / 2}, 0.0f, 1.0f, -40.0f, -120.0f, true},
      {"quiet out of phase", {1e-7f, 1e-7f, -1e-7f}, 0.0f, 1.0f, -70.0f, -120.0f, false},
  };
  for (const Case& c : cases) {
    const StereoBandReading r = stereo_band_reading(c.in);
    EXPECT_NEAR(r.balance, c.balance, 1e-5f) << c.what;
    EXPECT_NEAR(r.side, c.side, 1e-5f) << c.what;
    EXPECT_NEAR(r.level_db, c.level_db, 1e-3f) << c.what;
    EXPECT_NEAR(r.mid_db, c.mid_db, 1e-3f) << c.what;
    EXPECT_EQ(r.warning, c.warning) << c.what;
  }
}

TEST(NattleStereoReadings, BadPowersStayFinite) {
  const float nan = std::nanf("");
  // The rows are NaN, negative powers, and a third value far larger than the two powers allow.
  for (const StereoBandInput& in :
       {StereoBandInput{nan, nan, nan}, StereoBandInput{-1.0f, -1.0f, 0.0f},
        StereoBandInput{1e-20f, 0.0f, 1.0f}}) {
    const StereoBandReading r = stereo_band_reading(in);
    EXPECT_TRUE(std::isfinite(r.balance) && std::isfinite(r.side) && std::isfinite(r.level_db) &&
                std::isfinite(r.mid_db));
  }
}

TEST(NattleStereoReadings, AllBandsReadInOrder) {
  std::array<StereoBandInput, kStereoBands> bands{};
  // Only band 7 has power, so its neighbours show that no reading slips to another index.
  bands[7] = {1e-4f, 0.0f, 0.0f};
  const auto readings = stereo_band_readings(bands);
  EXPECT_EQ(readings[7].balance, -1.0f);
  EXPECT_EQ(readings[6].balance, 0.0f);
  EXPECT_EQ(readings[8].level_db, -120.0f);
}

}  // namespace
}  // namespace nattle::views
