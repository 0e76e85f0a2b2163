/*
 * Checks the built-in demo track twice: in memory for length, peak and repeatability, and as a WAV
 * file that sox measures on its own.
 */
#include "nattle/service/tracks/demo_track.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "codec/export_writers.h"
#include "codec/seekable_sink.h"
#include "pcm/audio_buffer.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace nattle {
namespace {

TEST(DemoTrack, FixedLoopAtItsLevel) {
  const SharedTrack a = demo_track();
  const SharedTrack b = demo_track();
  EXPECT_EQ(a->rate(), kDemoRate);
  ASSERT_EQ(a->frames(), kDemoFrames);
  float peak = 0.0f;
  for (float s : a->samples()) peak = std::max(peak, std::fabs(s));
  EXPECT_FLOAT_EQ(peak, 0.78f);
  // Compared sample for sample with no tolerance, so the track must not depend on anything that
  // changes between calls.
  ASSERT_TRUE(std::equal(a->samples().begin(), a->samples().end(), b->samples().begin()))
      << "two runs differ";
  // Every voice starts silent (its envelope is 0 at t = 0), so what sounds at the
  // very first frames is bar 7's pad ringing past the end and wrapped round.
  EXPECT_NE(a->left(0), 0.0f);
  EXPECT_NE(a->right(0), 0.0f);
  // The channels differ (panned voices).
  EXPECT_NE(a->left(100000), a->right(100000));
}

TEST(DemoTrack, FloatWavReadsBackWithSox) {
  const SharedTrack demo = demo_track();
  testing_support::TempDir dir;
  const auto path = dir.path() / "d.wav";
  {
    // The sink is closed, and the close checked, before sox opens the file, so that the whole file
    // is there to read.
    auto sink = codec::FileSink::open(path);
    ASSERT_TRUE(sink.has_value());
    const pcm::AudioBuffer buffer(
        pcm::ChannelLayout::stereo(),
        std::vector<float>(demo->samples().begin(), demo->samples().end()), demo->rate());
    ASSERT_TRUE(codec::write_wav(*sink, buffer, codec::WavSampleFormat::Float32,
                                 codec::Dither::none(), pcm::CancelToken())
                    .has_value());
    ASSERT_TRUE(sink->close().has_value());
  }
  const std::string q = testing_support::shell_quoted(path);
  // soxi -s counts samples per channel, which is why it is compared with frames and not with twice
  // as many.
  EXPECT_EQ(std::stoull(testing_support::checked_output("soxi -s " + q)), kDemoFrames);
  const std::string stats = testing_support::checked_output("sox " + q + " -n stats 2>&1");
  const auto at = stats.find("Pk lev dB");
  ASSERT_NE(at, std::string::npos) << stats;
  // 20 * log10(0.78) = -2.16. The label is 9 characters long, and stod takes the first number
  // after it, the overall column.
  EXPECT_NEAR(std::stod(stats.substr(at + 9, 20)), -2.16, 0.005) << stats;
}

}  // namespace
}  // namespace nattle
