/*
 * Checks how audio is reduced to peak columns for display, how a level is looked up by time, and
 * which channels are heard in the monitor mix. Track::from_audio takes a buffer and computes the
 * columns; level_at and waveform_track then search a list of numbered tracks. The mix tests are
 * separate and need no audio.
 */
#include "dovrel/infra/tracks.h"

#include <gtest/gtest.h>

#include <cmath>

namespace dovrel {
namespace {

pcm::AudioBuffer stereo(std::size_t frames, float value = 0.5f) {
  return pcm::AudioBuffer(pcm::ChannelLayout::stereo(), std::vector<float>(2 * frames, value),
                          44100);
}

TEST(Track, ColumnsFollowTheFrameCount) {
  // Short audio gets one column per frame, long audio stops at 1400 columns, and empty audio still
  // gets one.
  EXPECT_EQ(Track::from_audio(stereo(10)).levels().size(), 10u);
  EXPECT_EQ(Track::from_audio(pcm::AudioBuffer(pcm::ChannelLayout::mono(),
                                               std::vector<float>(3'000'000, 0.1f), 44100))
                .levels()
                .size(),
            1400u);
  EXPECT_EQ(Track::from_audio(stereo(0)).levels().size(), 1u);
}

TEST(Track, PeaksIgnoreNonFiniteSamples) {
  pcm::AudioBuffer a = stereo(4, 0.25f);
  // Samples are interleaved, so frame 1 holds indexes 2 and 3 and frame 2 holds 4 and 5. NaN and
  // infinity are skipped, which leaves |-0.5| = 0.5 for frame 1 and 0.25 for frame 2.
  a.samples[2] = NAN;  // frame 1, left
  a.samples[3] = -0.5f;
  a.samples[5] = INFINITY;
  const Track t = Track::from_audio(std::move(a));
  ASSERT_EQ(t.levels().size(), 4u);
  EXPECT_EQ(t.levels()[1], 0.5f);
  EXPECT_EQ(t.levels()[2], 0.25f);
  EXPECT_EQ(t.duration_seconds(), (std::pair<double, std::uint32_t>{4.0 / 44100, 44100}));
}

TEST(Track, PlanarStereoIsReadByFrame) {
  // Left 0, 0, 0.9; right 0, 0, 0: only the last frame is loud.
  const pcm::AudioBuffer planar(pcm::ChannelLayout::stereo(), {0, 0, 0.9f, 0, 0, 0}, 44100, true);
  const Track t = Track::from_audio(planar);
  ASSERT_EQ(t.levels().size(), 3u);
  EXPECT_EQ(t.levels()[2], 0.9f);
  EXPECT_EQ(t.levels()[1], 0.0f);
}

TEST(LevelAt, ColumnsUnderTheTimeAndPastTheEnd) {
  ChannelTracks tracks;
  std::vector<float> x(44100, 0.0f);
  x[44099] = 0.8f;
  tracks.emplace_back(1, Track::from_audio(pcm::AudioBuffer(pcm::ChannelLayout::mono(), x, 44100)));
  tracks.emplace_back(3, Track::from_audio(stereo(0)));
  // With 1400 columns over one second, 0.9999 s falls in the last one, index 1399, which holds the
  // loud sample. Times outside the audio, an empty track and a missing channel all give 0.
  EXPECT_EQ(level_at(tracks, 1, 0.9999), 0.8f);
  EXPECT_EQ(level_at(tracks, 1, 0.1), 0.0f);
  EXPECT_EQ(level_at(tracks, 1, 1.5), 0.0f);
  EXPECT_EQ(level_at(tracks, 1, -3.0), 0.0f);
  EXPECT_EQ(level_at(tracks, 3, 0.0), 0.0f);
  EXPECT_EQ(level_at(tracks, 2, 0.0), 0.0f);
  EXPECT_EQ(waveform_track(tracks), &tracks[1].second);
}

TEST(MonitorMix, PresetsSoloAndClick) {
  MonitorMix mix;
  EXPECT_TRUE(mix.matches_preset(ListenPreset::Score, false));
  mix.apply_preset(ListenPreset::Recording, true);
  EXPECT_EQ(mix.muted, (std::array<bool, 5>{true, false, false, true, false}));
  mix.apply_preset(ListenPreset::Recording, false);
  EXPECT_EQ(mix.muted, (std::array<bool, 5>{false, true, true, true, false}));

  mix.apply_preset(ListenPreset::BackingAndScore, false);
  EXPECT_TRUE(mix.matches_preset(ListenPreset::BackingAndScore, false));
  mix.muted[0] = false;
  EXPECT_FALSE(mix.matches_preset(ListenPreset::BackingAndScore, false));
  // Restores the mute, so that the solo alone breaks the match below.
  mix.muted[0] = true;
  mix.solo = 2;
  EXPECT_FALSE(mix.matches_preset(ListenPreset::BackingAndScore, false));

  mix.muted = {false, false, false, false, false};
  mix.click_on = true;
  // The solo on channel 2 is still set and silences 0, 1 and 3 although nothing is muted. Channel
  // 4 ignores the solo and follows click_on, with a gain of 0.7.
  for (std::uint8_t c : {0, 1, 3}) EXPECT_EQ(mix.effective_gain(c), 0.0f) << int(c);
  EXPECT_EQ(mix.effective_gain(2), 1.0f);
  EXPECT_EQ(mix.effective_gain(4), 0.7f);
  mix.click_on = false;
  EXPECT_EQ(mix.effective_gain(4), 0.0f);
}

}  // namespace
}  // namespace dovrel
