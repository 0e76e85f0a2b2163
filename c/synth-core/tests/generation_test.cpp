/*
 * Pins sound-generation building blocks to values worked out by hand: oscillator samples, envelope
 * timing, control clamping, polynomial bounds and printed names. Each test builds its own objects,
 * so no state passes between them. The oscillator and envelope tests step one object repeatedly,
 * since each call changes what the next returns.
 */
#include "synth/generation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "dsp/memory/resources.h"
#include "synth/adsr_law.h"

namespace synth {
namespace {

// Leaves the leak, triangle state and sample rate at their defaults; tests that depend on them set
// them afterwards.
BandLimitedOscillator at(Waveform w, float phase, float increment, float width = 0.5f) {
  BandLimitedOscillator o;
  o.waveform = w;
  o.phase = phase;
  o.increment = increment;
  o.pulse_width = width;
  return o;
}

TEST(BandLimitedOscillator, SamplesAgainstHandValues) {
  struct Case {
    const char* name;
    Waveform w;
    float phase, increment, width, value;
  };
  // Near a jump the plain waveform is corrected. At phase 0.005 the ramp 2 * phase - 1 is -0.99;
  // half an increment past the wrap the correction adds 0.25, giving -0.74. The pulse at 0.505
  // sits half an increment past its edge at 0.5, hence -1 + 0.25.
  const Case cases[] = {
      {"saw near the wrap", Waveform::Saw, 0.005f, 0.01f, 0.5f, -0.74f},
      {"saw mid-cycle", Waveform::Saw, 0.5f, 0.01f, 0.5f, 0.0f},
      {"saw before the wrap", Waveform::Saw, 0.995f, 0.01f, 0.5f, 0.99f - 0.25f},
      {"pulse high", Waveform::Pulse, 0.25f, 0.01f, 0.5f, 1.0f},
      {"pulse low", Waveform::Pulse, 0.75f, 0.01f, 0.5f, -1.0f},
      {"pulse at its falling edge", Waveform::Pulse, 0.505f, 0.01f, 0.5f, -1.0f + 0.25f},
      {"sine quarter", Waveform::Sine, 0.25f, 0.01f, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BandLimitedOscillator o = at(c.w, c.phase, c.increment, c.width);
    EXPECT_NEAR(o.sample(), c.value, 2e-6f);
    // One sample advances the phase by one increment and wraps it: 0.995 + 0.01 becomes 0.005.
    EXPECT_NEAR(o.phase, std::fmod(c.phase + c.increment, 1.0f), 1e-7f);
  }
}

TEST(BandLimitedOscillator, TriangleIntegratesTheSquareWithALeak) {
  BandLimitedOscillator o = at(Waveform::Triangle, 0.25f, 0.01f);
  o.triangle_state = 0.0f;
  o.leak = 0.999f;
  EXPECT_FLOAT_EQ(o.sample(), 4.0f * 0.01f * 1.0f);
  // The stored 0.04 is leaked before the next step is added: 0.999 * 0.04 + 0.04 = 0.07996.
  EXPECT_FLOAT_EQ(o.sample(), 4.0f * 0.01f + 0.999f * 0.04f);
  // The state saturates at 2; the output at 1.
  o.triangle_state = 1.99f;
  // 0.999 * 1.99 + 0.04 is about 2.028, so both limits are hit.
  EXPECT_EQ(o.sample(), 1.0f);
  EXPECT_EQ(o.triangle_state, 2.0f);
}

TEST(BandLimitedOscillator, FrequencyIsLimitedAndLeakFollowsIt) {
  BandLimitedOscillator o;
  // 30000 / 48000 would be 0.625, above the 0.45 ceiling.
  o.set_frequency(30000.0f);
  EXPECT_FLOAT_EQ(o.increment, 0.45f);
  EXPECT_FLOAT_EQ(o.leak, 1.0f - 0.25f * 0.45f);
  // NaN selects 440 Hz instead of keeping the previous frequency.
  o.set_frequency(NAN);
  EXPECT_FLOAT_EQ(o.increment, 440.0f / 48000.0f);
  EXPECT_FLOAT_EQ(o.leak, 1.0f - 0.25f * (440.0f / 48000.0f));
  // The larger loss wins: 0.25 * 20 / 48000 is about 0.000104, below the fixed 1 / 7200, about
  // 0.000139.
  o.set_frequency(20.0f);  // the fixed leak takes over at low increments
  EXPECT_FLOAT_EQ(o.leak, 1.0f - 1.0f / (0.15f * 48000.0f));
  o.set_frequency(-5.0f);
  EXPECT_EQ(o.increment, 0.0f);
}

TEST(BandLimitedOscillatorDeath, ABrokenRateAborts) {
  BandLimitedOscillator o;
  o.sample_rate = NAN;
  EXPECT_DEATH(o.set_frequency(440.0f), "min > max");
}

TEST(BinaryThirtyTwoEnvelope, AttackReachesOneAfterItsTime) {
  AdsrControls c{5.0f, 150.0f, 0.7f, 250.0f};
  AdsrLaw env(48000.0f, c, false);
  env.set_stage(AdsrStage::Attack);
  int steps = 0;
  // The step cap ends the loop even if the stage never changes. 5 ms at 48 steps per ms gives the
  // expected 240.
  while (env.stage() == AdsrStage::Attack && steps < 1000) {
    env.next_level();
    ++steps;
  }
  EXPECT_NEAR(steps, 240, 1);
  // Then the decay falls from 1 towards the sustain level within its time.
  int decay = 0;
  while (env.stage() == AdsrStage::Decay && decay < 100000) {
    env.next_level();
    ++decay;
  }
  EXPECT_NEAR(decay, 150 * 48, 2);
}

TEST(BinaryThirtyTwoEnvelope, DecayCoefficientFollowsTheSustainLevel) {
  // ln((1 - S + 0.001) / 0.001): ln(1001) for sustain 0; for sustain 1 the logarithm is
  // 0 and its floor 2^-23 leaves no decay at all (the level already sits at S).
  AdsrControls zero{5.0f, 100.0f, 0.0f, 250.0f};
  AdsrLaw env(48000.0f, zero, false);
  EXPECT_FLOAT_EQ(std::get<AdsrLaw32>(env.law).coefficients[1],
                  1.0f - std::exp(-std::log(1001.0f) / (100.0f * 48.0f)));
  AdsrControls full{5.0f, 100.0f, 1.0f, 250.0f};
  AdsrLaw held(48000.0f, full, false);
  // 2^-23 / 4800 is so small that the exponential rounds to 1 in float, making the coefficient
  // exactly 0.
  EXPECT_EQ(std::get<AdsrLaw32>(held.law).coefficients[1],
            1.0f - std::exp(-0x1p-23f / (100.0f * 48.0f)));
  // The constructor writes the repaired controls back into its argument, which is why bad itself
  // is compared afterwards.
  AdsrControls bad{NAN, -1.0f, 7.0f, 1e9f};
  AdsrLaw sanitized(48000.0f, bad, false);
  EXPECT_EQ(bad, (AdsrControls{5.0f, 1.0f, 1.0f, 30000.0f}));
}

TEST(WavefolderControls, NonFiniteTakesTheDefaultThenClamps) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  EXPECT_EQ((WavefolderControls{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}.sanitized()),
            (WavefolderControls{2.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f}));
  // Infinities take the default, not the nearest limit: +inf gives 2, while the finite 40 below
  // clamps to 32.
  EXPECT_EQ((WavefolderControls{kInf, -kInf, 0.0f, 9.0f, -9.0f, 9.0f}.sanitized()),
            (WavefolderControls{2.0f, 0.0f, 0.01f, 1.0f, -4.0f, 4.0f}));
  EXPECT_EQ((WavefolderControls{40.0f, -9.0f, 5.0f, -1.0f, 0.5f, -0.5f}.sanitized()),
            (WavefolderControls{32.0f, -8.0f, 4.0f, 0.0f, 0.5f, -0.5f}));
}

TEST(PolynomialBounds, RoundUpwardPastTheExactSums) {
  // The bounds sum absolute coefficients: |1| + |-2| = 3 for the value and 1 * |-2| = 2 for the
  // slope. Strict comparisons demand upward rounding, yet empty and all-zero input must stay
  // exactly 0.
  const std::vector<PolynomialPiece> one = {{1.0, -2.0, 0, 0, 0, 0, 0, 0}};
  const PolynomialBounds b = polynomial_bounds(one);
  EXPECT_GT(b.value, 3.0);
  EXPECT_LT(b.value, 3.0 + 1e-14);
  EXPECT_GT(b.slope, 2.0);
  EXPECT_LT(b.slope, 2.0 + 1e-14);
  EXPECT_EQ(polynomial_bounds({}), (PolynomialBounds{0.0, 0.0}));
  const std::vector<PolynomialPiece> zero = {{0, 0, 0, 0, 0, 0, 0, 0}};
  EXPECT_EQ(polynomial_bounds(zero), (PolynomialBounds{0.0, 0.0}));
  // The maximum over pieces; a non-finite coefficient anywhere gives infinity.
  const std::vector<PolynomialPiece> two = {{0.5, 0, 0, 0, 0, 0, 0, 1.0},
                                            {4.0, 0, 0, 0, 0, 0, 0, 0}};
  // The two maxima come from different pieces: value 4 from the second, slope 7 * 1 from the
  // first.
  const PolynomialBounds m = polynomial_bounds(two);
  EXPECT_GT(m.value, 4.0);
  EXPECT_GT(m.slope, 7.0);
  const std::vector<PolynomialPiece> bad = {{1, 0, 0, 0, 0, 0, 0, 0}, {0, NAN, 0, 0, 0, 0, 0, 0}};
  EXPECT_TRUE(std::isinf(polynomial_bounds(bad).value));
  EXPECT_TRUE(std::isinf(polynomial_bounds(bad).slope));
}

TEST(PrintedNames, TwoValuedEnumerationsAndRejectedValues) {
  EXPECT_EQ(name_of(SignalPrecision::LegacyF32), "LegacyF32");
  EXPECT_EQ(name_of(SignalPrecision::Binary64), "Binary64");
  EXPECT_EQ(name_of(CoordinateForm::Polar), "Polar");
  EXPECT_EQ(name_of(CoordinateForm::Cartesian), "Cartesian");
  EXPECT_EQ(name_of(Gating::OneShot), "OneShot");
  EXPECT_EQ(name_of(Gating::Gated), "Gated");
  EXPECT_EQ(dsp::debug_text(dsp::StorageLayoutError::InvalidShape), "InvalidShape");
  EXPECT_EQ(dsp::debug_text(dsp::StorageLayoutError::CapacityOverflow), "CapacityOverflow");
  EXPECT_EQ(debug_text(Invalid<int>{7}), "Invalid(7)");
}

}  // namespace
}  // namespace synth
