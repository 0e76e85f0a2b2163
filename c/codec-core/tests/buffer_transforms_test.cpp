#include "codec/buffer_transforms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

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

double rms_db(const std::vector<float>& x) {
  double sum = 0.0;
  for (float v : x) sum += static_cast<double>(v) * v;
  return 10.0 * std::log10(sum / static_cast<double>(x.size()));
}

// A song-like stereo mix: a kick and hats on the beat, a bass line and a chord
// over a pink-noise bed, one chord every two seconds.
AudioBuffer song_like_mix(std::size_t frames, double rate) {
  const auto bed_l = testing_support::pink_noise(frames, 3, 0.03);
  const auto bed_r = testing_support::pink_noise(frames, 4, 0.03);
  const auto hiss = testing_support::noise(frames, 5, 1.0);
  constexpr double kChords[4][3] = {
      {261.6, 329.6, 392.0}, {392.0, 493.9, 587.3}, {220.0, 261.6, 329.6}, {349.2, 440.0, 523.3}};
  std::vector<float> left(frames), right(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate, beat = std::fmod(t, 0.5),
                 tick = std::fmod(t, 0.25);
    const double* chord = kChords[static_cast<int>(t / 2.0) % 4];
    double tonal = 0.0;
    for (int k = 0; k < 3; ++k)
      for (int h = 1; h <= 3; ++h)
        tonal += 0.06 / h * std::sin(2.0 * std::numbers::pi * chord[k] * h * t);
    const double bass = 0.2 * std::sin(2.0 * std::numbers::pi * chord[0] / 4.0 * t) *
                        (0.6 + 0.4 * std::exp(-6.0 * beat));
    const double kick =
        0.45 * std::exp(-40.0 * beat) *
        std::sin(2.0 * std::numbers::pi * (50.0 + 200.0 * std::exp(-30.0 * beat)) * t);
    const double hats = 0.12 * std::exp(-60.0 * tick) * hiss[i];
    left[i] = static_cast<float>(tonal + bass + kick + hats + bed_l[i]);
    right[i] = static_cast<float>(0.8 * tonal + bass + kick + 0.7 * hats + bed_r[i]);
  }
  return AudioBuffer(ChannelLayout::stereo(), testing_support::interleave({left, right}),
                     static_cast<std::uint32_t>(rate));
}

// The vocoder's overlap-add loses 2.4 to 3.7 dB on noise-like sound; the
// transforms bring the output back to the level it came from, so neither pink
// noise nor a mix comes out quieter (or louder), and a steady tone keeps its level.
TEST(BufferTransforms, KeepTheInputLevel) {
  const double rate = 44100;
  const std::size_t frames = 44100 * 3;
  const AudioBuffer pink(ChannelLayout::mono(), testing_support::pink_noise(frames, 9, 0.1), 44100);
  const AudioBuffer tone(ChannelLayout::mono(), testing_support::sine(440, rate, frames, 0.5),
                         44100);
  const AudioBuffer mix = song_like_mix(frames, rate);
  struct Case {
    const char* what;
    const AudioBuffer& in;
    bool pitch;
    float amount;  // duration ratio, or semitones
  } cases[] = {
      {"pink, ratio 0.85", pink, false, 0.85f},
      {"pink, speed 0.85", pink, false, 1.0f / 0.85f},
      {"pink, +2 semitones", pink, true, 2.0f},
      {"tone, speed 0.85", tone, false, 1.0f / 0.85f},
      {"mix, speed 0.85", mix, false, 1.0f / 0.85f},
      {"mix, +2 semitones", mix, true, 2.0f},
  };
  for (const auto& c : cases) {
    auto out = c.pitch ? codec::pitch_shift_buffer(c.in, c.amount)
                       : codec::time_stretch_buffer(c.in, c.amount);
    ASSERT_TRUE(out) << c.what;
    const double change = rms_db(out->samples) - rms_db(c.in.samples);
    EXPECT_LT(std::fabs(change), 0.2) << c.what;
  }
}

TEST(BufferTransforms, OutputIsClampedToFullScale) {
  const AudioBuffer loud(ChannelLayout::mono(), std::vector<float>(3000, 3.0f), 8000);
  auto r = codec::time_stretch_buffer(loud, 1.0f);
  ASSERT_TRUE(r);
  for (float s : r->samples) ASSERT_LE(std::fabs(s), 1.0f);
}

}  // namespace
