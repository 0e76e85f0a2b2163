// The chain's loudness and true-peak readings against outside meters (ffmpeg's
// ebur128 filter and bs1770gain) on 24-bit WAV files written by the WAV writer.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fx/mixbus/mix_chain.h"
#include "support/chain_render.h"
#include "testing/commands.h"
#include "testing/loudness_tools.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"
#include "testing/setup_tools.h"

namespace fx::mixbus {
namespace {

// Renders signals through a MixChain at 48 kHz, writes 24-bit WAV files to a temporary directory
// and compares the chain's own meter reading with what the outside meters report for the same
// file. The first test switches the sections off, so the input can be written to the file and
// still be what the chain metered. The second drives the limiter hard and writes the chain's
// output instead, to check the ceiling from outside. In both, finish_meters is read after the
// whole signal has been rendered.
constexpr std::uint32_t kRate = 48000;

using test::Stereo;

// 20 ms raised-cosine fades at both ends: an abrupt start of a high sine makes
// every interpolator ring, each by its own amount, and the test is about the
// steady signal.
std::vector<float> faded(std::vector<float> x) {
  // 48000 / 50 = 960 frames per fade. The input must hold at least that many samples, as both ends
  // are indexed without a check; under 1920 the two fades would overlap.
  const std::size_t fade = kRate / 50;
  for (std::size_t n = 0; n < fade; ++n) {
    // The gain is 0 at n = 0 and 0.5 at n = 480, so the first and last samples become exactly
    // zero.
    const float g = float(0.5 - 0.5 * std::cos(M_PI * double(n) / double(fade)));
    x[n] *= g;
    x[x.size() - 1 - n] *= g;
  }
  return x;
}

// On the 24-bit grid, so that the file holds exactly what the chain measured.
std::vector<float> on_24_bit_grid(std::vector<float> x) {
  // One step is 1 / 2^23, and a float's 24-bit significand holds such values within ±1 exactly.
  // For example, 0.1 becomes 838861 / 8388608.
  for (float& v : x) v = float(std::round(double(v) * 8388608.0) / 8388608.0);
  return x;
}

using Outside = testing_support::OutsideLoudness;
using testing_support::bs1770gain_loudness;
using testing_support::ffmpeg_loudness;

Patch neutral_patch() {
  Patch p = Patch::default_patch();
  // Relies on the section switches having consecutive ids from kToneEnabled to kLimiterEnabled.
  for (unsigned id = kToneEnabled; id <= kLimiterEnabled; ++id) p.set_param(id, 0);
  return p;
}

TEST(MixChainOutsideMeters, LoudnessAndTruePeakAgreeWithFfmpegAndBs1770gain) {
  const bool have_bs1770gain = testing_support::run_shell("command -v bs1770gain").status == 0;
  constexpr std::size_t kFrames = 8 * kRate;
  struct Case {
    const char* name;
    Stereo signal;
  } cases[] = {
      {"997 Hz at -20 dBFS",
       {testing_support::sine(997, kRate, kFrames, 0.1),
        testing_support::sine(997, kRate, kFrames, 0.1)}},
      {"sines",
       {testing_support::sine(100, kRate, kFrames, 0.5),
        testing_support::sine(5000, kRate, kFrames, 0.2, 1.0)}},
      {"near-quarter-rate sine",
       {testing_support::sine(11990, kRate, kFrames, 0.6, 0.7),
        testing_support::sine(11990, kRate, kFrames, 0.6, 0.7)}},
      {"pink noise",
       {testing_support::pink_noise(kFrames, 11, 0.1),
        testing_support::pink_noise(kFrames, 12, 0.05)}},
  };
  testing_support::TempDir dir;
  for (Case& c : cases) {
    c.signal.left = on_24_bit_grid(faded(c.signal.left));
    c.signal.right = on_24_bit_grid(faded(c.signal.right));
    // A new chain for each case keeps one signal's loudness out of the next reading.
    auto chain = MixChain::create(kRate, neutral_patch());
    const Stereo out = test::render(*chain, c.signal);
    // The file below is written from c.signal, not from out, so the comparison with the meters
    // means something only if the chain left the samples alone.
    ASSERT_EQ(out.left, c.signal.left) << "a neutral chain passes the file's samples";
    const MeterReading reading = chain->finish_meters();
    const auto file = dir / "t.wav";
    test::write_24_bit_wav(file, c.signal, kRate);

    const Outside ffmpeg = ffmpeg_loudness(file);
    // 0.1 is the allowed disagreement and 0.05 is half of ffmpeg's printed step.
    EXPECT_NEAR(reading[kIntegrated], ffmpeg.integrated, 0.1 + 0.05)
        << c.name;  // ffmpeg prints 0.1 steps
    EXPECT_NEAR(reading[kTruePeak], ffmpeg.true_peak, 0.2 + 0.05) << c.name;
    if (have_bs1770gain) {
      const Outside bs = bs1770gain_loudness(file);
      EXPECT_NEAR(reading[kIntegrated], bs.integrated, 0.1) << c.name;
      EXPECT_NEAR(reading[kTruePeak], bs.true_peak, 0.2) << c.name;
    }
  }
  // Reported after the loop, so the ffmpeg comparisons have run for every case even without the
  // second tool.
  if (!have_bs1770gain) SUITE_MISSING_SETUP_TOOL("bs1770gain (ffmpeg alone was compared)");
}

TEST(MixChainOutsideMeters, LimitedLoudProgrammeStaysUnderTheCeilingInFfmpeg) {
  Patch p = Patch::default_patch();
  p.set_param(kLimiterEnabled, 1);
  p.set_param(kCeiling, -1);
  p.set_param(kGain, 12);
  auto chain = MixChain::create(kRate, p);
  Stereo in{testing_support::pink_noise(6 * kRate, 21, 0.2),
            testing_support::pink_noise(6 * kRate, 22, 0.2)};
  // Close to a quarter of the sample rate, a sine's samples can miss its crests by up to 3 dB, so
  // a limiter watching samples alone would let the true peak through.
  const std::vector<float> kick = testing_support::sine(11900, kRate, 6 * kRate, 0.5);
  for (std::size_t n = 0; n < kick.size(); ++n) in.left[n] += kick[n];
  const Stereo out = test::render(*chain, in);
  testing_support::TempDir dir;
  test::write_24_bit_wav(dir / "loud.wav", out, kRate);
  const Outside ffmpeg = ffmpeg_loudness(dir / "loud.wav");
  EXPECT_LE(ffmpeg.true_peak, -1.0);
  // Silence would also stay under the ceiling; this bound makes sure the limiter had loud material
  // to hold.
  EXPECT_GT(ffmpeg.integrated, -12.0) << "the programme is loud";
  EXPECT_LE(chain->finish_meters()[kTruePeak], -1.0f);
}

}  // namespace
}  // namespace fx::mixbus
