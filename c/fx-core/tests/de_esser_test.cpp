/*
 * Tests the de-esser's path from a high-pass detector through level and threshold to a smoothed
 * gain reduction applied to the sample. The detector's memory and gain_reduction_db carry over
 * between samples, so the tests first drive them away from zero and then check what clears them,
 * what keeps them and what they settle on.
 */
#include "fx/de_esser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testing/signals.h"

using namespace fx;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Compares coefficients and leaves out the filter's memory, which the tests check separately
// through x1, y1 and y2.
bool same_design(const Biquad& a, const Biquad& b) {
  return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

TEST(DeEsser, ClampsRateAndDetectorFrequency) {
  struct Case {
    float rate, frequency;
    float expected_rate, expected_frequency;
  };
  // A rate that is not finite becomes 48000 before the range 1000 to 768000 applies. The frequency
  // is then held between 20 Hz and 0.45 x rate, and so is its default of 6000: at 8 kHz a NaN
  // gives 3600.
  const Case cases[] = {
      {48000, 6500, 48000, 6500},  {kNaN, 6500, 48000, 6500},    {100, 6500, 1000, 450},
      {1e7f, 6500, 768000, 6500},  {48000, kNaN, 48000, 6000},   {8000, kNaN, 8000, 3600},
      {48000, 5, 48000, 20},       {48000, 3e38f, 48000, 21600}, {48000, -kInf, 48000, 6000},
      {kInf, 30000, 48000, 21600},
  };
  for (const auto& c : cases) {
    DeEsser d(c.rate, c.frequency);
    EXPECT_EQ(d.sample_rate(), c.expected_rate) << c.rate << " " << c.frequency;
    EXPECT_TRUE(
        same_design(d.detector(), Biquad::high_pass(c.expected_frequency, c.expected_rate, 0.707f)))
        << c.rate << " " << c.frequency;
    EXPECT_EQ(d.threshold_db, -30.0f);
    EXPECT_EQ(d.ratio(), 3.0f);
  }
}

TEST(DeEsser, SetFrequencyRedesignsAndClearsButIgnoresNaN) {
  DeEsser d(48000.0f, 6500.0f);
  // The noise leaves y1 nonzero, so keeping the memory can be told from clearing it.
  for (float x : testing_support::noise(64)) d.process(x);
  const Biquad before = d.detector();
  d.set_frequency(kNaN);
  EXPECT_TRUE(same_design(d.detector(), before));
  EXPECT_EQ(d.detector().y1, before.y1);
  d.set_frequency(50000.0f);
  EXPECT_TRUE(same_design(d.detector(), Biquad::high_pass(21600.0f, 48000.0f, 0.707f)));
  EXPECT_EQ(d.detector().y1, 0.0f);
  EXPECT_EQ(d.detector().x1, 0.0f);
}

// A tone at the Nyquist frequency passes the detector's high-pass at unity, so
// its level is its amplitude: -20 dB, 10 dB over a -30 dB threshold.
TEST(DeEsser, SteadyReductionFollowsTheRatio) {
  DeEsser d(48000.0f, 6500.0f);
  float y = 0.0f;
  // Alternating signs make the Nyquist tone, and half a second lets the smoothing settle. The
  // output should be 0.1 x 10^(-6.67 / 20), about 0.046.
  for (int n = 0; n < 24000; ++n) y = d.process(n % 2 ? 0.1f : -0.1f);
  const float expected_db = -(1.0f - 1.0f / 3.0f) * 10.0f;  // -6.67
  EXPECT_NEAR(d.gain_reduction_db, expected_db, 0.01f);
  EXPECT_NEAR(std::fabs(y), 0.1f * std::pow(10.0f, expected_db / 20.0f), 1e-4f);
  // Below the threshold nothing is reduced once the release has run.
  for (int n = 0; n < 24000; ++n) y = d.process(n % 2 ? 0.01f : -0.01f);
  EXPECT_NEAR(d.gain_reduction_db, 0.0f, 1e-4f);
  EXPECT_NEAR(std::fabs(y), 0.01f, 1e-6f);
}

TEST(DeEsser, SilenceAndNonFiniteSamplesGiveNoReduction) {
  DeEsser d(48000.0f, 6500.0f);
  // The closing 0 shows that no bad sample stayed in the detector.
  for (float x : {0.0f, kNaN, kInf, -kInf, 0.0f}) EXPECT_EQ(d.process(x), 0.0f);
  EXPECT_EQ(d.gain_reduction_db, 0.0f);
  d.gain_reduction_db = kNaN;          // a bad value from outside restarts at 0
  EXPECT_EQ(d.process(0.01f), 0.01f);  // below the threshold
  EXPECT_TRUE(std::isfinite(d.gain_reduction_db));
}

TEST(DeEsser, ResetClearsDetectorAndReduction) {
  DeEsser d(48000.0f, 6500.0f);
  for (int n = 0; n < 1000; ++n) d.process(n % 2 ? 0.5f : -0.5f);
  ASSERT_LT(d.gain_reduction_db, -1.0f);
  d.reset();
  EXPECT_EQ(d.gain_reduction_db, 0.0f);
  EXPECT_EQ(d.detector().x1, 0.0f);
  EXPECT_EQ(d.detector().y2, 0.0f);
}

}  // namespace
