/*
 * Holds stereo conversion into two separate channel vectors to the interleaved whole-buffer
 * conversion, sample for sample. A local helper runs the conversion and hands back both vectors,
 * which the tests compare with the even and odd samples of the whole result. Further tests pin
 * down how a frame of another layout folds to left and right, what a shortfall reports, and how
 * window averages treat short or empty windows.
 */
#include <gtest/gtest.h>

#include "resample/convert.h"
#include "resample/prepared_source.h"
#include "testing/signals.h"

using pcm::AudioBuffer;
using pcm::ChannelLayout;
using resample::ResampleError;

namespace {

// The channels get different noise arguments, so a swap of left and right would show in the
// comparisons.
AudioBuffer stereo_noise(std::size_t frames, std::uint32_t rate) {
  return AudioBuffer(ChannelLayout::stereo(),
                     testing_support::interleave(
                         {testing_support::noise(frames, 21), testing_support::noise(frames, 22)}),
                     rate);
}

struct Prepared {
  std::vector<float> left, right;
};

Prepared prepare(const AudioBuffer& source, std::uint32_t rate, std::uint64_t required) {
  Prepared p;
  p.left.reserve(required);
  p.right.reserve(required);
  const auto r = resample::resample_to_stereo(source, rate, required, p.left, p.right);
  // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that returns
  // a value. On failure the caller still gets whatever was appended.
  EXPECT_TRUE(r) << (r ? "" : resample::debug_string(r.error()));
  return p;
}

}  // namespace

// Mono feeds both sides. With more than two channels, channels 0, 2, ... average into left and 1,
// 3, ... into right. In the planar stereo buffer frame 1 is samples 1 and 1 + 2, so 2 and 4.
TEST(StereoFrame, ReadsEveryLayoutAsLeftAndRight) {
  const AudioBuffer mono(ChannelLayout::mono(), {1, 2}, 48000);
  const AudioBuffer planar(ChannelLayout::stereo(), {1, 2, 3, 4}, 48000, true);
  const AudioBuffer interleaved(ChannelLayout::stereo(), {1, 2, 3, 4}, 48000);
  const AudioBuffer three(ChannelLayout::multi(3), {1, 2, 3, 4, 5, 6}, 48000);
  const AudioBuffer four_planar(ChannelLayout::multi(4), {1, 2, 3, 4, 5, 6, 7, 8}, 48000, true);
  struct Case {
    const AudioBuffer* buffer;
    std::uint64_t frame;
    float left, right;
  };
  const Case cases[] = {
      {&mono, 1, 2, 2},        {&planar, 1, 2, 4},
      {&interleaved, 1, 3, 4}, {&three, 1, 5, 5},  // left = (4 + 6) / 2, right = 5
      {&four_planar, 0, 3, 5},                     // left = (1 + 5) / 2, right = (3 + 7) / 2
  };
  for (const auto& c : cases) {
    const auto f = resample::stereo_frame(*c.buffer, c.frame);
    EXPECT_EQ(f.left, c.left);
    EXPECT_EQ(f.right, c.right);
  }
}

TEST(ResampleToStereo, ChunkedOutputEqualsTheWholeBufferConversion) {
  const auto source = stereo_noise(44100, 44100);
  const auto p = prepare(source, 48000, 48000);
  ASSERT_EQ(p.left.size(), 48000u);
  ASSERT_EQ(p.right.size(), 48000u);
  const auto whole = *resample::resample_to_rate(source, 48000);
  for (std::size_t f = 0; f < 48000; ++f) {
    ASSERT_EQ(p.left[f], whole.samples[2 * f]) << f;
    ASSERT_EQ(p.right[f], whole.samples[2 * f + 1]) << f;
  }

  // The planar form of the same audio gives the same frames.
  std::vector<float> planar_samples(source.samples.size());
  for (std::size_t f = 0; f < 44100; ++f) {
    planar_samples[f] = source.samples[2 * f];
    planar_samples[44100 + f] = source.samples[2 * f + 1];
  }
  const auto q =
      prepare(AudioBuffer(ChannelLayout::stereo(), planar_samples, 44100, true), 48000, 48000);
  EXPECT_EQ(q.left, p.left);
  EXPECT_EQ(q.right, p.right);
}

TEST(ResampleToStereo, ShortSourcesFlushWithOneZeroChunk) {
  // 8000 frames at 48 kHz down to 8 kHz: the last chunk ends before the kernel's tail.
  const auto source = stereo_noise(8192, 48000);
  // 8192 × 8000 / 48000 = 1365.33, so 1365 whole frames are requested.
  const auto p = prepare(source, 8000, 1365);
  const auto whole = *resample::resample_to_rate(source, 8000);
  ASSERT_EQ(p.left.size(), 1365u);
  for (std::size_t f = 0; f < 1365; ++f) ASSERT_EQ(p.left[f], whole.samples[2 * f]) << f;

  const AudioBuffer tiny(ChannelLayout::mono(), testing_support::noise(100), 22050);
  const auto t = prepare(tiny, 44100, 200);
  EXPECT_EQ(t.left, t.right);
  // Mono output has one sample per frame, so the whole conversion compares directly with one
  // channel.
  EXPECT_EQ(t.left, (*resample::resample_to_rate(tiny, 44100)).samples);
}

TEST(ResampleToStereo, ReportsShortfallsAndRefusals) {
  std::vector<float> left, right;
  EXPECT_TRUE(resample::resample_to_stereo(stereo_noise(100, 44100), 48000, 0, left, right));
  EXPECT_TRUE(left.empty());

  // 100 frames give far fewer than 20000. The message counts what was appended before the failure,
  // so the vectors keep those frames and are cleared before the next call.
  const auto r = resample::resample_to_stereo(stereo_noise(100, 44100), 48000, 20000, left, right);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ResampleError::Kind::Processing);
  EXPECT_EQ(r.error().text,
            "resampler produced " + std::to_string(left.size()) + " of 20000 required frames");

  left.clear();
  right.clear();
  const AudioBuffer no_rate(ChannelLayout::stereo(), {0, 0}, 0);
  EXPECT_EQ(resample::resample_to_stereo(no_rate, 48000, 10, left, right).error().kind,
            ResampleError::Kind::Processing);
}

// Results are appended, hence the clears. The last window of the ramp holds just 8 and 9 and
// divides by 2, not 4, giving 8.5.
TEST(WindowMeans, AveragesEveryChannelPerWindow) {
  std::vector<float> out;
  const AudioBuffer ramp(ChannelLayout::mono(), {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 48000);
  resample::window_means(ramp, 0, 10, 4, out);
  EXPECT_EQ(out, (std::vector<float>{1.5f, 5.5f, 8.5f}));

  out.clear();
  const AudioBuffer stereo(ChannelLayout::stereo(), {1, 3, 5, 7}, 48000);
  resample::window_means(stereo, 0, 2, 2, out);
  EXPECT_EQ(out, (std::vector<float>{4.0f}));

  out.clear();
  const AudioBuffer none(ChannelLayout::multi(0), {1, 2}, 48000);
  // No channels: frames 0 to 3 in steps of 2 make two windows, and both average to zero.
  resample::window_means(none, 0, 3, 2, out);
  resample::window_means(ramp, 5, 5, 2, out);    // no window
  resample::window_means(ramp, 12, 14, 4, out);  // past the samples: empty window
  EXPECT_EQ(out, (std::vector<float>{0.0f, 0.0f, 0.0f}));
}
