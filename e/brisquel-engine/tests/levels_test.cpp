/*
 * Checks the level measurements behind the waveform drawing, from single frames up to a finished
 * overview. Small buffers with known values go through the peak, spread and channel readers
 * directly. WaveformSource builds a pyramid of block peaks from a buffer, and its range and bucket
 * answers are compared with a plain loop over the same samples. Samples that are not finite count
 * as nothing, and ranges past the end are cut to the buffer.
 */
#include "brisquel/infra/audio/levels.h"

#include <gtest/gtest.h>

#include <cmath>

#include "brisquel/infra/waveform/overview.h"
#include "testing/signals.h"

namespace {

using namespace brisquel;

// Both channels hold a constant, and planar picks the storage order, so the same values can be
// checked in either layout.
pcm::AudioBuffer stereo(float l, float r, std::size_t frames, bool planar) {
  return pcm::AudioBuffer(
      pcm::ChannelLayout::stereo(),
      testing_support::channel_block({std::vector<float>(frames, l), std::vector<float>(frames, r)},
                                     planar),
      48000, planar);
}

// The downmix is a mean: 0.8 on both sides gives 0.8, and opposite sides cancel to 0. Peaks stop
// at 1.0, so 3.0 reads as 1. A NaN in one channel drops the whole frame, which gives 0 rather than
// 0.05.
TEST(Levels, DownmixPeakOfEveryLayout) {
  struct Case {
    pcm::AudioBuffer buffer;
    float peak;
  };
  const Case cases[] = {
      {stereo(0.5f, -0.5f, 8, false), 0.0f},
      {stereo(0.5f, -0.5f, 8, true), 0.0f},
      {stereo(0.8f, 0.8f, 8, false), 0.8f},
      {stereo(0.8f, 0.8f, 8, true), 0.8f},
      {pcm::AudioBuffer(pcm::ChannelLayout::mono(), {0.2f, 3.0f, -0.4f}, 48000), 1.0f},
      {pcm::AudioBuffer(pcm::ChannelLayout::mono(), {std::nanf(""), -0.3f}, 48000), 0.3f},
      {stereo(std::nanf(""), 0.1f, 4, false), 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(downmix_peak(c.buffer, 0, 100), c.peak);
  const auto mono = pcm::AudioBuffer(pcm::ChannelLayout::mono(), {0.9f, 0.1f, 0.2f}, 48000);
  EXPECT_FLOAT_EQ(downmix_peak(mono, 1, 3), 0.2f);
  EXPECT_EQ(downmix_peak(mono, 2, 2), 0.0f);
}

TEST(Levels, BlocksPyramidAndChunks) {
  std::vector<float> s(130, 0.1f);
  s[129] = 0.7f;
  const pcm::AudioBuffer b(pcm::ChannelLayout::mono(), s, 48000);
  // Blocks are 64 frames long: 130 samples make two full blocks and a last one of two frames,
  // which holds the 0.7.
  EXPECT_EQ(block_peaks(b), (std::vector<float>{0.1f, 0.1f, 0.7f}));
  const std::vector<float> v = {1.0f, std::nanf(""), std::nanf(""), 2.0f, 0.5f};
  const std::vector<float> m = chunk_maxima(v, 2);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0], 1.0f);
  EXPECT_EQ(m[1], 2.0f);  // a NaN gives way to the later number
  EXPECT_EQ(m[2], 0.5f);
  const WaveformSource src(b);
  // Each level halves the one below, rounding up: 3 blocks, then 2, then 1.
  ASSERT_EQ(src.pyramid().size(), 3u);
  EXPECT_EQ(src.pyramid().back(), std::vector<float>{0.7f});
}

TEST(Levels, RangePeakAgreesWithTheSamplesOverAnyRange) {
  std::vector<float> s = testing_support::noise(5000, 9, 0.9);
  s[1234] = std::nanf("");
  const pcm::AudioBuffer b(pcm::ChannelLayout::mono(), s, 48000);
  // The ranges include one exact block (64 to 128), a span inside a block (70 to 75), one around
  // the NaN at 1234 and one running past the end.
  const WaveformSource src(b);
  for (auto [a, e] : {std::pair<std::uint64_t, std::uint64_t>{0, 5000},
                      {1, 4999},
                      {64, 128},
                      {100, 1000},
                      {1200, 1300},
                      {4990, 6000},
                      {70, 75}}) {
    float ref = 0.0f;
    for (std::uint64_t i = a; i < std::min<std::uint64_t>(e, 5000); ++i)
      if (std::isfinite(s[i])) ref = std::max(ref, std::min(std::abs(s[i]), 1.0f));
    EXPECT_EQ(src.range_peak(a, e), ref) << a << ".." << e;
  }
}

TEST(Levels, BucketsCoverTheSpanAndSilenceIsDrawnUnscaled) {
  std::vector<float> s(1000, 0.0f);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = 0.001f * static_cast<float>(i % 7);
  const WaveformSource quiet(pcm::AudioBuffer(pcm::ChannelLayout::mono(), s, 48000));
  const std::vector<float> levels = waveform_overview(quiet);
  ASSERT_EQ(levels.size(), 720u);
  // Bucket i covers [floor(i 1000 / 720), floor((i + 1) 1000 / 720)): one or two frames.
  for (std::uint64_t i = 0; i < 720; ++i) {
    const std::uint64_t a = i * 1000 / 720, e = (i + 1) * 1000 / 720;
    ASSERT_TRUE(e - a == 1 || e - a == 2);
    float ref = 0.0f;
    for (std::uint64_t f = a; f < e; ++f) ref = std::max(ref, s[f]);
    EXPECT_EQ(levels[i], ref) << i;  // gain 1: the overall peak is below 0.01
  }
  s[500] = 0.5f;
  const WaveformSource loud(pcm::AudioBuffer(pcm::ChannelLayout::mono(), s, 48000));
  // Frame 500 opens bucket 360, as 360 * 1000 / 720 = 500. The overall peak of 0.5 is scaled up to
  // 1.
  EXPECT_FLOAT_EQ(waveform_overview(loud)[360], 1.0f);
  EXPECT_EQ(bucket_levels(loud, 0, 1000, {10, 20, 0}, 1.0f).size(), 0u);
  // The braces hold first bucket, end bucket and total: 10 up to 20 gives ten levels, and a total
  // of 0 gives none.
  EXPECT_EQ(bucket_levels(loud, 0, 1000, {10, 20, 720}, 1.0f).size(), 10u);
}

TEST(Levels, InterleavedChannelReads) {
  const std::vector<float> s = {1, 2, 3, 4, 5, 6, 7};  // three stereo frames and a stray sample
  // Frame 1 is the pair 3 and 4, summed and not averaged.
  EXPECT_FLOAT_EQ(frame_channel_sum(s, 1, 2), 7.0f);
  // The end of 10 is cut to the three whole frames, so the stray 7 is never read as a frame.
  EXPECT_EQ(channel_samples(s, 1, 2, 0, 10), (std::vector<float>{2, 4, 6}));
  EXPECT_EQ(channel_samples(s, 0, 2, 1, 3), (std::vector<float>{3, 5}));
  EXPECT_TRUE(channel_samples(s, 2, 2, 0, 3).empty());
}

TEST(Levels, ChannelSpreadTellsRealStereo) {
  EXPECT_EQ(channel_spread(stereo(0.3f, 0.3f, 16, false), 0, 16), 0.0f);
  // Spread is half the difference between the sides: (0.5 - -0.5) / 2 = 0.5.
  EXPECT_FLOAT_EQ(channel_spread(stereo(0.5f, -0.5f, 16, true), 0, 16), 0.5f);
  std::vector<float> s = {0.1f, 0.1f, std::nanf(""), 0.2f, 0.9f, 0.1f};
  // The NaN frame is skipped, and the last frame gives (0.9 - 0.1) / 2 = 0.4.
  EXPECT_FLOAT_EQ(channel_spread(pcm::AudioBuffer(pcm::ChannelLayout::stereo(), s, 48000), 0, 3),
                  0.4f);
  EXPECT_EQ(
      channel_spread(pcm::AudioBuffer(pcm::ChannelLayout::mono(), {1.0f, -1.0f}, 48000), 0, 2),
      0.0f);
}

TEST(Levels, HexPrefix) {
  const std::uint8_t bytes[] = {0x0A, 0xFF};
  EXPECT_EQ(hex_prefix(bytes, 16), "0aff");
  // The limit counts bytes, not digits.
  EXPECT_EQ(hex_prefix(bytes, 1), "0a");
  EXPECT_EQ(hex_prefix(bytes, 0), "");
  EXPECT_EQ(hex_prefix({}, 16), "");
}

}  // namespace
