#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "fx/compressor.h"
#include "testing/signals.h"

using namespace fx;

namespace {

// The bass take's leveller: -18 dB, 3:1, 40 ms / 160 ms, hard knee.
Compressor bass_leveller(float rate) {
  CompressorSettings s{-18.0f, 3.0f, 40.0f, 160.0f, 0.0f, 0.0f};
  auto c = Compressor::with_rms_window(rate, s);
  EXPECT_TRUE(c.has_value());
  return std::move(*c);
}

TEST(CompressorMono, SilenceReadsMinus200DecibelsAndStaysSilent) {
  Compressor c = bass_leveller(44100.0f);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(c.process_mono(0.0f), 0.0f);
  EXPECT_EQ(c.detector.level_db, -200.0f);
  EXPECT_EQ(c.detector.gain_reduction_db, 0.0f);
}

// A sine of amplitude 1 has an RMS of 0.707 above its 0.7 x peak term, so the
// level is -3 dB: 15 dB over -18 dB at 3:1 is a -10 dB target the gain settles on.
TEST(CompressorMono, SteadySineIsLeveledByItsRms) {
  Compressor c = bass_leveller(48000.0f);
  const auto sine = testing_support::sine(100.0, 48000.0, 48000 * 2, 1.0);
  for (float x : sine) (void)c.process_mono(x);
  EXPECT_NEAR(c.detector.level_db, -3.0103f, 0.01f);
  EXPECT_NEAR(c.detector.gain_reduction_db, -10.0f, 0.05f);
}

TEST(CompressorMono, IsolatedPeakIsDetectedByTheInstantaneousTerm) {
  Compressor c = bass_leveller(44100.0f);
  for (int i = 0; i < 500; ++i) (void)c.process_mono(0.0f);
  (void)c.process_mono(1.0f);
  EXPECT_NEAR(c.detector.level_db, 20.0f * std::log10(0.7f), 1e-4f);
}

// The running sum is replaced by the exact sum when the window wraps: a drift
// planted just before the 4800th sample at 48 kHz is gone after it.
TEST(CompressorMono, WindowWrapReplacesTheRunningSum) {
  Compressor c = bass_leveller(48000.0f);
  ASSERT_EQ(c.window.size(), 4800u);
  const auto noise = testing_support::noise(4800, 3, 0.8);
  for (std::size_t i = 0; i + 1 < noise.size(); ++i) (void)c.process_mono(noise[i]);
  c.sum += 1.0;
  (void)c.process_mono(noise.back());
  EXPECT_EQ(c.position, 0u);
  EXPECT_EQ(c.sum, std::accumulate(c.window.begin(), c.window.end(), 0.0));
  EXPECT_EQ(bass_leveller(1000.0f).window.size(), 100u);
}

TEST(CompressorMono, NonFiniteSamplesComeOutAsZero) {
  Compressor c = bass_leveller(44100.0f);
  for (float x : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                  -std::numeric_limits<float>::infinity()})
    EXPECT_EQ(c.process_mono(x), 0.0f);
  EXPECT_TRUE(std::isfinite(c.sum));
}

// Target gain of each mode at a level given through the instantaneous term alone
// (no window), with an attack of 1 so the gain takes the target at once.
TEST(CompressorMono, TargetGainByMode) {
  struct Case {
    std::uint8_t mode;
    float knee_db, level_db, target_db;
  };
  const Case cases[] =
      {
          {0, 0, -3, -10},    {0, 0, -20, 0},         {3, 0, -30, -8},
          {3, 0, -10, 0},     {2, 0, -30, -80},       {2, 0, -10, 0},
          {0, 6, -18, -0.5f}, {0, 6, -14, -8.0f / 3},  // past the knee: the hard-knee line
      };
  for (const Case& k : cases) {
    CompressorSettings s{-18.0f, 3.0f, 40.0f, 160.0f, k.knee_db, 0.0f};
    Compressor c = Compressor::create(48000.0f, s);
    c.mode = k.mode;
    c.attack = 1.0f;
    const float x = std::pow(10.0f, k.level_db / 20.0f) / 0.7f;
    (void)c.process_mono(x);
    EXPECT_NEAR(c.detector.gain_reduction_db, k.target_db, 1e-3f)
        << "mode " << int(k.mode) << " knee " << k.knee_db << " level " << k.level_db;
  }
}

// Releasing toward a target below the -40 dB floor is 1.5 times faster in mode
// 0 only (mode 1 compresses the same way at the plain release).
TEST(CompressorMono, FastReleaseOnlyInModeZero) {
  struct Case {
    std::uint8_t mode;
    float factor;
  };
  for (const Case& k : {Case{0, 1.5f}, Case{1, 1.0f}}) {
    CompressorSettings s{-18.0f, 3.0f, 40.0f, 160.0f, 0.0f, 0.0f};
    Compressor c = Compressor::create(48000.0f, s);
    c.mode = k.mode;
    c.detector.gain_reduction_db = -90.0f;
    // 75 dB over the threshold: a -50 dB target, above the current -90 dB.
    (void)c.process_mono(std::pow(10.0f, 57.0f / 20.0f) / 0.7f);
    EXPECT_NEAR(c.detector.gain_reduction_db, -90.0f + 40.0f * k.factor * c.release, 1e-3f)
        << "mode " << int(k.mode);
  }
}

TEST(CompressorMono, LinkedPairSharesOneGain) {
  Compressor c = bass_leveller(44100.0f);
  c.attack = 1.0f;
  float left = 1.0f, right = -0.25f;
  c.process_linked(left, right);
  EXPECT_NEAR(c.detector.gain_reduction_db, -12.0f, 1e-4f);
  EXPECT_FLOAT_EQ(left / 1.0f, right / -0.25f);
}

}  // namespace
