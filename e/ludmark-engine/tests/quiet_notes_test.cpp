// Quiet notes of an imported take: the level of a note and the threshold below
// which a note is dropped.

#include "ludmark/api/pluginproc/quiet_notes.h"

#include <gtest/gtest.h>

#include <vector>

namespace ludmark {
namespace {

TEST(QuietNotes, ThresholdFollowsTheLoudNotes) {
  // Index floor(3 × 49 / 50) = 2: 0.004 × 0.5 is the threshold.
  EXPECT_FLOAT_EQ(*quiet_note_threshold({0.5f, 0.3f, 0.001f}), 0.002f);
  EXPECT_FLOAT_EQ(*quiet_note_threshold({0.01f}), 0.0012f);  // the floor
  EXPECT_FALSE(quiet_note_threshold({0.000001f, 0.0f}));
  std::vector<float> many(100, 1.0f);
  many[99] = 100.0f;  // index 98 of 100: the loudest note alone does not count
  EXPECT_FLOAT_EQ(*quiet_note_threshold(many), 0.004f);
}

TEST(QuietNotes, LevelOverEveryChannelWithinTheTake) {
  const pcm::AudioBuffer stereo(pcm::ChannelLayout::stereo(), {0.5f, -0.5f, 1.0f, 0.0f}, 48000);
  EXPECT_FLOAT_EQ(note_rms(stereo, 0, 1), 0.5f);
  EXPECT_FLOAT_EQ(note_rms(stereo, 0, 9), std::sqrt(1.5f / 4.0f));  // clipped at the end
  EXPECT_EQ(note_rms(stereo, 5, 9), 0.0f);
  const pcm::AudioBuffer planar(pcm::ChannelLayout::stereo(), {0.5f, 1.0f, -0.5f, 0.0f}, 48000,
                                true);
  EXPECT_FLOAT_EQ(note_rms(planar, 1, 2), note_rms(stereo, 1, 2));
}

}  // namespace
}  // namespace ludmark
