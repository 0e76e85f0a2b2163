#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "codec/buffer_transforms.h"
#include "testing/signals.h"

using pcm::AudioBuffer;
using pcm::ChannelLayout;

namespace {

double strength(const std::vector<float>& x, std::size_t channels, double freq, double rate) {
  std::complex<double> acc = 0;
  for (std::size_t f = x.size() / channels / 4; f < x.size() / channels * 3 / 4; ++f)
    acc += double{x[f * channels]} * std::polar(1.0, -2.0 * std::numbers::pi * freq * f / rate);
  return std::abs(acc);
}

TEST(BufferTransforms, TimeStretchScalesLengthAndClampsRatio) {
  const auto tone = testing_support::sine(300, 8000, 4000);
  const AudioBuffer mono(ChannelLayout::mono(), tone, 8000);
  struct Case {
    float ratio;
    std::size_t frames;
  };
  const Case cases[] = {{2.0f, 8000}, {10.0f, 16000}, {0.1f, 1000}, {NAN, 4000}};
  for (const auto& c : cases) {
    auto r = codec::time_stretch_buffer(mono, c.ratio);
    ASSERT_TRUE(r) << c.ratio;
    EXPECT_EQ(r->frames(), c.frames) << c.ratio;
  }
}

TEST(BufferTransforms, OctaveUpKeepsLengthAndDoublesFrequency) {
  const auto tone = testing_support::sine(200, 8000, 8000, 0.4);
  const AudioBuffer in(ChannelLayout::stereo(), testing_support::interleave({tone, tone}), 8000);
  auto r = codec::pitch_shift_buffer(in, 12.0f);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->frames(), 8000u);
  EXPECT_TRUE(r->layout.is_stereo());
  EXPECT_GT(strength(r->samples, 2, 400, 8000), 5.0 * strength(r->samples, 2, 200, 8000));
}

TEST(BufferTransforms, IncompleteFramesAndBadBuffers) {
  std::vector<float> odd(1001, 0.25f);
  const AudioBuffer in(ChannelLayout::stereo(), odd, 8000);
  auto stretched = codec::time_stretch_buffer(in, 1.0f);
  ASSERT_TRUE(stretched);
  EXPECT_EQ(stretched->frames(), 501u);  // the longer channel; the shorter is padded
  EXPECT_EQ(stretched->samples.back(), 0.0f);
  auto shifted = codec::pitch_shift_buffer(in, 3.0f);
  ASSERT_TRUE(shifted);
  EXPECT_EQ(shifted->frames(), 500u);

  auto no_rate = codec::time_stretch_buffer(AudioBuffer(ChannelLayout::mono(), {0.1f}, 0), 1.0f);
  ASSERT_FALSE(no_rate);
  EXPECT_EQ(no_rate.error().message(),
            "unsupported channel layout: audio buffer must have channels and sample rate");
}

TEST(BufferTransforms, OutputIsClampedToFullScale) {
  const AudioBuffer loud(ChannelLayout::mono(), std::vector<float>(3000, 3.0f), 8000);
  auto r = codec::time_stretch_buffer(loud, 1.0f);
  ASSERT_TRUE(r);
  for (float s : r->samples) ASSERT_LE(std::fabs(s), 1.0f);
}

}  // namespace
