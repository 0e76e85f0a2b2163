/*
 * Compares the saturation stage with a double-precision model of the same formulas, then checks
 * its neutral settings, settling behaviour and harmonic content. Each sample is shaped by a biased
 * curve, the clean signal is subtracted, and the high-passed remainder is mixed back onto the
 * input. Both stage and model remember the previous sample and two filter states, so they must see
 * the same samples in the same order. The harmonic tests go through colour_harmonics, which takes
 * a patch, a rate and a level.
 */
#include "fx/mixbus/colour_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testing/signals.h"

namespace fx::mixbus {
namespace {

constexpr float kRate = 48000.0f;

Patch saturating(float asymmetry) {
  Patch p = Patch::default_patch();
  p.set_param(kDrive, 12);
  p.set_param(kSaturationMix, 100);
  p.set_param(kAsymmetry, asymmetry);
  return p;
}

// The stage's formulas in binary64, filter included: the reference for the
// single-precision stage.
struct ReferenceColour {
  double drive, bias, bias_level, gain_norm, mix, previous = 0, ic1 = 0, ic2 = 0, a1, a2, a3, k;
  ReferenceColour(const Patch& p, double rate) {
    // A drive of 12 dB gives a factor of 10^0.6, about 3.98.
    drive = std::pow(10.0, p.values[kDrive] * 0.05);
    bias = p.values[kAsymmetry] * 0.003;
    // This is the curve's value at zero input. Subtracting it keeps silence at zero when the bias
    // is not.
    bias_level = bias / std::sqrt(1 + bias * bias);
    // The inverse of the curve's slope at the bias point times the drive, so small signals come
    // out at unit gain. For a bias of 0.3 the numerator is 1.09^1.5, about 1.138.
    gain_norm = std::pow(1 + bias * bias, 1.5) / drive;
    mix = std::fmin(
        p.param(kColourEnabled) * p.values[kAmount] * 0.01 * p.values[kSaturationMix] * 0.01, 1.0);
    // Coefficients of a state-variable high-pass at 173 Hz, with k as the inverse of Q.
    const double g = std::tan(M_PI * 173.0 / rate);
    k = 1 / 0.70710677;
    a1 = 1 / (1 + g * (g + k));
    a2 = a1 * g;
    a3 = a2 * g;
  }
  double process(double x) {
    const double u1 = bias + drive * x, u0 = bias + drive * previous;
    // sqrt(1 + u²) is the antiderivative of the curve u / sqrt(1 + u²), so the quotient is the
    // curve's mean between two inputs. From u0 = 0 to u1 = 1 it gives 0.414. Equal inputs would
    // divide zero by zero, so the curve itself is used.
    const double s = u1 == u0 ? u1 / std::sqrt(1 + u1 * u1)
                              : (std::sqrt(1 + u1 * u1) - std::sqrt(1 + u0 * u0)) / (u1 - u0);
    // The quotient averages over two samples, so the clean part to remove is the mean of the same
    // two. Subtracting x alone would leave a half-sample difference in the distortion.
    const double e = (s - bias_level) * gain_norm - (x + previous) / 2;
    previous = x;
    const double d = e - ic2, band = a1 * ic1 + a2 * d, low = ic2 + a2 * ic1 + a3 * d;
    // The states are updated only after band and low have been formed from their old values.
    ic1 = 2 * band - ic1;
    ic2 = 2 * low - ic2;
    return x + mix * (e - k * band - low);
  }
};

TEST(MixColour, FollowsTheAntiderivativeSaturatorComputedInDouble) {
  for (float asymmetry : {0.0f, 60.0f, 100.0f}) {
    const Patch p = saturating(asymmetry);
    ColourStage stage(kRate);
    stage.apply(p.to_values());
    ReferenceColour reference(p, kRate);
    const std::vector<float> x = testing_support::noise(6000, 8, 0.9);
    double worst = 0;
    for (float v : x)
      worst = std::fmax(worst, std::fabs(stage.process(0, v) - reference.process(v)));
    EXPECT_LT(worst, 1e-4) << "asymmetry " << asymmetry;
  }
}

TEST(MixColour, NoMixPassesSamplesUntouched) {
  // Each patch zeroes a different factor of the mix, so the distortion is multiplied by zero and
  // the output must equal the input exactly, even above full scale.
  Patch mix_zero = saturating(40), off = saturating(40), silent = saturating(40);
  mix_zero.set_param(kSaturationMix, 0);
  off.set_param(kColourEnabled, 0);
  silent.set_param(kAmount, 0);
  const std::vector<float> x = testing_support::noise(3000, 5, 1.5);
  for (const Patch& p : {mix_zero, off, silent}) {
    ColourStage stage(kRate);
    stage.apply(p.to_values());
    for (unsigned c = 0; c < 2; ++c)
      for (std::size_t n = 0; n < x.size(); ++n) ASSERT_EQ(stage.process(c, x[n]), x[n]) << n;
  }
}

// Equal successive samples take the 0/0 point of the difference quotient; a
// constant's distortion is a constant, which the high-pass then removes.
TEST(MixColour, ConstantInputNeedsNoDivisionAndSettlesToItself) {
  for (float level : {0.0f, 0.7f, -1.3f}) {
    ColourStage stage(kRate);
    stage.apply(saturating(80).to_values());
    float y = 0;
    // Half a second is many time constants of a 173 Hz high-pass, enough for the step at the first
    // sample to die away.
    for (int n = 0; n < 24000; ++n) {
      y = stage.process(1, level);
      ASSERT_TRUE(std::isfinite(y)) << level << " at " << n;
    }
    EXPECT_NEAR(y, level, 1e-5) << level;
  }
}

TEST(MixColour, HarmonicsShowTheSymmetryOfTheCurve) {
  const ColourHarmonics odd = colour_harmonics(saturating(0), kRate, -9);
  EXPECT_EQ(odd.fundamental_hz, 750.0f);
  // At 12 dB of drive the curve squeezes the fundamental too.
  EXPECT_LT(odd.harmonics_db[0], -9.0f);
  EXPECT_GT(odd.harmonics_db[0], -20.0f);
  EXPECT_GT(odd.harmonics_db[2], -60.0f);
  // Index h - 1 holds harmonic h. Without bias the curve is odd and creates odd harmonics only, so
  // the even ones must sit at the numerical floor.
  for (unsigned h = 2; h <= 12; h += 2) EXPECT_LE(odd.harmonics_db[h - 1], -100.0f) << h;

  // Asymmetry 60 shifts the working point by 0.18, which breaks the symmetry and brings in the
  // second and fourth harmonics.
  const ColourHarmonics even = colour_harmonics(saturating(60), kRate, -9);
  EXPECT_GT(even.harmonics_db[1], -60.0f);
  EXPECT_GT(even.harmonics_db[3], -90.0f);
}

TEST(MixColour, HarmonicsOfABypassedPatchAreTheCleanSine) {
  Patch bypassed = saturating(60), colour_off = saturating(60);
  bypassed.set_param(kBypass, 1);
  colour_off.set_param(kColourEnabled, 0);
  for (const Patch& p : {bypassed, colour_off}) {
    const ColourHarmonics h = colour_harmonics(p, kRate, -9);
    EXPECT_EQ(h.output, h.input);
    EXPECT_NEAR(h.harmonics_db[0], -9.0f, 1e-3f);
    for (unsigned k = 2; k <= 12; ++k) EXPECT_NEAR(h.harmonics_db[k - 1], -120.0f, 1e-3f) << k;
  }
  // A NaN level falls back to -9 and 40 is cut to 24. The 125 Hz expected for a rate of 1000 is
  // 8000 / 64, the same ratio as 750 Hz at 48 kHz.
  EXPECT_EQ(colour_harmonics(bypassed, kRate, NAN).level_db, -9.0f);
  EXPECT_EQ(colour_harmonics(bypassed, kRate, 40).level_db, 24.0f);
  EXPECT_EQ(colour_harmonics(bypassed, 1000, -9).fundamental_hz, 125.0f);
}

TEST(MixColourDeathTest, AChannelAboveOneIsABrokenInvariant) {
  ColourStage stage(kRate);
  // EXPECT_DEATH runs the call in a child process and matches the message on its error output, so
  // the test program itself goes on.
  EXPECT_DEATH(stage.process(7, 0.0f), "broken invariant");
}

}  // namespace
}  // namespace fx::mixbus
