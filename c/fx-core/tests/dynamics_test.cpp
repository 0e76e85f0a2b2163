#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "fx/dynamics_stage.h"
#include "testing/allocation_counter.h"

using namespace fx;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(Compressor, SanitisesSettingsIntoCallersRecord) {
  CompressorSettings s{kNaN, 0.5f, 5000.0f, 0.0f, 100.0f, -100.0f};
  Compressor c = Compressor::create(kNaN, s);
  EXPECT_EQ(s.threshold_db, -20.0f);
  EXPECT_EQ(s.ratio, 1.0f);
  EXPECT_EQ(s.attack_ms, 1000.0f);
  EXPECT_EQ(s.release_ms, 1.0f);
  EXPECT_EQ(s.knee_db, 48.0f);
  EXPECT_EQ(s.makeup_db, -24.0f);
  EXPECT_EQ(c.sample_rate, 1000.0f);
}

// With attack coefficient 1 the smoothed reduction equals the static one at once.
float static_reduction_db(float threshold, float ratio, float knee, float input_db) {
  CompressorSettings s{threshold, ratio, 0.01f, 120.0f, knee, 0.0f};
  Compressor c = Compressor::create(48000.0f, s);
  c.attack = 1.0f;
  const float x = std::pow(10.0f, input_db / 20.0f);
  return 20.0f * std::log10(c.gain_for(x, -x));
}

