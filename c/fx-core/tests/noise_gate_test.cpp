/*
 * Drives a noise gate with hand-made samples and checks its settings, its open or closed state and
 * its gain over time. The gate follows the signal's level with a detector, opens at the threshold,
 * closes at a lower level set by the hysteresis, waits out the hold and then releases towards a
 * floor gain. Most tests configure a gate, push single samples through it and read the state after
 * each step, so the timings are counted in samples at 48 kHz.
 */
#include "fx/noise_gate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace fx;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The gate works in place on a span, here of one sample, so the local copy of x holds the output
// afterwards.
float step(NoiseGate& gate, float x) {
  gate.process({&x, 1});
  return x;
}

TEST(NoiseGate, SanitisesSettingsIntoTheCallersRecord) {
  struct Case {
    const char* name;
    // Values run in the order threshold, hysteresis, attack, hold, release, range, detector
    // release. The configure call writes the corrected values back into the record it is given, so
    // each case passes a copy. The detector release has a floor of 0.1 ms where the other times
    // may be 0.
    GateSettings given, expected;
  };
  const Case cases[] = {
      {"NaN takes the defaults",
       {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN},
       {-50, 4, 1, 20, 80, 80, 15}},
      {"infinities take the defaults",
       {kInf, -kInf, kInf, -kInf, kInf, -kInf, kInf},
       {-50, 4, 1, 20, 80, 80, 15}},
      {"3e38 clamps to the tops",
       {3e38f, 3e38f, 3e38f, 3e38f, 3e38f, 3e38f, 3e38f},
       {0, 24, 100, 2000, 5000, 120, 500}},
      {"below the ranges", {-300, -1, -1, -1, -1, -1, 0}, {-120, 0, 0, 0, 0, 0, 0.1f}},
  };
  for (const auto& c : cases) {
    NoiseGate gate(48000.0f);
    GateSettings s = c.given;
    gate.configure(s);
    const GateSettings& e = c.expected;
    EXPECT_EQ(s.threshold_db, e.threshold_db) << c.name;
    EXPECT_EQ(s.hysteresis_db, e.hysteresis_db) << c.name;
    EXPECT_EQ(s.attack_ms, e.attack_ms) << c.name;
    EXPECT_EQ(s.hold_ms, e.hold_ms) << c.name;
    EXPECT_EQ(s.release_ms, e.release_ms) << c.name;
    EXPECT_EQ(s.range_db, e.range_db) << c.name;
    EXPECT_EQ(s.detector_release_ms, e.detector_release_ms) << c.name;
    EXPECT_EQ(gate.settings().range_db, e.range_db) << c.name;
  }
  // A NaN rate falls to the lower limit of 1000, not to a usual audio rate.
  EXPECT_EQ(NoiseGate(kNaN).sample_rate(), 1000.0f);
  EXPECT_EQ(NoiseGate(10.0f).sample_rate(), 1000.0f);
  NoiseGate gate(48000.0f);
  GateSettings s{-50, 4, 1, 20, 80, 80, 15};
  gate.configure(s);
  // 20 ms at 48 samples each make 960, and a range of 80 dB gives a floor gain of 10^-4.
  EXPECT_EQ(gate.hold_length(), 960u);
  EXPECT_NEAR(gate.floor_gain(), 1e-4f, 1e-9f);
}

// Full range: once the detector has fallen below the close level and the hold
// has run out, the gain falls by 1/3840 per sample and is 0 at the 3840th.
TEST(NoiseGate, FullRangeFallsLinearlyToSilenceInTheReleaseTime) {
  NoiseGate gate(48000.0f);
  // A range of 120 dB is the setting at which the floor is true silence. The 0.1 ms detector
  // release makes the gate close soon after the loud sample, and the 80 ms release is 3840
  // samples.
  GateSettings s{-40, 4, 1, 20, 80, 120, 0.1f};
  gate.configure(s);
  step(gate, 1.0f);
  ASSERT_TRUE(gate.is_open());
  int closed_at = -1, falling_at = -1;
  for (int n = 1; n < 10000 && falling_at < 0; ++n) {
    step(gate, 0.0f);
    if (closed_at < 0 && !gate.is_open()) closed_at = n;
    if (gate.gain() < 1.0f) falling_at = n;
  }
  ASSERT_GT(closed_at, 0);
  EXPECT_EQ(falling_at - closed_at, 960);  // the 20 ms hold
  // The first entry is the gain after the first falling step, already 1 - 1/3840, which is why
  // entry k is compared with k + 1 steps and zero is due at index 3839.
  std::vector<float> gains = {gate.gain()};
  // The comma operator runs the step first and then reads the gain that it left.
  for (int k = 1; k < 3845; ++k) gains.push_back((step(gate, 0.0f), gate.gain()));
  for (int k = 0; k < 3839; ++k) {
    ASSERT_NEAR(gains[k], 1.0f - (k + 1) / 3840.0f, 2e-5f) << k;
    ASSERT_GT(gains[k], 0.0f) << k;
  }
  EXPECT_EQ(gains[3839], 0.0f);
  EXPECT_EQ(gains[3844], 0.0f);
}

