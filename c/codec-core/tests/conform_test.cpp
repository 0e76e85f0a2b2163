/*
 * Checks conform_audio on small buffers with known answers: a format that already matches, a
 * downmix with a rate change, a refused channel count and peak scaling. Each test pairs an input
 * with a spec and compares the returned buffer or the error's text.
 */
#include <gtest/gtest.h>

#include "codec/conform.h"
#include "testing/signals.h"

using codec::AudioConformSpec;
using codec::conform_audio;
using pcm::AudioBuffer;
using pcm::ChannelLayout;

namespace {

TEST(ConformAudio, MatchingFormatIsAnUnchangedCopy) {
  AudioBuffer in(ChannelLayout::stereo(), {0.1f, 0.2f, 0.3f, 0.4f}, 44100);
  auto r = conform_audio(in, codec::kSeparationInput);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, in);
}

TEST(ConformAudio, DownmixesThenResamples) {
  const auto left = testing_support::sine(440, 48000, 4800);
  AudioBuffer in(ChannelLayout::stereo(), testing_support::interleave({left, left}), 48000);
  auto r = conform_audio(in, codec::kChordModelInput);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->layout.is_mono());
  EXPECT_EQ(r->sample_rate, 22050u);
  // 4800 frames at 48000 Hz last 0.1 s, which is 2205 frames at 22050 Hz.
  EXPECT_EQ(r->frames(), 2205u);
}

TEST(ConformAudio, MultiTargetOfOtherCountIsRefused) {
  AudioBuffer in(ChannelLayout::stereo(), {0, 0}, 44100);
  AudioConformSpec spec{ChannelLayout::multi(4), false, 44100, false};
  auto r = conform_audio(in, spec);
  ASSERT_FALSE(r);
  EXPECT_EQ(resample::error_text(r.error()),
            "unsupported channel layout: Only Mono and Stereo target channels are supported");
  // Four channels already match the target, so the spec refused above for stereo is accepted here.
  AudioBuffer four(ChannelLayout::multi(4), std::vector<float>(8), 44100);
  EXPECT_TRUE(conform_audio(four, spec));
}

TEST(ConformAudio, PeakNormalisation) {
  AudioConformSpec spec{std::nullopt, false, 0, true};
  // The peak of 0.000005 is too small to be scaled, so near-silence comes back unchanged.
  auto quiet = conform_audio(AudioBuffer(ChannelLayout::mono(), {0.000005f, -0.000002f}, 8000), spec);
  EXPECT_EQ(quiet->samples[0], 0.000005f);
  // The peak of 0.5 gives a gain of 2, which takes -0.25 to -0.5 and keeps the sign.
  auto half = conform_audio(AudioBuffer(ChannelLayout::mono(), {0.5f, -0.25f}, 8000), spec);
  EXPECT_EQ(half->samples, (std::vector<float>{1.0f, -0.5f}));
}

}  // namespace
