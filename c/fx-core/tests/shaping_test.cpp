/*
 * Checks the saturation curves and the coefficient tables against values worked out by hand or
 * from closed formulas. Blocks are shaped in place, with a state object carrying filter memory
 * from one call to the next. Some tests set fields of that state first, to isolate one part of a
 * curve or to force a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "fx/coefficient_tables.h"
#include "fx/saturation.h"

using namespace fx;

namespace {

// Both the samples and the state are taken by value, so the caller's state never advances: two
// calls with the same state start from the same memory. Tests that need memory to carry over call
// saturate_block directly.
std::vector<float> shaped(std::uint8_t type, float bias, std::vector<float> in,
                          SaturationState state = {}) {
  saturate_block(type, bias, in, state);
  return in;
}

TEST(Saturation, StatelessCurves) {
  // The curve x - x^3 / 24 at its limit x = 2.5, about 1.849. Larger inputs are held there, so
  // 3e38 gives the same value instead of overflowing when cubed.
  const float soft = 2.5f - 15.625f / 24.0f;
  auto t0 = shaped(0, 0, {2.5f, 10.0f, -10.0f, 0.0f, -2.5f, 3e38f});
  EXPECT_FLOAT_EQ(t0[0], soft);
  EXPECT_FLOAT_EQ(t0[1], soft);
  EXPECT_FLOAT_EQ(t0[2], -soft);
  EXPECT_FLOAT_EQ(t0[4], -soft);
  EXPECT_FLOAT_EQ(t0[5], 1.8489583f);
  EXPECT_NEAR(soft, 1.849f, 1e-3);
  auto t6 = shaped(6, 0, {1.0f, 5.0f, 0.0f, -1.0f, -3e38f});
  EXPECT_FLOAT_EQ(t6[0], 1.0f);
  EXPECT_FLOAT_EQ(t6[1], 1.0f);
  EXPECT_EQ(t6[2], 0.0f);
  EXPECT_FLOAT_EQ(t6[3], -1.0f);
  EXPECT_FLOAT_EQ(t6[4], -1.0f);
  EXPECT_EQ(shaped(5, 0, {0.0f})[0], 0.0f);
  EXPECT_EQ(shaped(5, 0.5f, {0.0f})[0], 0.0f);
  // This is 1 - exp(-2x) at x = 0.5, about 0.632. The shaped bias is subtracted so that zero stays
  // zero, which leaves a large input near 1 - 0.632 = 0.368.
  const float s_half = 1.0f - std::exp(-1.0f);
  EXPECT_NEAR(shaped(5, 0.5f, {50.0f})[0], 1.0f - s_half, 1e-6);
}

TEST(Saturation, AntialiasedTanhSettlesOnConstantInput) {
  auto y = shaped(1, 0.0f, std::vector<float>(4, 0.7f));
  EXPECT_NEAR(y[3], std::tanh(0.7f), 1e-6);
  // The memory persists across blocks: a second block of the same constant gives tanh.
  SaturationState s;
  std::vector<float> a(2, 0.3f), b(1, 0.3f);
  saturate_block(1, 0.2f, a, s);
  saturate_block(1, 0.2f, b, s);
  // The bias is added before the tanh and its own tanh taken off afterwards: 0.462 - 0.197 =
  // 0.265.
  EXPECT_NEAR(b[0], std::tanh(0.5f) - std::tanh(0.2f), 1e-6);
  // Silence stays silent from the second sample on: the first still sees the
  // initial previous input 0, not the bias.
  const auto biased = shaped(1, 0.3f, std::vector<float>(4, 0.0f));
  EXPECT_NE(biased[0], 0.0f);
  EXPECT_EQ(biased[1], 0.0f);
  EXPECT_EQ(biased[3], 0.0f);
  EXPECT_EQ(shaped(1, 0.0f, std::vector<float>(3, 0.0f)), std::vector<float>(3, 0.0f));
}

TEST(Saturation, KneeJumpsAtTwo) {
  SaturationState s;
  s.knee.input_gain = 1.0f / 0.8f;  // so that v = x after the asymmetry scaling
  auto below = shaped(2, 0, {2.0f}, s);
  auto above = shaped(2, 0, {2.0001f}, s);
  EXPECT_NEAR(below[0], 2.0f - 8.0f / 12.0f + 32.0f / 120.0f, 1e-5);    // 1.6
  EXPECT_NEAR(above[0], 2.0f - std::exp(-0.0001f) / 2.7182817f, 1e-4);  // ~1.632
}

TEST(Saturation, FilteredTanhRecoversFromNonFiniteOutput) {
  SaturationState s;
  // The previous output starts at 0, and infinity times 0 is NaN, so the very first sample fails.
  // It must come out as 0 with the memory cleared, or the NaN would feed back into later samples.
  s.filtered.a1 = std::numeric_limits<float>::infinity();
  std::vector<float> x = {0.5f};
  saturate_block(3, 0, x, s);  // b0 t - a1 * 0 = NaN
  EXPECT_EQ(x[0], 0.0f);
  EXPECT_EQ(s.filtered.x1, 0.0f);
  s.filtered.a1 = 0.0f;
  std::vector<float> y = {0.5f};
  saturate_block(3, 0, y, s);
  // With a1 at 0 and the memory cleared, no earlier sample contributes and the result is the bare
  // curve, about 0.766.
  EXPECT_NEAR(y[0], std::tanh(3.2f * std::tanh(0.5f)) * 0.85f, 1e-6);
}

TEST(Saturation, SlewShaperSmallStepsFollowInput) {
  SaturationState s;
  s.slew.drive = 1.0f;
  auto y = shaped(4, 0, {0.0005f}, s);
  EXPECT_NEAR(y[0], (std::tanh(0.0005f) * 0.9f + 0.0005f * 0.1f) * 0.8f, 1e-7);
}

TEST(CoefficientTables, KnownValues) {
  std::vector<float> norm;
  formant_normaliser_table(norm, 0, 4, 8);
  EXPECT_FLOAT_EQ(norm[0], 1.0f);
  // Matches x / sin(x) with x = pi * k / 8: pi / 2 at k = 4, and the limit 1 at k = 0, where the
  // quotient itself would be 0 / 0.
  EXPECT_FLOAT_EQ(norm[4], std::numbers::pi_v<float> / 2.0f);

  std::vector<float> taper;
  formant_taper_table(taper, 0, 100, 100);
  for (int k = 0; k <= 55; ++k) EXPECT_EQ(taper[k], 1.0f) << k;
  EXPECT_NEAR(taper[100], 0.0f, 1e-7);
  std::vector<float> one;
  formant_taper_table(one, 0, 0, 0);
  EXPECT_EQ(one[0], 1.0f);

  std::vector<float> taps;
  oversampler_taps(taps, 0, 33, 16.0f, 2.0f);
  ASSERT_EQ(taps.size(), 33u);
  for (int k = 0; k < 16; ++k) EXPECT_FLOAT_EQ(taps[k], taps[32 - k]) << k;
  double i0 = 0, term = 1;  // I0(7) by its series in double
  for (int j = 0; j < 60; ++j) {
    i0 += term;
    term *= (3.5 / (j + 1)) * (3.5 / (j + 1));
  }
  // At the centre tap the window is at its peak, which is I0(7), about 168.6, and is not
  // normalised to 1. The tolerance is scaled by the same factor.
  EXPECT_NEAR(taps[16], 0.435 * i0 / 2.0, 1e-4 * i0);
}

}  // namespace