TEST(NoiseGate, AttackZeroOpensOnTheFirstSampleAtTheOpenLevel) {
  NoiseGate gate(48000.0f);
  GateSettings s{-20, 4, 0, 20, 80, 60, 15};
  gate.configure(s);
  // A new gate starts at gain 1, so it needs a second of silence to sink to its floor of -60 dB,
  // or 0.001.
  for (int n = 0; n < 48000; ++n) step(gate, 0.0f);
  ASSERT_NEAR(gate.gain(), 1e-3f, 1e-5f);
  const float open_level = std::pow(10.0f, -20.0f / 20.0f);
  // The sample that opens the gate must itself pass at full gain, and a level equal to the
  // threshold counts as open.
  EXPECT_EQ(step(gate, open_level), open_level);
  EXPECT_TRUE(gate.is_open());
}

TEST(NoiseGate, BetweenTheLevelsTheGateKeepsItsState) {
  struct Case {
    const char* name;
    bool start_open;
    float expected_gain;
  };
  const Case cases[] = {{"open stays open", true, 1.0f}, {"closed stays closed", false, 0.01f}};
  // Open at -30 dB, close at -36 dB: a level of -33 dB sits between them.
  const float between = std::pow(10.0f, -33.0f / 20.0f);
  for (const auto& c : cases) {
    NoiseGate gate(48000.0f);
    GateSettings s{-30, 6, 1, 20, 80, 40, 15};
    gate.configure(s);
    if (c.start_open) step(gate, 1.0f);
    // The sign flips with each sample while the magnitude stays constant, so the detector has to
    // follow the absolute value. Two seconds leave time for the hold and release to finish if the
    // gate were to close.
    for (int n = 0; n < 96000; ++n) step(gate, n % 2 ? between : -between);
    EXPECT_EQ(gate.is_open(), c.start_open) << c.name;
    EXPECT_NEAR(gate.gain(), c.expected_gain, 1e-4f) << c.name;
  }
}

// A new gate has unity gain but counts as closed, so no hold applies and the gain drops on the
// very first quiet sample.
TEST(NoiseGate, NewGateReleasesFromTheFirstQuietSample) {
  NoiseGate gate(48000.0f);
  EXPECT_EQ(gate.gain(), 1.0f);
  EXPECT_FALSE(gate.is_open());
  step(gate, 0.0f);
  EXPECT_LT(gate.gain(), 1.0f);
}

TEST(NoiseGate, NonFiniteSamplesCountAsZero) {
  NoiseGate gate(48000.0f);
  step(gate, 1.0f);
  EXPECT_EQ(step(gate, kNaN), 0.0f);
  EXPECT_EQ(step(gate, -kInf), 0.0f);
  EXPECT_EQ(step(gate, 0.5f), 0.5f);  // still open: the bad samples did not trip the detector
}

TEST(NoiseGate, ResetClosesAndRestoresUnityGain) {
  NoiseGate gate(48000.0f);
  step(gate, 1.0f);
  // 20000 samples of silence, about 417 ms, take the gate well past its hold and into release, so
  // the reset has a changed gain to restore.
  for (int n = 0; n < 20000; ++n) step(gate, 0.0f);
  gate.reset();
  EXPECT_EQ(gate.gain(), 1.0f);
  EXPECT_EQ(gate.envelope(), 0.0f);
  EXPECT_FALSE(gate.is_open());
  EXPECT_EQ(gate.settings().threshold_db, -50.0f);
}

}  // namespace
