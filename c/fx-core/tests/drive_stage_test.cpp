/*
 * Tests the drive stage from settings to sound: sanitising, the tone filter, the memories of the
 * shaping curves, reset, and bad samples. A stage carries filter, curve and smoother state from
 * call to call and processes in place, so comparisons use two stages given equal histories. The
 * constructor writes the sanitised values back into the record it is given, which is why the tests
 * pass it a separate copy for each stage.
 */
#include "fx/drive_stage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "testing/signals.h"

using namespace fx;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

std::vector<float> driven(DriveStage& stage, std::vector<float> x) {
  stage.process(x);
  return x;
}

double rms(std::span<const float> x) {
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return std::sqrt(sum / static_cast<double>(x.size()));
}

TEST(DriveStage, SanitisesSettingsIntoTheCallersRecord) {
  const float r = 48000.0f;
  struct Case {
    const char* name;
    DriveSettings given, expected;
  };
  // The values are positional, in the order in which the checks below read them. Infinity takes
  // the default while 3e38, being finite, clamps to the top of its range. The tone frequency's top
  // follows the rate: 0.45 x 48000 = 21600 Hz.
  const Case cases[] = {
      {"NaN takes the defaults",
       {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, 1, 2},
       {12, 0, 0.5f, 2400, 12, 1, 0, 750, 1, 2}},
      {"infinities take the defaults",
       {kInf, -kInf, kInf, -kInf, kInf, -kInf, kInf, -kInf, 1, 2},
       {12, 0, 0.5f, 2400, 12, 1, 0, 750, 1, 2}},
      {"3e38 clamps to the tops",
       {3e38f, 3e38f, 3e38f, 3e38f, 3e38f, 3e38f, 3e38f, 3e38f, 200, 200},
       {60, 0.5f, 1, 0.45f * r, 24, 4, 12, 8000, 6, 2}},
      {"below the ranges",
       {-100, -1, -1, 10, -5, -1, -50, 1, 0, 0},
       {-24, -0.5f, 0, 200, 0, 0, -24, 100, 0, 0}},
      {"mid frequency tops out at 8 kHz",
       {12, 0, 0.5f, 2400, 12, 1, 0, 30000, 3, 0},
       {12, 0, 0.5f, 2400, 12, 1, 0, 8000, 3, 0}},
  };
  for (const auto& c : cases) {
    DriveSettings s = c.given;
    DriveStage stage(r, s);
    const DriveSettings& e = c.expected;
    EXPECT_EQ(s.drive_db, e.drive_db) << c.name;
    EXPECT_EQ(s.bias, e.bias) << c.name;
    EXPECT_EQ(s.tone, e.tone) << c.name;
    EXPECT_EQ(s.tone_hz, e.tone_hz) << c.name;
    EXPECT_EQ(s.tone_range_db, e.tone_range_db) << c.name;
    EXPECT_EQ(s.output, e.output) << c.name;
    EXPECT_EQ(s.mid_gain_db, e.mid_gain_db) << c.name;
    EXPECT_EQ(s.mid_hz, e.mid_hz) << c.name;
    EXPECT_EQ(s.curve, e.curve) << c.name;
    EXPECT_EQ(s.oversampling, e.oversampling) << c.name;
    EXPECT_EQ(stage.settings().mid_hz, e.mid_hz) << c.name;
  }
  // At 8 kHz the mid frequency tops out at 0.45 x the raised rate.
  struct Low {
    std::uint8_t oversampling;
    float mid_hz;
  };
  // The raised rates are 8, 16 and 32 kHz, so 0.45 of them gives 3600, 7200 and 14400, the last
  // cut to the fixed 8000. The tone frequency keeps to the base rate and stays at 3600 throughout.
  for (const Low& low : {Low{0, 3600}, Low{1, 7200}, Low{2, 8000}}) {
    DriveSettings s{12, 0, 0.5f, 9000, 12, 1, 0, 9000, 3, low.oversampling};
    DriveStage stage(8000.0f, s);
    EXPECT_EQ(s.mid_hz, low.mid_hz);
    EXPECT_EQ(s.tone_hz, 3600.0f);
  }
  // A NaN rate builds at 48 kHz, a low one at 8 kHz.
  EXPECT_EQ(DriveStage::with_defaults(kNaN).sample_rate(), 48000.0f);
  EXPECT_EQ(DriveStage::with_defaults(100.0f).sample_rate(), 8000.0f);
  EXPECT_EQ(DriveStage::with_defaults(48000.0f).oversampler().factor(), OversampleFactor::X4);
}

