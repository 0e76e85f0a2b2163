/*
 * Checks how a source buffer becomes a playable track: which kind of track is chosen, how long it
 * is and what its frames read as. At the stream's own rate prepare_track_for_rate plays from the
 * buffer it is given, owned or shared, and at another rate it makes resampled planes.
 * prepare_copied_track makes planes even when the rates match. Sources that can't be played come
 * back as errors.
 */
#include "audio_device/track_preparation.h"

#include <gtest/gtest.h>

namespace audio_device {
namespace {

using pcm::AudioBuffer;
using pcm::ChannelLayout;

// Each sample's value is its own index, so a value read back tells which sample it came from.
std::vector<float> ramp(std::size_t n) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i);
  return v;
}

TEST(TrackPreparation, ResampledCopyRoundsTheFrameCountUp) {
  struct Case {
    std::size_t frames;
    std::uint64_t expected;
  };
  // One frame at 44100 Hz lasts 1.088 frames at 48000 Hz; rounding up gives 2, so the tail of the
  // source is not cut off.
  for (const Case c : {Case{44100, 48000}, Case{1, 2}}) {
    AudioBuffer source(ChannelLayout::stereo(), std::vector<float>(2 * c.frames, 0.1f), 44100);
    auto track = prepare_track_for_rate({std::move(source)}, 48000);
    ASSERT_TRUE(track);
    ASSERT_TRUE(std::holds_alternative<playback::SplitPlanes>(*track));
    EXPECT_EQ(playback::track_length(*track), c.expected) << c.frames;
  }
}

// Mono feeds both sides. With more channels, left is the average of channels 0, 2, 4 and right
// that of 1, 3, 5, each divided by its own channel count. Five interleaved channels hold 5 to 9 in
// frame 1: left is (5 + 7 + 9) / 3 = 7, right is (6 + 8) / 2 = 7.
TEST(TrackPreparation, SameRatePlaysDirectlyInEveryLayout) {
  struct Case {
    ChannelLayout layout;
    bool planar;
    playback::StereoFrame frame1;  // what frame 1 reads as
  };
  // Ramps: interleaved frame 1 of n channels holds n..2n-1; planar channel c of
  // frame 1 is c x frames + 1 with frames = 4.
  const Case cases[] = {
      {ChannelLayout::mono(), false, {1, 1}},
      {ChannelLayout::multi(1), false, {1, 1}},
      {ChannelLayout::stereo(), false, {2, 3}},
      {ChannelLayout::multi(2), true, {1, 5}},
      {ChannelLayout::multi(6), false, {(6 + 8 + 10) / 3.0f, (7 + 9 + 11) / 3.0f}},
      {ChannelLayout::multi(5), false, {(5 + 7 + 9) / 3.0f, (6 + 8) / 2.0f}},
      {ChannelLayout::multi(3), true, {(1 + 9) / 2.0f, 5}},
  };
  for (const auto& c : cases) {
    AudioBuffer source(c.layout, ramp(4 * c.layout.channels()), 48000, c.planar);
    auto track = prepare_track_for_rate({std::move(source)}, 48000);
    ASSERT_TRUE(track);
    ASSERT_TRUE(std::holds_alternative<playback::DirectSource>(*track));
    EXPECT_EQ(playback::track_length(*track), 4u);
    // Position 1.0 falls exactly on frame 1, so no neighbouring frame enters the expected value.
    const auto f = playback::read_track_frame(*track, 1.0);
    EXPECT_FLOAT_EQ(f.left, c.frame1.left) << c.layout.channels();
    EXPECT_FLOAT_EQ(f.right, c.frame1.right) << c.layout.channels();
  }
}

TEST(TrackPreparation, SharedSourcesKeepTheSharedBuffer) {
  auto shared = std::make_shared<const AudioBuffer>(ChannelLayout::stereo(), ramp(8), 48000);
  auto track = prepare_track_for_rate({shared}, 48000);
  ASSERT_TRUE(track);
  ASSERT_TRUE(std::holds_alternative<playback::SharedSource>(*track));
  // Equal addresses prove that the samples were not copied; equal values would not.
  EXPECT_EQ(std::get<playback::SharedSource>(*track).block->current_block().data(),
            shared->samples.data());
}

TEST(TrackPreparation, CopyingPreparationCopiesFrameForFrame) {
  AudioBuffer source(ChannelLayout::mono(), ramp(5), 48000);
  auto track = prepare_copied_track({std::move(source)}, 48000);
  ASSERT_TRUE(track);
  const auto& planes = std::get<playback::SplitPlanes>(*track);
  // std::get throws if the track is of another kind, so this line also checks that planes were
  // made. The mono ramp must appear in full on both sides.
  EXPECT_EQ(planes.left, ramp(5));
  EXPECT_EQ(planes.right, ramp(5));
}

TEST(TrackPreparation, RefusesInvalidSources) {
  auto rate0 = prepare_track_for_rate({AudioBuffer(ChannelLayout::stereo(), {0, 0}, 0)}, 48000);
  EXPECT_EQ(error_text(rate0.error()), "unsupported sample rate: 0");
  // A layout of zero channels is refused for its layout, even though the two rates differ and are
  // both valid.
  auto empty = prepare_copied_track({AudioBuffer(ChannelLayout::multi(0), {}, 48000)}, 44100);
  EXPECT_EQ(error_text(empty.error()),
            "unsupported channel layout: playback needs at least one source channel");
}

}  // namespace
}  // namespace audio_device
