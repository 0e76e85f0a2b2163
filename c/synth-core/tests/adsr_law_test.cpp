#include "synth/adsr_law.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace synth {
namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(AdsrControls, DefaultsThenClamps) {
  struct Case {
    AdsrControls in, out;
  };
  const Case cases[] = {
      {{0.0f, 0.0f, -1.0f, 0.0f}, {0.5f, 1.0f, 0.0f, 2.0f}},
      {{kInf, kNaN, kNaN, -kInf}, {5.0f, 150.0f, 0.7f, 250.0f}},
      {{1e6f, 1e6f, 2.0f, 1e6f}, {20000.0f, 20000.0f, 1.0f, 30000.0f}},
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_adsr_controls(c.in), c.out);
}

TEST(AdsrLaw, CreationSanitizesInPlaceAndRaisesTheRate) {
  AdsrControls c{0.0f, kNaN, 0.5f, 100.0f};
  AdsrLaw law(1000.0f, c, false);
  EXPECT_EQ(c, (AdsrControls{0.5f, 150.0f, 0.5f, 100.0f}));
  EXPECT_EQ(std::get<AdsrLaw32>(law.law).sample_rate, 8000.0f);
  AdsrControls d{};
  EXPECT_EQ(std::get<AdsrLaw64>(AdsrLaw(kNaN, d, true).law).sample_rate, 48000.0);
  EXPECT_EQ(AdsrLaw(1000.0f, d, true).stage(), AdsrStage::Idle);
}

TEST(AdsrLaw, AttackFollowsTheOnePoleCurve) {
  for (bool wide : {true, false}) {
    AdsrControls c{0.0f, 150.0f, 0.5f, 250.0f};  // attack raised to 0.5 ms: n = 24
    AdsrLaw law(48000.0f, c, wide);
    law.set_stage(AdsrStage::Attack);
    for (int m = 1; m < 24; ++m) {
      const double expected = 1.3 * (1.0 - std::pow(0.3 / 1.3, m / 24.0));
      EXPECT_NEAR(law.next_level(), expected, wide ? 1e-7 : 1e-5) << m;
    }
    // The level crosses 1.0 at the 24th step (or one rounding later).
    float level = law.next_level();
    if (level < 1.0f) level = law.next_level();
    EXPECT_EQ(level, 1.0f);
    EXPECT_EQ(law.stage(), AdsrStage::Decay);
  }
}

TEST(AdsrLaw, DefaultAttackForInfiniteControl) {
  AdsrControls c{kInf, 150.0f, 0.5f, 250.0f};
  AdsrLaw law(48000.0f, c, true);
  EXPECT_EQ(c[0], 5.0f);
  EXPECT_EQ(std::get<AdsrLaw64>(law.law).coefficients[0],
            -std::expm1(-1.4663370687934272 / (5.0 * 48.0)));
}

TEST(AdsrLaw, FullSustainUsesTheFloorAndLeavesDecayAtOnce) {
  for (bool wide : {true, false}) {
    AdsrControls c{5.0f, 150.0f, 1.0f, 250.0f};
    AdsrLaw law(48000.0f, c, wide);
    if (wide) {
      EXPECT_EQ(std::get<AdsrLaw64>(law.law).coefficients[1],
                -std::expm1(-2.220446049250313e-16 / 7200.0));
    } else {
      EXPECT_EQ(std::get<AdsrLaw32>(law.law).coefficients[1],
                1.0f - std::exp(-1.1920928955078125e-07f / 7200.0f));
    }
    law.set_stage(AdsrStage::Attack);
    while (law.stage() == AdsrStage::Attack) law.next_level();
    EXPECT_EQ(law.next_level(), 1.0f);
    EXPECT_EQ(law.stage(), AdsrStage::Sustain);
  }
}

TEST(AdsrLaw, DecayReachesSustainInTheAuthoredTime) {
  for (bool wide : {true, false}) {
    AdsrControls c{5.0f, 10.0f, 0.5f, 250.0f};  // 480 samples of decay
    AdsrLaw law(48000.0f, c, wide);
    law.set_stage(AdsrStage::Decay);
    if (wide)
      std::get<AdsrLaw64>(law.law).level = 1.0;
    else
      std::get<AdsrLaw32>(law.law).level = 1.0f;
    int steps = 0;
    while (law.stage() == AdsrStage::Decay && steps < 1000) {
      law.next_level();
      ++steps;
    }
    EXPECT_NEAR(steps, 480, 1) << wide;
    // Binary64 snaps onto the sustain level when it steps past it from above.
    if (wide) {
      EXPECT_EQ(std::get<AdsrLaw64>(law.law).level, 0.5);
    }
  }
}

TEST(AdsrLaw, ReleaseEndsAtItsFloor) {
  for (bool wide : {true, false}) {
    AdsrControls c{5.0f, 150.0f, 1.0f, 2.0f};  // 96 samples of release
    AdsrLaw law(48000.0f, c, wide);
    if (wide)
      std::get<AdsrLaw64>(law.law).level = 1.0;
    else
      std::get<AdsrLaw32>(law.law).level = 1.0f;
    law.set_stage(AdsrStage::Release);
    float last = 1.0f;
    int steps = 0;
    float before_end = 1.0f;
    while (law.stage() == AdsrStage::Release && steps < 1000) {
      before_end = last;
      last = law.next_level();
      ++steps;
    }
    EXPECT_EQ(last, 0.0f);
    // Binary64 reaches 0 after the authored 96 samples; binary32 stops at 0.0001,
    // which the same curve reaches after 96 ln(5000.5) / ln(10001) = 88.8 samples.
    EXPECT_NEAR(steps, wide ? 96 : 89, 1);
    // Binary32 ends once at or below 0.0001, binary64 only at or below 0: the last
    // level before the end is above the floor.
    EXPECT_GT(before_end, wide ? 0.0f : 0.0001f);
  }
}

TEST(AdsrLaw, PrecisionsAgreeAlongAWholeEnvelope) {
  AdsrControls a{3.0f, 40.0f, 0.6f, 80.0f};
  AdsrControls b = a;
  AdsrLaw wide(44100.0f, a, true);
  AdsrLaw narrow(44100.0f, b, false);
  for (AdsrLaw* law : {&wide, &narrow}) law->set_stage(AdsrStage::Attack);
  for (int i = 0; i < 8000; ++i) {
    if (i == 5000) {
      for (AdsrLaw* law : {&wide, &narrow}) law->set_stage(AdsrStage::Release);
    }
    const float x = wide.next_level();
    const float y = narrow.next_level();
    ASSERT_NEAR(x, y, 2e-4) << i;
  }
}

TEST(AdsrLaw, ReconfigureKeepsLevelAndStage) {
  for (bool wide : {true, false}) {
    AdsrControls c{5.0f, 150.0f, 0.5f, 250.0f};
    AdsrLaw law(48000.0f, c, wide);
    law.set_stage(AdsrStage::Attack);
    for (int i = 0; i < 10; ++i) law.next_level();
    const float level = law.next_level();
    AdsrControls next{kNaN, 20.0f, 0.25f, 2.0f};
    law.reconfigure(next);
    EXPECT_EQ(next[0], 5.0f);
    EXPECT_EQ(law.stage(), AdsrStage::Attack);
    law.set_stage(AdsrStage::Idle);
    EXPECT_EQ(law.next_level(), level);
  }
}

}  // namespace
}  // namespace synth
