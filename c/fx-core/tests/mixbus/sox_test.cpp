// The stages heard through an outside analyser: files written by the WAV writer
// and read by sox's stats effect.

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "codec/export_writers.h"
#include "fx/mixbus/stereo_stages.h"
#include "fx/mixbus/tone_stage.h"
#include "testing/commands.h"
#include "testing/signals.h"
#include "testing/temp_dir.h"

namespace fx::mixbus {
namespace {

constexpr std::uint32_t kRate = 48000;

// The interleaved samples are taken by value and moved into the buffer, so a caller's vector
// survives unless it is moved in. A channel count other than 2 is laid out as mono. The ASSERT
// macros return from this helper only; the calling test goes on after a failure.
void write_float_wav(const std::filesystem::path& path, std::vector<float> interleaved,
                     unsigned channels) {
  const pcm::AudioBuffer buffer(
      channels == 2 ? pcm::ChannelLayout::stereo() : pcm::ChannelLayout::mono(),
      std::move(interleaved), kRate);
  auto sink = codec::FileSink::open(path);
  ASSERT_TRUE(sink);
  ASSERT_TRUE(codec::write_wav(*sink, buffer, codec::WavSampleFormat::Float32, codec::Dither{},
                               pcm::CancelToken()));
  // The close is checked too, because sox opens the file by its path right after this helper
  // returns.
  ASSERT_TRUE(sink->close());
}

// sox's "RMS lev dB" of the (first) channel column; -inf reads as -infinity.
double sox_rms_db(const std::string& command) {
  // The stats effect prints its table on stderr, so stderr is folded into the captured output.
  const std::string out = testing_support::checked_output(command + " 2>&1");
  std::smatch m;
  EXPECT_TRUE(std::regex_search(out, m, std::regex(R"(RMS lev dB\s+(\S+))"))) << out;
  // NaN fails the greater-than, equal and near checks alike, so a missing reading cannot pass for
  // a level.
  if (m.size() < 2) return NAN;
  const std::string word = m[1];
  return word == "-inf" ? -INFINITY : std::stod(word);
}

// The remix of channel 1 with channel 2 times -1 leaves the difference of the channels. For the
// input that is two sines of amplitude 0.4 and 0.3, an RMS of about 0.35 or -9 dB, so the first
// check shows that the command does hear a difference.
TEST(MixStagesHeard, WidthZeroWritesIdenticalChannels) {
  const std::vector<float> l = testing_support::sine(220, kRate, 48000, 0.4),
                           r = testing_support::sine(330, kRate, 48000, 0.3);
  ImageStage stage(kRate);
  Patch p = Patch::default_patch();
  p.set_param(kWidth, 0);
  stage.apply(p.to_values());
  std::vector<float> out;
  for (std::size_t n = 0; n < l.size(); ++n) {
    const StereoFrame f = stage.process({l[n], r[n]});
    out.push_back(f.left);
    out.push_back(f.right);
  }
  testing_support::TempDir dir;
  write_float_wav(dir / "x.wav", testing_support::interleave({l, r}), 2);
  write_float_wav(dir / "y.wav", out, 2);
  const std::string quoted_in = testing_support::shell_quoted(dir / "x.wav");
  const std::string quoted_out = testing_support::shell_quoted(dir / "y.wav");
  EXPECT_GT(sox_rms_db("sox " + quoted_in + " -n remix 1,2v-1 stats"), -20.0);
  // Minus infinity needs each difference sample to be exactly zero; a rounding residue between the
  // channels would read as a finite level.
  EXPECT_EQ(sox_rms_db("sox " + quoted_out + " -n remix 1,2v-1 stats"), -INFINITY);
}

TEST(MixStagesHeard, BassShelfRaisesATwentyHertzSineByEightDb) {
  // Four seconds are made and one is dropped, so each file holds 60 whole cycles of 20 Hz and the
  // RMS carries no error from a partial cycle.
  const std::vector<float> x = testing_support::sine(20, kRate, 4 * 48000, 0.1);
  ToneStage stage(kRate);
  Patch p = Patch::default_patch();
  p.set_param(kBass, 8);
  stage.apply(p.to_values());
  std::vector<float> y(x.size());
  for (std::size_t n = 0; n < x.size(); ++n) y[n] = stage.process(0, x[n]);
  testing_support::TempDir dir;
  // The first second (the shelf settling) is left out of both files.
  write_float_wav(dir / "in.wav", {x.begin() + 48000, x.end()}, 1);
  write_float_wav(dir / "out.wav", {y.begin() + 48000, y.end()}, 1);
  const double before =
      sox_rms_db("sox " + testing_support::shell_quoted(dir / "in.wav") + " -n stats");
  const double after =
      sox_rms_db("sox " + testing_support::shell_quoted(dir / "out.wav") + " -n stats");
  // Subtracting the two readings cancels the sine's own level and leaves the shelf's gain.
  EXPECT_NEAR(after - before, 8.0, 0.1);
}

}  // namespace
}  // namespace fx::mixbus
