/*
 * Drives a stereo compressor one frame at a time and reads its public fields to check the
 * settings, the gain in decibels and the samples it rewrites in place. The gain moves towards a
 * target set by level, threshold and ratio, so the tests either run until it settles or set
 * gain_db by hand and check a single step.
 */
#include "fx/peak_compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testing/signals.h"

using namespace fx;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Share of the distance to the target covered per sample. 10 ms at 48 kHz is 480 samples, about
// 0.0021; times under one sample count as one, which gives 1 - 1/e, about 0.632.
float coefficient(float ms, float rate) {
  return 1.0f - std::exp(-1.0f / std::max(ms * rate / 1000.0f, 1.0f));
}

TEST(PeakCompressor, ConstructionTakesFiniteSettingsOnly) {
  struct Case {
    const char* name;
    float rate, threshold, ratio, attack_ms, release_ms;
    float expected_rate, expected_threshold, expected_ratio, expected_attack, expected_release;
  };
  // A non-finite time gives a coefficient of 0, not that of a default time, whereas finite values
  // are raised to their lower limits. A threshold of -200 dB is kept as it is.
  const Case cases[] = {
      {"plain", 48000, -18, 2.5f, 10, 90, 48000, -18, 2.5f, coefficient(10, 48000),
       coefficient(90, 48000)},
      {"NaN everywhere", kNaN, kNaN, kNaN, kNaN, kNaN, 48000, -20, 4, 0, 0},
      {"infinities", kInf, -kInf, kInf, kInf, -kInf, 48000, -20, 4, 0, 0},
      {"low values", 0, -200, 0.5f, 0, -5, 1, -200, 1, coefficient(1, 1), coefficient(1, 1)},
      {"times below a sample", 48000, -20, 4, 0.001f, 0.0f, 48000, -20, 4, 1.0f - std::exp(-1.0f),
       1.0f - std::exp(-1.0f)},
  };
  for (const auto& c : cases) {
    PeakCompressor k(c.rate, c.threshold, c.ratio, c.attack_ms, c.release_ms);
    EXPECT_EQ(k.sample_rate, c.expected_rate) << c.name;
    EXPECT_EQ(k.threshold_db, c.expected_threshold) << c.name;
    EXPECT_EQ(k.ratio, c.expected_ratio) << c.name;
    EXPECT_FLOAT_EQ(k.attack, c.expected_attack) << c.name;
    EXPECT_FLOAT_EQ(k.release, c.expected_release) << c.name;
    EXPECT_EQ(k.makeup, 1.0f) << c.name;
    EXPECT_EQ(k.gain_db, 0.0f) << c.name;
  }
}

TEST(PeakCompressor, SettersIgnoreNonFiniteValues) {
  PeakCompressor k(48000.0f, -18.0f, 2.5f, 10.0f, 90.0f);
  k.set_threshold(kNaN);
  k.set_ratio(kInf);
  k.set_makeup_db(kNaN);
  EXPECT_EQ(k.threshold_db, -18.0f);
  EXPECT_EQ(k.ratio, 2.5f);
  EXPECT_EQ(k.makeup, 1.0f);
  k.set_ratio(0.2f);
  EXPECT_EQ(k.ratio, 1.0f);
  // Makeup is given in decibels but stored as a linear factor: 100 dB would be 100000 and stops at
  // 1000, and the low end stops at 1e-6.
  k.set_makeup_db(100.0f);
  EXPECT_EQ(k.makeup, 1000.0f);
  k.set_makeup_db(-3e38f);
  EXPECT_FLOAT_EQ(k.makeup, 1e-6f);
  k.set_makeup_db(6.0f);
  EXPECT_FLOAT_EQ(k.makeup, std::pow(10.0f, 0.3f));
}

