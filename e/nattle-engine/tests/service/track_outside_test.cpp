// The analysis pass's integrated loudness and true peak against ffmpeg's
// ebur128 filter and bs1770gain, on 24-bit files made by sox and opened through
// the decoder as a source file is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "nattle/service/tracks/track_open.h"
#include "nattle/service/tracks/track_report.h"
#include "testing/commands.h"
#include "testing/loudness_tools.h"
#include "testing/temp_dir.h"

namespace nattle {
namespace {

TEST(TrackAnalysisOutside, LoudnessAndTruePeakAgree) {
  struct Case {
    const char* name;
    std::string sox_effects;  // after "sox -n -r 48000 -b 24 -c 2 x.wav"
    double want_lufs, want_dbtp;
  };
  const Case cases[] = {
      {"997 Hz at -23 dBFS", "synth 20 sine 997 gain -23", -23.0, -23.0},
      {"segments -36/-23/-36 dBFS",
       "synth 10 sine 997 gain -36 : synth 60 sine 997 gain -23 : synth 10 sine 997 gain -36",
       -23.0, -23.0},
      // Samples at 45 degrees of a quarter-rate sine read 0.354 (-9.03 dBFS);
      // the peaks between them reach 0.5 (-6.02 dBTP), which the meters'
      // interpolators see within their ripple: ffmpeg -6.0, bs1770gain -5.82.
      {"12 kHz at 45 degrees", "synth 10 sine 12000 0 12.5 gain -6.0206 fade 0.5", NAN, NAN},
  };
  testing_support::TempDir dir;
  for (const auto& c : cases) {
    const auto file = dir.path() / "x.wav";
    testing_support::checked_output("sox -n -r 48000 -b 24 -c 2 " +
                                    testing_support::shell_quoted(file) + " " + c.sox_effects);
    ProgressCell cell;
    ProgressThrottle throttle;
    auto opened = open_audio_file(file, cell, throttle);
    ASSERT_TRUE(opened.has_value()) << c.name;
    const TrackAnalysis& a = *opened->analysis;
    if (!std::isnan(c.want_lufs)) {
      EXPECT_NEAR(a.integrated_loudness, c.want_lufs, 0.1) << c.name;
      EXPECT_NEAR(a.true_peak, c.want_dbtp, 0.1) << c.name;
    } else {
      // The samples themselves peak 3 dB under the true peak.
      float sample_peak = 0.0f;
      for (float s : opened->track->samples()) sample_peak = std::max(sample_peak, std::fabs(s));
      EXPECT_NEAR(20 * std::log10(sample_peak), -9.03, 0.01) << c.name;
      EXPECT_GT(a.true_peak, -6.12) << c.name;
    }

    const auto ff = testing_support::ffmpeg_loudness(file);
    EXPECT_NEAR(a.integrated_loudness, ff.integrated, 0.1) << c.name << " (ffmpeg)";
    EXPECT_NEAR(a.true_peak, ff.true_peak, 0.1) << c.name << " (ffmpeg)";
    if (testing_support::have_bs1770gain()) {
      const auto bs = testing_support::bs1770gain_loudness(file);
      EXPECT_NEAR(a.integrated_loudness, bs.integrated, 0.1) << c.name << " (bs1770gain)";
      EXPECT_NEAR(a.true_peak, bs.true_peak, 0.1) << c.name << " (bs1770gain)";
    }
  }
}

TEST(TrackOpen, FilesAndTheDemo) {
  testing_support::TempDir dir;
  // A mono file opens as a stereo track with equal channels.
  const auto mono = dir.path() / "mono.wav";
  testing_support::checked_output("sox -n -r 44100 -b 16 -c 1 " +
                                  testing_support::shell_quoted(mono) + " synth 1 sine 440");
  ProgressCell cell;
  ProgressThrottle throttle;
  auto opened = open_audio_file(mono, cell, throttle);
  ASSERT_TRUE(opened.has_value());
  EXPECT_EQ(opened->track->rate(), 44100u);
  EXPECT_EQ(opened->track->frames(), 44100u);
  for (std::uint64_t i = 0; i < opened->track->frames(); i += 997)
    ASSERT_EQ(opened->track->left(i), opened->track->right(i)) << i;
  EXPECT_EQ(cell.progress(), 1.0f);

  // Six channels break the decoder's channel limit (TooLarge); the decoder
  // refuses a rate under 8 kHz as invalid input, which is not a limit (Decode);
  // text is no audio.
  struct Refused {
    const char* name;
    std::string make;
    FailureKind want;
  };
  const auto six = dir.path() / "six.wav";
  const auto slow = dir.path() / "slow.wav";
  const auto text = dir.path() / "text.wav";
  const Refused refused[] = {
      {"5.1",
       "sox -n -r 48000 -b 16 -c 6 " + testing_support::shell_quoted(six) + " synth 0.1 sine 440",
       FailureKind::TooLarge},
      {"4 kHz",
       "sox -n -r 4000 -b 16 -c 2 " + testing_support::shell_quoted(slow) + " synth 0.1 sine 440",
       FailureKind::Decode},
      {"text", "echo hello > " + testing_support::shell_quoted(text), FailureKind::Decode},
  };
  const std::filesystem::path files[] = {six, slow, text};
  for (std::size_t k = 0; k < std::size(refused); ++k) {
    testing_support::checked_output(refused[k].make);
    auto r = open_reference_file(files[k], cell, throttle);
    ASSERT_FALSE(r.has_value()) << refused[k].name;
    EXPECT_EQ(r.error(), refused[k].want) << refused[k].name;
  }

  auto demo = open_demo(cell, throttle);
  ASSERT_TRUE(demo.has_value());
  EXPECT_EQ(demo->track->frames(), 886'154u);
  EXPECT_TRUE(demo->analysis->loud_passage.has_value());
  EXPECT_EQ(cell.progress(), 1.0f);
  // The demo's figures make a usable report; a rate outside 8000..384000 Hz does not.
  const MixReport report = report_from_analysis(*demo->analysis, demo->track->rate());
  EXPECT_NE(report.state, MixReportState::Unusable);
  EXPECT_EQ(report.loudness, demo->analysis->integrated_loudness);
  EXPECT_EQ(report.peak, demo->analysis->true_peak);
  EXPECT_LE(report.typical_peak, report.peak);
  EXPECT_EQ(report_from_analysis(*opened->analysis, 4000).state, MixReportState::Unusable);
  cell.set_cancel(true);
  auto cancelled = open_demo(cell, throttle);
  ASSERT_FALSE(cancelled.has_value());
  EXPECT_EQ(cancelled.error(), FailureKind::Cancelled);
  EXPECT_EQ(cell.progress(), 0.2f);
}

}  // namespace
}  // namespace nattle
