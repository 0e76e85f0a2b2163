/*
 * Checks how a pitch shift in semitones is corrected for varispeed and kept in a cell. Playing at
 * half speed lowers the sound by an octave, so 12 semitones are added to make up for it. The
 * correction can be made when the shift is stored or again, for another speed, when it is read.
 */
#include "playback/pitch_cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(PitchCell, StartsAtZero) {
  EXPECT_EQ(playback::PitchCell{}.load(), 0.0f);
}

TEST(PitchCell, StoresPitchCompensatedForVarispeed) {
  struct Case {
    float pitch;
    double speed;
    float expected;
  };
  // The result is pitch - 12 * log2(speed), held to -24..24: pitch -20 at speed 2 gives -32, which
  // becomes -24. A non-finite pitch counts as 0, so infinity at half speed gives 12.
  const Case cases[] = {
      {0.0f, 1.0, 0.0f},
      {0.0f, 0.5, 12.0f},
      {0.0f, 2.0, -12.0f},
      {0.0f, 0.25, 24.0f},
      {12.0f, 0.25, 24.0f},  // 12 + 24 = 36, limited to 24
      {-20.0f, 2.0, -24.0f},
      {0.0f, 4.0, -12.0f},  // speed limited to 2.0
      {0.0f, 0.0, 24.0f},   // and to 0.25 from below
      {0.0f, -3.0, 24.0f},
      {5.0f, kNaN, 5.0f},  // no compensation for a non-finite speed
      {5.0f, kInf, 5.0f},
      {5.0f, -kInf, 5.0f},
      {std::numeric_limits<float>::quiet_NaN(), 1.0, 0.0f},
      {std::numeric_limits<float>::infinity(), 0.5, 12.0f},
      {3.5f, 1.0, 3.5f},
  };
  for (const auto& c : cases) {
    playback::PitchCell cell;
    playback::store_compensated_pitch(cell, c.pitch, c.speed);
    EXPECT_FLOAT_EQ(cell.load(), c.expected) << "pitch " << c.pitch << " speed " << c.speed;
  }
}

TEST(PitchCell, CompensatesForTheSpeedTheRendererPlays) {
  playback::PitchCell cell;
  cell.store_for_speed(2.0f, 1.0);
  EXPECT_FLOAT_EQ(cell.load(), 2.0f);
  EXPECT_FLOAT_EQ(cell.load_at_speed(0.5), 14.0f);
  EXPECT_FLOAT_EQ(cell.load_at_speed(1.0), 2.0f);
  cell.store(-3.0f);  // a shift stored as it is ignores the speed
  EXPECT_FLOAT_EQ(cell.load_at_speed(0.5), -3.0f);
}

TEST(PitchCell, CompensationIsTakenInSinglePrecision) {
  // 12 * log2(0.75f) computed in float, not in double.
  const float s = 0.75f;
  EXPECT_EQ(playback::compensated_pitch(0.0f, 0.75), 0.0f - 12.0f * std::log2(s));
}

}  // namespace