// Threshold -20 dB, ratio 4 (slope -0.75): a 6 dB knee spans -23..-17 dB, where the
// reduction is the quadratic -0.75 (x + 3)^2 / 12 of the excess x; outside it the
// hard-knee line. Points off the centre tell a wrong knee width.
TEST(Compressor, StaticGainReduction) {
  struct Case {
    float knee, input_db, reduction_db;
  };
  const Case cases[] = {
      {0, 0, -15.0f},     {0, -30, 0.0f},     {6, -24, 0.0f},     {6, -23, 0.0f},
      {6, -22, -0.0625f}, {6, -20, -0.5625f}, {6, -18, -1.5625f}, {6, -17, -2.25f},
      {6, -16, -3.0f},    {12, -26, 0.0f},    {12, -20, -1.125f}, {12, -14, -4.5f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(static_reduction_db(-20, 4, c.knee, c.input_db), c.reduction_db, 1e-4)
        << "knee " << c.knee << " dB, input " << c.input_db << " dB";
  }
}

// After a 0 dB burst holds -15 dB of reduction (threshold -20, ratio 4, no knee),
// silence lets the reduction decay with the release time as its time constant: it
// is back above -3 dB after ln(15 / 3) of them. A NaN rate runs at 1000 Hz.
TEST(Compressor, ReleaseTimeToMinusThreeDecibels) {
  struct Case {
    float rate, release_ms, effective_rate;
  };
  const Case cases[] = {
      {48000, 120, 48000}, {44100, 1, 44100}, {48000, 1000, 48000}, {kNaN, 50, 1000}};
  for (const Case& c : cases) {
    CompressorSettings s{-20.0f, 4.0f, 0.01f, c.release_ms, 0.0f, 0.0f};
    Compressor compressor = Compressor::create(c.rate, s);
    for (int i = 0; i < 64; ++i) (void)compressor.gain_for(1.0f, -1.0f);
    ASSERT_NEAR(compressor.detector.gain_reduction_db, -15.0f, 1e-3);
    std::uint32_t samples = 0;
    while (compressor.detector.gain_reduction_db < -3.0f && samples < 10'000'000) {
      (void)compressor.gain_for(0.0f, 0.0f);
      ++samples;
    }
    const double expected = std::log(5.0) * c.release_ms / 1000.0 * c.effective_rate;
    EXPECT_NEAR(samples, expected, 2.0 + 0.005 * expected) << c.release_ms << " ms at " << c.rate;
  }
}

TEST(DynamicsStage, ClampsRateCeilingAndRelease) {
  struct Case {
    float rate, ceiling, release;
    float want_rate, want_ceiling;
  };
  const Case cases[] = {
      {kNaN, 2.0f, 0.0f, 48000.0f, 1.0f},
      {500.0f, 0.001f, 60.0f, 1000.0f, 0.01f},
      {1e6f, kNaN, 60.0f, 768000.0f, 0.95f},
  };
  for (const auto& c : cases) {
    DynamicsStage stage(c.rate, DynamicsStageSettings{false, {}, c.ceiling, c.release});
    EXPECT_EQ(stage.limiter().sample_rate, c.want_rate);
    EXPECT_EQ(stage.limiter().ceiling, c.want_ceiling);
  }
}

// A peak that pulls the limiter's gain to -6 dB is followed by a quiet signal: the
// gain returns toward unity with the release time as its time constant, and is
// back at -3 dB after ln(0.5 / (1 - 10^(-3/20))) of them. The stage holds the
// release within 1..5000 ms (60 ms when not finite).
TEST(DynamicsStage, LimiterReleaseTimeToMinusThreeDecibels) {
  struct Case {
    float release_ms, effective_ms;
  };
  const Case cases[] = {{0.0f, 1.0f}, {60.0f, 60.0f}, {kNaN, 60.0f}, {9000.0f, 5000.0f}};
  const float minus_three_db = std::pow(10.0f, -3.0f / 20.0f);
  for (const Case& c : cases) {
    DynamicsStage stage(48000.0f, DynamicsStageSettings{false, {}, 0.95f, c.release_ms});
    float l = 1.9f, r = 1.9f;
    stage.process(l, r);
    ASSERT_EQ(stage.limiter().gain, 0.5f);
    std::uint32_t samples = 0;
    while (stage.limiter().gain < minus_three_db && samples < 10'000'000) {
      float a = 0.01f, b = 0.01f;
      stage.process(a, b);
      ++samples;
    }
    const double expected =
        std::log(0.5 / (1.0 - minus_three_db)) * c.effective_ms / 1000.0 * 48000.0;
    EXPECT_NEAR(samples, expected, 2.0 + 0.005 * expected) << c.release_ms << " ms";
  }
}

TEST(Limiter, DefaultCeilingIsExactlyPointNineFive) {
  PeakLimiter l(48000.0f, 1.0f, 60.0f);
  LimiterSettings nan{kNaN, kNaN, kNaN, kNaN};
  l.configure(nan);
  EXPECT_EQ(l.ceiling, 0.95f);
  EXPECT_EQ(l.hold_length, 0u);
  LimiterSettings s{-6.0f, 60.0f, 10.0f, 50.0f};
  l.configure(s);
  EXPECT_NEAR(l.ceiling, 0.501187f, 1e-6);
  EXPECT_EQ(l.hold_length, 480u);
  EXPECT_EQ(l.adaptive_amount, 0.5f);
}

TEST(Limiter, HoldsOutputUnderCeilingAndRecovers) {
  DynamicsStage stage(48000.0f, DynamicsStageSettings{});
  float l = 2.0f, r = -3.0f;
  stage.process(l, r);
  EXPECT_LE(std::fabs(l), 0.95f);
  EXPECT_EQ(r, -0.95f);
  const float peak_gain = stage.limiter().gain;
  EXPECT_FLOAT_EQ(peak_gain, 0.95f / 3.0f);  // the loudest channel lands on the ceiling
  // The 60 ms release: one time constant (2880 samples) covers 1 - 1/e of the way
  // back, five cover all but e^-5, one second all but what single precision keeps.
  const float at_one = 1.0f - (1.0f - peak_gain) * std::exp(-1.0f);
  const float at_five = 1.0f - (1.0f - peak_gain) * std::exp(-5.0f);
  float a = 0.1f, b = 0.1f;
  for (int i = 1; i <= 48000; ++i) {
    a = b = 0.1f;
    stage.process(a, b);
    if (i == 2880) {
      EXPECT_NEAR(stage.limiter().gain, at_one, 1e-3f);
    } else if (i == 5 * 2880) {
      EXPECT_NEAR(stage.limiter().gain, at_five, 1e-4f);
    }
  }
  EXPECT_NEAR(stage.limiter().gain, 1.0f, 1e-4f);  // f32 steps stall just below unity
  EXPECT_LE(stage.limiter().gain, 1.0f);
  EXPECT_EQ(a, 0.1f * stage.limiter().gain);
}

TEST(DynamicsStage, NonFiniteInputIsSilenceAndNothingAllocates) {
  DynamicsStageSettings settings;
  settings.compressor_enabled = true;
  DynamicsStage stage(44100.0f, settings);
  testing_support::AllocationCounter counter;
  float l = kNaN, r = std::numeric_limits<float>::infinity();
  stage.process(l, r);
  for (int i = 0; i < 1000; ++i) {
    float a = 0.9f, b = -0.9f;
    stage.process(a, b);
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(l, 0.0f);
  EXPECT_EQ(r, 0.0f);
}

}  // namespace
