/*
 * Checks how prepare_playback_frames turns an interleaved source into separate left and right
 * channels at the output rate. It covers resampling, the plain copy at equal rates, mono sent to
 * both sides, and the errors for a zero rate, a source without channels and an output too large to
 * reserve.
 */
#include "playback/playback_frames.h"

#include <gtest/gtest.h>

#include "testing/signals.h"

using namespace playback;
using resample::ResampleError;

namespace {

TEST(PlaybackFrames, ResamplesToTheOutputRate) {
  const auto tone = testing_support::sine(440.0, 44100.0, 44100, 0.5);
  pcm::AudioBuffer source(pcm::ChannelLayout::stereo(), testing_support::interleave({tone, tone}),
                          44100);
  auto frames = prepare_playback_frames(source, 48000);
  ASSERT_TRUE(frames) << frames.error();
  // One second of source has to stay one second long: 44100 frames become exactly 48000.
  EXPECT_EQ(frames->left.size(), 48000u);
  EXPECT_EQ(frames->right.size(), 48000u);
}

TEST(PlaybackFrames, EqualRatesCopyFramesAndIgnoreAPartialOne) {
  pcm::AudioBuffer mono(pcm::ChannelLayout::mono(), {0.1f, 0.2f, 0.3f}, 48000);
  auto m = prepare_playback_frames(mono, 48000);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->left, (std::vector<float>{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(m->right, m->left);

  // Five samples make two whole stereo frames; the fifth has no right-hand partner and is left
  // out.
  pcm::AudioBuffer stereo(pcm::ChannelLayout::stereo(), {0.1f, -0.1f, 0.2f, -0.2f, 0.3f}, 48000);
  auto s = prepare_playback_frames(stereo, 48000);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->left, (std::vector<float>{0.1f, 0.2f}));
  EXPECT_EQ(s->right, (std::vector<float>{-0.1f, -0.2f}));
}

TEST(PlaybackFrames, ReportsUnusableSources) {
  pcm::AudioBuffer no_rate(pcm::ChannelLayout::mono(), {0.0f}, 0);
  EXPECT_EQ(prepare_playback_frames(no_rate, 48000).error(),
            ResampleError::unsupported_sample_rate(0));
  pcm::AudioBuffer no_channels(pcm::ChannelLayout::multi(0), {0.0f}, 48000);
  EXPECT_EQ(
      prepare_playback_frames(no_channels, 48000).error(),
      ResampleError::unsupported_channel_layout("playback needs at least one source channel"));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Not built under these sanitizers, which by default end the process on so large a request instead
// of letting the allocation fail.
TEST(PlaybackFrames, UnreservableOutputIsAnAllocationFailure) {
  // 1000 frames at 1 Hz to 4 GHz: 4e12 samples per side cannot be reserved.
  pcm::AudioBuffer source(pcm::ChannelLayout::mono(), std::vector<float>(1000, 0.0f), 1);
  auto r = prepare_playback_frames(source, 4'000'000'000u);
  ASSERT_FALSE(r);
  // The size in the error is in bytes: 4e12 samples of 4 bytes each.
  EXPECT_EQ(r.error(),
            ResampleError::allocation_failed(
                "left playback channel", static_cast<unsigned __int128>(4'000'000'000'000ull) * 4));
}
#endif

}  // namespace
