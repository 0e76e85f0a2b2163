// The assistant's three sounds rendered through the mix chain and read back by
// outside tools: ffmpeg's true-peak meter and sox's statistics on 24-bit WAV files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fx/mixbus/mix_chain.h"
#include "nattle/api/mix_assist.h"
#include "nattle/model/program.h"
#include "support/chain_render.h"
#include "testing/commands.h"
#include "testing/loudness_tools.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace nattle {
namespace {

namespace mb = fx::mixbus;
constexpr std::uint32_t kRate = 48000;

using mb::test::render;
using mb::test::Stereo;

using testing_support::number_after;

double ffmpeg_true_peak(const std::filesystem::path& file) {
  return testing_support::ffmpeg_loudness(file).true_peak;
}

std::string sox_stats(const std::filesystem::path& file) {
  return testing_support::checked_output("sox " + testing_support::shell_quoted(file) +
                                         " -n stats 2>&1");
}

// The report of `in` as the analysis road makes one: the spectrum of 8192 frames from
// the middle, integrated loudness and true peak from a neutral chain, and the mean of
// the one-second sample peaks as the typical peak.
MixReport measured_report(const Stereo& in) {
  SpectrumAnalyzer analyzer;
  const SpectrumAnalysis frame =
      analyze_spectrum(analyzer, kRate, in.left, in.right, in.left.size() / 2);
  mb::Patch neutral = mb::Patch::default_patch();
  for (unsigned id = mb::kToneEnabled; id <= mb::kLimiterEnabled; ++id) {
    neutral.set_param(id, 0.0f);
  }
  auto chain = mb::MixChain::create(kRate, neutral);
  render(*chain, in);
  const mb::MeterReading meters = chain->finish_meters();
  double typical = 0.0;
  const std::size_t seconds = in.left.size() / kRate;
  for (std::size_t s = 0; s < seconds; ++s) {
    float peak = 0.0f;
    for (std::size_t n = s * kRate; n < (s + 1) * kRate; ++n) {
      peak = std::max({peak, std::fabs(in.left[n]), std::fabs(in.right[n])});
    }
    typical += 20.0 * std::log10(peak) / double(seconds);
  }
  return build_mix_report(kRate, frame, meters[mb::kIntegrated], meters[mb::kTruePeak],
                          float(typical));
}

TEST(MixAssistOutside, TailoredSoundsStayUnderTheCeilingAndDifferFromTheOwnVersion) {
  const Stereo in{testing_support::pink_noise(20 * kRate, 31, 0.1),
                  testing_support::pink_noise(20 * kRate, 32, 0.08)};
  const MixReport report = measured_report(in);
  ASSERT_NE(report.state, MixReportState::Unusable);

  testing_support::TempDir dir;
  const auto own_file = dir / "own.wav";
  {
    auto chain = mb::MixChain::create(kRate, initial_program().heard_patch());
    mb::test::write_24_bit_wav(own_file, render(*chain, in), kRate);
  }
  const std::string own_stats = sox_stats(own_file);
  const double own_rms = number_after(own_stats, R"(RMS lev dB\s+(-?[0-9.]+))");

  const char* names[] = {"balanced", "warm", "punchy"};
  for (MixAssistKind kind : {MixAssistKind::Balanced, MixAssistKind::Warm, MixAssistKind::Punchy}) {
    const char* name = names[static_cast<int>(kind)];
    auto chain = mb::MixChain::create(kRate, tailor_sound(report, kind, 0.0f));
    const auto file = dir / (std::string(name) + ".wav");
    mb::test::write_24_bit_wav(file, render(*chain, in), kRate);
    // Ceiling -1 dB, with 0.1 dB for the outside meter's own interpolation.
    EXPECT_LE(ffmpeg_true_peak(file), -0.9) << name;
    const std::string stats = sox_stats(file);
    EXPECT_NE(stats, own_stats) << name;
    EXPECT_GT(std::fabs(number_after(stats, R"(RMS lev dB\s+(-?[0-9.]+))") - own_rms), 0.1) << name;
  }
}

}  // namespace
}  // namespace nattle
