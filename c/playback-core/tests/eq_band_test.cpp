#include "playback/eq_band.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "glide_time.h"
#include "playback/smoothed_value.h"

using namespace playback;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(EqBand, ClampsSettings) {
  auto band = EqBand::create(44100, {30000, 40, 0, BiquadKind::Peak});
  EXPECT_DOUBLE_EQ(band.settings.frequency_hz, 19845.0);
  EXPECT_EQ(band.settings.gain_db, 24.0);
  EXPECT_EQ(band.settings.q, 0.1);
  EXPECT_EQ(EqBand::create(44100, {kNaN, 0, 1, BiquadKind::Peak}).settings.frequency_hz, 1000.0);
  EXPECT_EQ(EqBand::create(NAN, {}).sample_rate, 48000.0);
  EXPECT_EQ(EqBand::create(1000, {}).sample_rate, 8000.0);
}

TEST(EqBand, SetRedesignsOnlyOnChangeAndKeepsState) {
  auto band = EqBand::create(48000, {1000, 3, 1, BiquadKind::Peak});
  band.state[0] = 0.5;
  band.coefficients.b0 = 42.0;  // a marker that survives an unchanged set
  band.set({1000, 3, 1, BiquadKind::Peak});
  EXPECT_EQ(band.coefficients.b0, 42.0);
  band.set({1000, 6, 1, BiquadKind::Peak});
  EXPECT_EQ(band.coefficients, design_peak(1000, 6, 48000, 1));
  EXPECT_EQ(band.state[0], 0.5);
  band.reset_state();
  EXPECT_EQ(band.state[0], 0.0);
}

TEST(CompressorSettingUpdates, ClampAndKeepDetector) {
  fx::CompressorSettings s;
  fx::Compressor c = fx::Compressor::create(48000, s);
  c.detector.gain_reduction_db = -3.0f;
  fx::CompressorSettings next{NAN, 0.5f, 0.0f, NAN, NAN, NAN};
  update_compressor_settings(c, next);
  EXPECT_EQ(next.threshold_db, -20.0f);
  EXPECT_EQ(next.ratio, 1.0f);
  EXPECT_EQ(next.attack_ms, 0.01f);
  EXPECT_EQ(next.release_ms, 120.0f);
  EXPECT_EQ(next.knee_db, 6.0f);
  EXPECT_EQ(next.makeup_db, 0.0f);
  EXPECT_EQ(c.settings.ratio, 1.0f);
  EXPECT_EQ(c.detector.gain_reduction_db, -3.0f);

  // The coefficients follow the clamped record at the compressor's own rate: the
  // 0.01 ms attack takes a 0 dB peak most of the way to its -15 dB reduction in
  // one sample (the 10 ms it replaces would cover 0.2 %).
  fx::CompressorSettings fast{-20.0f, 4.0f, 0.0f, 120.0f, 0.0f, 0.0f};
  update_compressor_settings(c, fast);
  c.detector.gain_reduction_db = 0.0f;
  (void)c.gain_for(1.0f, 1.0f);
  EXPECT_LT(c.detector.gain_reduction_db, -0.85f * 15.0f);
  EXPECT_GT(c.detector.gain_reduction_db, -15.0f);
}

TEST(CompressorSettingSmoothers, TwelveMillisecondGlide) {
  auto sm = compressor_setting_smoothers(fx::CompressorSettings{}, 48000);
  // 12 ms: 576 samples at 48 kHz to cover 1 - 1/e of a step.
  SmoothedValue glide = sm[0];
  glide.target = 0.0f;  // from the -20 dB threshold
  auto step = [&] { return glide.current += (glide.target - glide.current) * glide.coefficient; };
  EXPECT_NEAR(glide_test::time_constant_samples(-20.0f, 0.0f, step), 576, 1);
  EXPECT_EQ(sm[1].current, 4.0f);
  EXPECT_EQ(sm[1].target, 4.0f);
}

}  // namespace
