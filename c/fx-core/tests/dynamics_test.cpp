#include <gtest/gtest.h>

#include <cmath>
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
  EXPECT_FLOAT_EQ(c.envelope_coefficient, 1.0f - std::exp(-1.0f / 120.0f));
}

// With attack coefficient 1 the smoothed reduction equals the static one at once.
float static_reduction_db(float threshold, float ratio, float knee, float input_db) {
  CompressorSettings s{threshold, ratio, 0.01f, 120.0f, knee, 0.0f};
  Compressor c = Compressor::create(48000.0f, s);
  c.attack = 1.0f;
  const float x = std::pow(10.0f, input_db / 20.0f);
  return 20.0f * std::log10(c.gain_for(x, -x));
}

TEST(Compressor, StaticGainReduction) {
  EXPECT_NEAR(static_reduction_db(-20, 4, 0, 0), -15.0f, 1e-4);
  EXPECT_NEAR(static_reduction_db(-20, 4, 6, -20), -0.5625f, 1e-4);
  EXPECT_NEAR(static_reduction_db(-20, 4, 0, -30), 0.0f, 1e-6);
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
  DynamicsStage fast(48000.0f, DynamicsStageSettings{false, {}, 0.95f, 0.0f});  // release 1 ms
  EXPECT_FLOAT_EQ(fast.limiter().fast_release, 1.0f - std::exp(-1.0f / (0.001f * 48000.0f)));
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
  float peak_gain = stage.limiter().gain;
  for (int i = 0; i < 48000; ++i) {
    float a = 0.1f, b = 0.1f;
    stage.process(a, b);
  }
  EXPECT_GT(stage.limiter().gain, peak_gain);
  EXPECT_GT(stage.limiter().gain, 0.9999f);  // f32 steps stall just below unity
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