TEST(PeakCompressor, SteadyGainFollowsTheRatio) {
  struct Case {
    float ratio, over_db, expected_db;
  };
  // The target is -over * (1 - 1 / ratio): 12 dB over at ratio 4 gives -9 dB. Ratio 1 or a level
  // below the threshold gives 0.
  const Case cases[] = {{4, 12, -9}, {2, 6, -3}, {1, 30, 0}, {4, -6, 0}};
  for (const auto& c : cases) {
    PeakCompressor k(48000.0f, -20.0f, c.ratio, 5.0f, 50.0f);
    const float x = std::pow(10.0f, (-20.0f + c.over_db) / 20.0f);
    float l = 0.0f, r = 0.0f;
    // One second is 200 times the 5 ms attack, so the gain has settled. The samples are loaded
    // afresh each time because process overwrites them.
    for (int n = 0; n < 48000; ++n) {
      l = x;
      r = n % 2 ? -x : x * 0.5f;  // the louder channel decides
      k.process(l, r);
    }
    EXPECT_NEAR(k.gain_db, c.expected_db, 1e-3f) << c.ratio << " " << c.over_db;
    EXPECT_NEAR(l, x * std::pow(10.0f, c.expected_db / 20.0f), 1e-5f) << c.ratio;
  }
}

TEST(PeakCompressor, RatioOneAndSilenceNeverReduce) {
  PeakCompressor one(48000.0f, -40.0f, 1.0f, 1.0f, 50.0f);
  PeakCompressor quiet(48000.0f, -20.0f, 4.0f, 1.0f, 50.0f);
  const auto loud = testing_support::noise(4800, 3, 4.0);
  for (float x : loud) {
    float l = x, r = -x;
    one.process(l, r);
    ASSERT_EQ(one.gain_db, 0.0f);
    ASSERT_EQ(l, x);
    float a = 0.0f, b = 0.0f;
    quiet.process(a, b);
    ASSERT_EQ(quiet.gain_db, 0.0f);
  }
}

TEST(PeakCompressor, DeepTargetsReleaseOneAndAHalfTimesFaster) {
  struct Case {
    float target_db;  // the level's target gain
    float factor;     // of the release coefficient
  };
  const Case cases[] = {{-50, 1.5f}, {-30, 1.0f}};
  for (const auto& c : cases) {
    // Ratio 2: a level 2 x |target| over the threshold asks for target dB.
    PeakCompressor k(48000.0f, -120.0f, 2.0f, 10.0f, 90.0f);
    // Starting below both targets makes the step a release. For the target -50 the level is -20
    // dB, 100 dB over the threshold, and the step is 10 dB * release * 1.5.
    k.gain_db = -60.0f;
    float l = std::pow(10.0f, (-120.0f - 2.0f * c.target_db) / 20.0f), r = 0.0f;
    k.process(l, r);
    EXPECT_NEAR(k.gain_db, -60.0f + (60.0f + c.target_db) * k.release * c.factor, 1e-4f)
        << c.target_db;
  }
}

TEST(PeakCompressor, NonFiniteSamplesAndGainRestartAtZero) {
  PeakCompressor k(48000.0f, -20.0f, 4.0f, 10.0f, 90.0f);
  float l = kNaN, r = kInf;
  k.process(l, r);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(r, 0.0f);
  float huge = 3e38f, small = -1.0f;  // a target near -600 dB, still finite
  k.process(huge, small);
  EXPECT_TRUE(std::isfinite(huge) && std::isfinite(small));
  // 3e38 is about 770 dB, so the target is near -592 dB; one attack step of 0.0021 from 0 dB
  // already passes -1 dB.
  EXPECT_LT(k.gain_db, -1.0f);
  k.gain_db = kNaN;
  // 0.01 is -40 dB, under the threshold, so a gain restarted at 0 stays there and the sample
  // passes unchanged.
  float a = 0.01f, b = 0.0f;
  k.process(a, b);
  EXPECT_EQ(k.gain_db, 0.0f);
  EXPECT_EQ(a, 0.01f);
  k.gain_db = -12.0f;
  k.reset();
  EXPECT_EQ(k.gain_db, 0.0f);
}

}  // namespace