// With -24 dB of drive the cubic curve is linear to within 1e-6, so the stage
// shows its tone filter.
TEST(DriveStage, ToneTiltsAboveItsFrequency) {
  // Returns the output level in dB. Slices of 960 stay within the 1024 frames prepared, and the
  // first 4800 samples are dropped so that settling does not count. Comparing with tone 0.5 at the
  // same frequency cancels the drive gain, leaving the tilt of -12 to +12 dB.
  auto level = [](float tone, double frequency) {
    DriveSettings s{-24, 0, tone, 2400, 12, 1, 0, 750, 0, 1};
    DriveStage stage(48000.0f, s);
    stage.prepare(1024);
    std::vector<float> x = testing_support::sine(frequency, 48000.0, 9600, 0.5);
    for (std::size_t at = 0; at < x.size(); at += 960)
      stage.process(std::span<float>(x).subspan(at, 960));
    return 20.0 * std::log10(rms(std::span<const float>(x).subspan(4800)));
  };
  const double flat_high = level(0.5f, 15000.0), flat_low = level(0.5f, 100.0);
  EXPECT_NEAR(flat_high, flat_low, 0.05);  // tone 0.5 is flat
  EXPECT_NEAR(level(0.0f, 15000.0) - flat_high, -12.0, 0.2);
  EXPECT_NEAR(level(1.0f, 15000.0) - flat_high, 12.0, 0.2);
  EXPECT_NEAR(level(0.0f, 100.0) - flat_low, 0.0, 0.1);
}

TEST(DriveStage, ChangedCurveClearsItsMemoriesAndTheSameCurveKeepsThem) {
  // Pairs a curve with one part of the state that it leaves nonzero after noise; without a nonzero
  // value, neither the kept nor the cleared check would prove anything.
  struct Case {
    ShaperCurve curve;
    float (*memory)(const SaturationState&);
  };
  const Case cases[] = {
      {ShaperCurve::SmoothTanh, [](const SaturationState& s) { return s.previous_input; }},
      {ShaperCurve::Tube, [](const SaturationState& s) { return s.knee.previous; }},
      {ShaperCurve::MidDrive, [](const SaturationState& s) { return s.filtered.y1; }},
      {ShaperCurve::Slew, [](const SaturationState& s) { return s.slew.previous; }},
  };
  for (const auto& c : cases) {
    const auto curve = static_cast<std::uint8_t>(c.curve);
    DriveSettings s{6, 0.1f, 0.5f, 2400, 12, 1, 4, 750, curve, 1};
    DriveStage stage(48000.0f, s);
    stage.prepare(256);
    driven(stage, testing_support::noise(256, 3));
    const float held = c.memory(stage.curve_state());
    ASSERT_NE(held, 0.0f) << int(curve);

    // Drive and mid gain change while the curve stays, so its memory must survive configure.
    s.drive_db = 9;
    s.mid_gain_db = 6;
    stage.configure(s);
    EXPECT_EQ(c.memory(stage.curve_state()), held) << int(curve);

    // Curve 1 goes to 2 and the others go to 1, so the curve really changes in each case.
    s.curve = static_cast<std::uint8_t>(curve == 1 ? 2 : 1);
    stage.configure(s);
    EXPECT_EQ(c.memory(stage.curve_state()), 0.0f) << int(curve);
  }
}

TEST(DriveStage, ResetGivesTheOutputOfANewStage) {
  for (std::uint8_t curve = 0; curve <= 6; ++curve) {
    for (std::uint8_t oversampling = 0; oversampling <= 2; ++oversampling) {
      DriveSettings s{18, 0.2f, 0.3f, 3000, 10, 0.8f, 5, 900, curve, oversampling};
      DriveSettings t = s;
      // Both stages are configured to 24 dB and reset, because a new stage that was not reset
      // would still glide up from 18 dB. The noise ahead of that goes through one stage alone, so
      // whatever reset left behind would show.
      DriveStage used(44100.0f, s), fresh(44100.0f, t);
      used.prepare(512);
      fresh.prepare(512);
      driven(used, testing_support::noise(512, 1, 2.0));
      s.drive_db = 24;  // the smoothers jump to the new targets on reset
      t.drive_db = 24;
      used.configure(s);
      fresh.configure(t);
      used.reset();
      fresh.reset();
      const auto in = testing_support::noise(512, 2, 2.0);
      EXPECT_EQ(driven(used, in), driven(fresh, in)) << int(curve) << " " << int(oversampling);
    }
  }
}

TEST(DriveStage, NonFiniteSamplesCountAsZeroAndOutputStaysFinite) {
  DriveSettings s{60, 0.5f, 1, 2400, 24, 4, 12, 8000, 2, 2};
  DriveSettings t = s;
  DriveStage a(48000.0f, s), b(48000.0f, t);
  std::vector<float> bad = testing_support::noise(300, 8, 4.0), zero = bad;
  // Every seventh sample is replaced: index 0 by -infinity, 7 by NaN, 14 by +infinity. The twin
  // input has 0 in the same places, so equal outputs show that a bad sample acts as a zero and
  // leaves no trace in later ones, even with the drive at 60 dB.
  for (std::size_t i = 0; i < bad.size(); i += 7) {
    bad[i] = i % 2 ? kNaN : (i % 3 ? kInf : -kInf);
    zero[i] = 0.0f;
  }
  const auto out = driven(a, bad);
  EXPECT_EQ(out, driven(b, zero));
  for (float y : out) EXPECT_TRUE(std::isfinite(y));
}

}  // namespace
