/*
 * Feeds a stereo limiter frame by frame and checks its public state after each step. A frame over
 * the ceiling drops the gain at once to what brings the louder channel down to it, then the gain
 * may hold, and it climbs back to 1 by a release coefficient that can slow under sustained
 * limiting. Settings pass through configure, which also writes the values it really uses back to
 * the caller. The last test measures a whole limited signal with the external sox program.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "fx/limiter.h"
#include "testing/commands.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

using namespace fx;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(PeakLimiter, SanitisesSettingsIntoTheCallersRecord) {
  struct Case {
    const char* name;
    LimiterSettings given, expected;
    float ceiling;
    std::uint32_t hold;
  };
  // Non-finite fields fall back to defaults, and finite ones clamp to their range. Hold becomes
  // whole samples: 10.01 ms * 48 = 480.48, so 480. The default of -0.445528 dB is the linear
  // ceiling 0.95.
  const Case cases[] = {
      {"NaN takes the defaults", {kNaN, kNaN, kNaN, kNaN}, {-0.445528f, 60, 0, 0}, 0.95f, 0},
      {"infinities take the defaults",
       {kInf, -kInf, kInf, -kInf},
       {-0.445528f, 60, 0, 0},
       0.95f,
       0},
      {"3e38 clamps to the tops", {3e38f, 3e38f, 3e38f, 3e38f}, {0, 1000, 100, 100}, 1.0f, 4800},
      {"below the ranges", {-40, 1, -5, -5}, {-18, 5, 0, 0}, std::pow(10.0f, -18.0f / 20.0f), 0},
      {"hold to the nearest sample",
       {-6, 60, 10.01f, 50},
       {-6, 60, 10.01f, 50},
       std::pow(10.0f, -6.0f / 20.0f),
       480},
  };
  for (const auto& c : cases) {
    PeakLimiter l(48000.0f, 0.95f, 60.0f);
    // A copy, because configure overwrites the record with the cleaned values that are compared
    // below.
    LimiterSettings s = c.given;
    l.configure(s);
    EXPECT_EQ(s.ceiling_db, c.expected.ceiling_db) << c.name;
    EXPECT_EQ(s.release_ms, c.expected.release_ms) << c.name;
    EXPECT_EQ(s.hold_ms, c.expected.hold_ms) << c.name;
    EXPECT_EQ(s.adaptive_release_percent, c.expected.adaptive_release_percent) << c.name;
    EXPECT_EQ(l.ceiling, c.ceiling) << c.name;
    EXPECT_EQ(l.hold_length, c.hold) << c.name;
    EXPECT_FLOAT_EQ(l.fast_release,
                    1.0f - std::exp(-1.0f / (c.expected.release_ms / 1000.0f * 48000.0f)))
        << c.name;
    EXPECT_EQ(l.adaptive_amount, c.expected.adaptive_release_percent * 0.01f) << c.name;
  }
}

TEST(PeakLimiter, ConstructionClampsRateCeilingAndRelease) {
  struct Case {
    float rate, ceiling, release_ms;
    float expected_rate, expected_ceiling, expected_release_ms;
  };
  // The constructor's limits differ from those of configure: its ceiling is linear, from 0.01 to
  // 1, and its release runs from 1 to 5000 ms, not from 5 to 1000.
  const Case cases[] = {
      {48000, 0.95f, 60, 48000, 0.95f, 60},
      {kNaN, kNaN, kNaN, 48000, 0.95f, 60},
      {10, 2, 0, 1000, 1, 1},
      {1e9f, 0.001f, 1e6f, 768000, 0.01f, 5000},
      {-kInf, kInf, -kInf, 48000, 0.95f, 60},
  };
  for (const auto& c : cases) {
    PeakLimiter l(c.rate, c.ceiling, c.release_ms);
    EXPECT_EQ(l.sample_rate, c.expected_rate);
    EXPECT_EQ(l.ceiling, c.expected_ceiling);
    EXPECT_FLOAT_EQ(l.fast_release,
                    1.0f - std::exp(-1.0f / (c.expected_release_ms / 1000.0f * c.expected_rate)));
    EXPECT_EQ(l.hold_length, 0u);
    EXPECT_EQ(l.adaptive_amount, 0.0f);
    EXPECT_EQ(l.gain, 1.0f);
  }
}

TEST(PeakLimiter, OverCeilingFrameLeavesExactlyAtTheCeiling) {
  PeakLimiter l(48000.0f, 0.95f, 60.0f);
  float a = 0.3f, b = -0.95f;  // at the ceiling: unchanged
  l.process(a, b);
  EXPECT_EQ(a, 0.3f);
  EXPECT_EQ(b, -0.95f);
  float left = 1.9f, right = -0.95f;  // twice the ceiling
  l.process(left, right);
  // 0.95 / 1.9 = 0.5, and the one gain applies to both channels, which keeps the stereo balance:
  // the right channel drops to -0.475 although it was not over by itself.
  EXPECT_EQ(l.gain, 0.5f);
  EXPECT_EQ(left, 0.95f);
  EXPECT_EQ(right, -0.475f);
  float bad = kNaN, inf = -kInf;
  l.process(bad, inf);
  EXPECT_EQ(bad, 0.0f);
  EXPECT_EQ(inf, 0.0f);
}

TEST(PeakLimiter, ReleasesWithTheFastCoefficientAndSnapsToUnity) {
  PeakLimiter l(48000.0f, 0.95f, 60.0f);
  float left = 1.9f, right = 0.0f;
  l.process(left, right);
  float expected = 0.5f;
  for (int n = 0; n < 100; ++n) {
    float a = 0.1f, b = 0.1f;
    l.process(a, b);
    // The gain moves first and is then applied to the same frame. With 60 ms, or 2880 samples, the
    // coefficient is about 0.00035, so the first step goes from 0.5 to about 0.50017.
    expected = std::min(1.0f, expected + (1.0f - expected) * l.fast_release);
    ASSERT_EQ(l.gain, expected) << n;
    ASSERT_EQ(a, 0.1f * expected) << n;
  }
  // So close to 1 the plain step would add about 2e-10, less than float can resolve here, and the
  // gain would stall just below unity. The snap is what ends the release and lets samples through
  // unchanged.
  l.gain = 0.9999995f;
  float a = 0.1f, b = 0.1f;
  l.process(a, b);
  EXPECT_EQ(l.gain, 1.0f);
  EXPECT_EQ(a, 0.1f);
}

TEST(PeakLimiter, HoldKeepsTheGainThenReleases) {
  PeakLimiter l(48000.0f, 0.95f, 60.0f);
  LimiterSettings s{-0.445528f, 60, 10, 0};
  l.configure(s);
  float left = 1.9f, right = 0.0f;
  l.process(left, right);
  // 10 ms at 48 kHz is 480 frames at the held gain, counted after the frame that went over; the
  // next frame is the first to release.
  for (int n = 0; n < 480; ++n) {
    float a = 0.1f, b = 0.1f;
    l.process(a, b);
    ASSERT_EQ(l.gain, 0.5f) << n;
  }
  float a = 0.1f, b = 0.1f;
  l.process(a, b);
  EXPECT_GT(l.gain, 0.5f);
  // A shorter hold cuts a running counter.
  l.process(left = 1.9f, right = 0.0f);
  s.hold_ms = 1;
  l.configure(s);
  // The last loud frame started a hold of 480 samples, and 1 ms allows 48.
  EXPECT_EQ(l.hold_counter, 48u);
}

TEST(PeakLimiter, SustainedLimitingSlowsTheAdaptiveRelease) {
  PeakLimiter l(48000.0f, 0.95f, 60.0f);
  LimiterSettings s{-0.445528f, 60, 0, 100};
  l.configure(s);
  for (int n = 0; n < 48000; ++n) {
    float a = 1.9f, b = -1.9f;
    l.process(a, b);
  }
  EXPECT_NEAR(l.activity, 1.0f, 1e-3f);
  const float before = l.gain;
  float a = 0.1f, b = 0.1f;
  l.process(a, b);
  // With the adaptive amount at 100 percent and activity near 1, the release runs on the slow
  // coefficient alone.
  EXPECT_NEAR(l.gain, before + (1.0f - before) * l.slow_release, 1e-6f);
  s.adaptive_release_percent = 0;
  l.configure(s);
  EXPECT_EQ(l.activity, 0.0f);
}

TEST(PeakLimiter, ResetRestoresUnityGain) {
  PeakLimiter l(48000.0f, 0.95f, 60.0f);
  LimiterSettings s{-3, 60, 20, 50};
  l.configure(s);
  float a = 4.0f, b = 4.0f;
  l.process(a, b);
  l.reset();
  EXPECT_EQ(l.gain, 1.0f);
  EXPECT_EQ(l.activity, 0.0f);
  EXPECT_EQ(l.hold_counter, 0u);
  // Reset clears the running state but keeps the settings: 20 ms is still 960 samples.
  EXPECT_EQ(l.hold_length, 960u);
}

// Loud stereo noise through the default limiter, measured by sox.
TEST(PeakLimiter, LimitedLoudNoisePeaksAtTheCeilingBySox) {
  PeakLimiter l(48000.0f, 0.95f, 60.0f);
  const auto left = testing_support::noise(48000, 21, 4.0);
  const auto right = testing_support::noise(48000, 22, 4.0);
  std::vector<float> interleaved;
  for (std::size_t n = 0; n < left.size(); ++n) {
    float a = left[n], b = right[n];
    l.process(a, b);
    interleaved.push_back(a);
    interleaved.push_back(b);
  }
  testing_support::TempDir dir;
  const auto path = dir / "limited.raw";
  {
    // The inner scope closes the stream, so all samples are on disk before sox opens the file.
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(interleaved.data()),
            static_cast<std::streamsize>(interleaved.size() * sizeof(float)));
  }
  // Raw data has no header, so format, rate and channel count must be spelled out. The stats
  // effect reports on the error stream, hence the redirection.
  const std::string command = "sox -t f32 -r 48000 -c 2 '" + path.string() + "' -n stats 2>&1";
  const std::string report = testing_support::run_shell(command).output;
  const auto at = report.find("Pk lev dB");
  ASSERT_NE(at, std::string::npos) << report;
  // The label is 9 characters long, and stod skips the blanks before the number.
  const double peak_db = std::stod(report.substr(at + 9));  // the overall column comes first
  EXPECT_LE(peak_db, -0.4455) << report;
  // The lower bound catches a limiter that turns loud peaks down further than the ceiling asks.
  EXPECT_GT(peak_db, -0.6) << report;
}

}  // namespace
