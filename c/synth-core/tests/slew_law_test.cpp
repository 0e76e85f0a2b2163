#include "synth/slew_law.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace synth {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(SlewLaw, LinearRiseStepsAndLandsOnTheTarget) {
  SlewLaw law(48000.0f, SlewMode::Linear, {24.0f, 36.0f, 0.0f});
  EXPECT_EQ(law.rise_coefficient, 0.0005);
  const float target = 0x1p-10f;  // exact in binary32, unlike 0.001
  SlewOutput first = law.step({target});
  EXPECT_EQ(first.delta, 0.0005);
  EXPECT_EQ(law.step({target}).value, target);
  // 0.001 rounds above 0.001 in binary32 and is reached on the third sample.
  SlewLaw other(48000.0f, SlewMode::Linear, {24.0f, 36.0f, 0.0f});
  other.step({0.001f});
  other.step({0.001f});
  EXPECT_NE(other.value, static_cast<double>(0.001f));
  other.step({0.001f});
  EXPECT_EQ(other.value, static_cast<double>(0.001f));
}

TEST(SlewLaw, ExponentialCoversItsShareAndNeverPasses) {
  SlewLaw law(48000.0f, SlewMode::Exponential, {0.01f, 250.0f, 0.0f});
  const double c = 1.0 - std::exp(-1000.0 / (static_cast<double>(0.01f) * 48000.0));
  EXPECT_NEAR(law.rise_coefficient, c, 1e-15);
  EXPECT_NEAR(law.rise_coefficient, 0.8755, 1e-4);
  double remaining = 1.0;
  for (int i = 0; i < 40; ++i) {
    const SlewOutput out = law.step({1.0f});
    EXPECT_NEAR(out.delta, remaining * law.rise_coefficient, 1e-15);
    remaining -= out.delta;
    EXPECT_LE(law.value, 1.0);
  }
}

TEST(SlewLaw, FlagsTakePrecedenceInOrder) {
  // Scripted frames: reset edge, jump, hold, slew; a reset held high loads once.
  struct Frame {
    SlewInput input;
    double value;
  };
  SlewLaw law(1000.0f, SlewMode::Linear, {100.0f, 100.0f, 0.5f});  // 0.1 per sample
  const Frame frames[] = {
      {{1.0f, false, false, false}, 0.6},  {{1.0f, true, false, false}, 0.5},  // rising reset loads
      {{1.0f, true, false, false}, 0.6},   // still high: slews again
      {{1.0f, true, false, true}, 0.6},    // held
      {{0.25f, true, true, true}, 0.25},   // jump beats hold
      {{1.0f, false, false, true}, 0.25},  // reset low clears the latch
      {{1.0f, true, true, false}, 0.5},    // new edge beats jump
      {{kNaN, false, false, false}, 0.4},  // non-finite target counts as 0
      {{-5e6f, false, true, false}, -1e6},
  };
  for (const Frame& f : frames) {
    law.step(f.input);
    EXPECT_NEAR(law.value, f.value, 1e-12);
  }
}

TEST(SlewLaw, ConfigureDerivesOnlyChangedCoefficients) {
  SlewLaw law(48000.0f, SlewMode::Linear, {24.0f, 36.0f, 0.0f});
  law.rise_coefficient = 123.0;  // a planted value shows whether rise is derived again
  law.configure({24.0f, 48.0f, 0.0f});
  EXPECT_EQ(law.rise_coefficient, 123.0);
  EXPECT_EQ(law.fall_coefficient, 48.0 / 48000.0);
  law.configure({kNaN, 48.0f, 0.0f});  // NaN -> default 24, unchanged
  EXPECT_EQ(law.rise_coefficient, 123.0);
  law.configure({2e9f, 48.0f, 7e6f});
  EXPECT_EQ(law.rise_coefficient, 1e9 / 48000.0);
  EXPECT_EQ(law.reset_value, 1e6f);
}

TEST(SlewLaw, ModeChangeKeepsValueAndTakesTheNewDefaults) {
  SlewLaw law(48000.0f, SlewMode::Linear, {kNaN, kNaN, 0.25f});
  EXPECT_EQ(law.rise_control, 24.0f);
  EXPECT_EQ(law.fall_control, 36.0f);
  law.compensation = 1e-20;
  law.set_mode(SlewMode::Exponential, {kNaN, kNaN, 0.25f});
  EXPECT_EQ(law.rise_control, 120.0f);
  EXPECT_EQ(law.fall_control, 250.0f);
  EXPECT_EQ(law.rise_coefficient, -std::expm1(-1000.0 / (120.0 * 48000.0)));
  EXPECT_EQ(law.value, 0.25);
  EXPECT_EQ(law.compensation, 0.0);
  EXPECT_EQ(slew_mode_name(law.mode), "Exponential");
  EXPECT_EQ(slew_mode_name(SlewMode::Linear), "Linear");
}

TEST(SlewLaw, SampleRateIsSanitized) {
  EXPECT_EQ(SlewLaw(kNaN, SlewMode::Linear, {}).sample_rate, 48000.0);
  EXPECT_EQ(SlewLaw(0.0f, SlewMode::Linear, {}).sample_rate, 1.0);
  EXPECT_EQ(SlewLaw(1e9f, SlewMode::Linear, {}).sample_rate, 1536000.0);
}

}  // namespace
}  // namespace synth
