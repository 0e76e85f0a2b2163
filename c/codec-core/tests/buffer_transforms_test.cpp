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

double side_to_mid_db(const std::vector<float>& lr) {
  double mid = 0.0, side = 0.0;
  const std::size_t frames = lr.size() / 2;
  for (std::size_t f = frames / 10; f < frames - frames / 10; ++f) {
    const double l = lr[2 * f], r = lr[2 * f + 1];
    mid += 0.25 * (l + r) * (l + r);
    side += 0.25 * (l - r) * (l - r);
  }
  return 10.0 * std::log10(side / mid);
}

// The export's settings (0.75×, +2 semitones, 0.5× and −3) keep a panned mix as
// wide as it was, and a mix whose channels are equal stays equal.
TEST(BufferTransforms, StereoImageSurvivesStretchAndShift) {
  const std::size_t frames = 48000;
  const auto voice = testing_support::vowel(48000, frames, 180.0);
  const auto other = testing_support::vowel(48000, frames, 247.0);
  const auto hiss = testing_support::pink_noise(frames, 4, 0.05);
  std::vector<float> left(frames), right(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    left[i] = 0.4f * voice[i] + 0.1f * other[i] + hiss[i];
    right[i] = 0.4f * voice[i] + 0.4f * other[i] + hiss[i];
  }
  const AudioBuffer panned(ChannelLayout::stereo(), testing_support::interleave({left, right}),
                           48000);
  const AudioBuffer centred(ChannelLayout::stereo(), testing_support::interleave({left, left}),
                            48000);
  const double source = side_to_mid_db(panned.samples);
  struct Case {
    float stretch;
    float semitones;
  };
  for (const Case c : {Case{1.0f / 0.75f, 0.0f}, Case{1.0f, 2.0f}, Case{2.0f, -3.0f}}) {
    SCOPED_TRACE(testing::Message() << c.stretch << " x, " << c.semitones << " st");
    const auto render = [&](const AudioBuffer& in) {
      auto out = c.stretch != 1.0f ? codec::time_stretch_buffer(in, c.stretch) : in;
      EXPECT_TRUE(out);
      if (c.semitones != 0.0f) out = codec::pitch_shift_buffer(*out, c.semitones);
      EXPECT_TRUE(out);
      return std::move(*out);
    };
    EXPECT_NEAR(side_to_mid_db(render(panned).samples), source, 1.0);
    const AudioBuffer same = render(centred);
    for (std::size_t f = 0; f < same.frames(); ++f)
      ASSERT_EQ(same.samples[2 * f], same.samples[2 * f + 1]) << f;
  }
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

// The vocoder's overlap-add loses about a decibel on noise-like sound; the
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
      {"mix, ratio 0.85", mix, false, 0.85f},
      {"mix, ratio 1.25", mix, false, 1.25f},
      {"mix, ratio 1.5", mix, false, 1.5f},
      {"mix, ratio 2", mix, false, 2.0f},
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

// Mean square of x[a, b).
double mean_square(const std::vector<float>& x, std::size_t a, std::size_t b) {
  double sum = 0.0;
  for (std::size_t i = a; i < b; ++i) sum += static_cast<double>(x[i]) * x[i];
  return sum / static_cast<double>(b - a);
}

// The level restoration follows the input's level, not a level of its own: noise
// that steps from -30 to -6 dBFS keeps the 24 dB step a quarter second after it.
TEST(BufferTransforms, StretchKeepsALevelStep) {
  const std::uint32_t rate = 44100;
  const std::size_t frames = rate * 3, step = rate * 3 / 2;
  auto noise = testing_support::pink_noise(frames, 11, 1.0);
  const double quiet = std::pow(10.0, -30.0 / 20.0), loud = std::pow(10.0, -6.0 / 20.0);
  for (std::size_t i = 0; i < frames; ++i)
    noise[i] = static_cast<float>(noise[i] * (i < step ? quiet : loud));
  const AudioBuffer in(ChannelLayout::mono(), noise, rate);
  for (const float ratio : {0.85f, 1.25f, 1.5f, 2.0f}) {
    SCOPED_TRACE(ratio);
    auto out = codec::time_stretch_buffer(in, ratio);
    ASSERT_TRUE(out);
    // Half a second from a quarter second before and after the step, against
    // the input's step over the same stretch of music.
    const auto out_step = static_cast<std::size_t>(std::llround(step * static_cast<double>(ratio)));
    const std::size_t quarter = rate / 4;
    const auto in_quarter = static_cast<std::size_t>(std::llround(quarter / ratio));
    const double kept =
        10.0 * std::log10(mean_square(out->samples, out_step + quarter, out_step + 3 * quarter) /
                          mean_square(out->samples, out_step - 3 * quarter, out_step - quarter));
    const double given =
        10.0 * std::log10(mean_square(noise, step + in_quarter, step + 3 * in_quarter) /
                          mean_square(noise, step - 3 * in_quarter, step - in_quarter));
    EXPECT_NEAR(kept, given, 1.0);
  }
}

// Energy left after the best-fitting sine of `freq` over x[a, b), relative to
// that sine, in dB.
double thd_plus_noise_db(const std::vector<float>& x, std::size_t a, std::size_t b, double freq,
                         double rate) {
  double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
  for (std::size_t n = a; n < b; ++n) {
    const double w = 2.0 * std::numbers::pi * freq * static_cast<double>(n) / rate;
    const double sn = std::sin(w), cs = std::cos(w);
    ss += sn * sn, cc += cs * cs, sc += sn * cs, xs += x[n] * sn, xc += x[n] * cs;
  }
  const double det = ss * cc - sc * sc;
  const double p = (xs * cc - xc * sc) / det, q = (xc * ss - xs * sc) / det;
  double residual = 0.0, fitted = 0.0;
  for (std::size_t n = a; n < b; ++n) {
    const double w = 2.0 * std::numbers::pi * freq * static_cast<double>(n) / rate;
    const double y = p * std::sin(w) + q * std::cos(w);
    residual += (x[n] - y) * (x[n] - y);
    fitted += y * y;
  }
  return 10.0 * std::log10(residual / fitted);
}

// A steady tone stretched keeps a steady level (frames turned bin by bin came
// back with a ripple of -3/+2 dB every synthesis hop at 2x) and stays clean
// (-40 dB THD+N at 1.25x).
TEST(BufferTransforms, StretchedToneIsSteadyAndClean) {
  const std::uint32_t rate = 44100;
  const std::size_t frames = rate * 2;
  const AudioBuffer tone(ChannelLayout::mono(), testing_support::sine(440, rate, frames, 0.5),
                         rate);
  for (const float ratio : {0.85f, 1.25f, 1.5f, 2.0f}) {
    SCOPED_TRACE(ratio);
    auto out = codec::time_stretch_buffer(tone, ratio);
    ASSERT_TRUE(out);
    const auto& y = out->samples;
    const std::size_t a = 4096, b = y.size() - 4096;
    const double mean = mean_square(y, a, b);
    // Windows of two periods: whole cycles, and short against the synthesis hop.
    const std::size_t window = static_cast<std::size_t>(std::llround(2.0 * rate / 440.0));
    for (std::size_t i = a; i + window <= b; i += window / 4)
      ASSERT_LT(std::fabs(10.0 * std::log10(mean_square(y, i, i + window) / mean)), 0.5)
          << "at frame " << i;
    const double thd = thd_plus_noise_db(y, a, b, 440.0, rate);
    EXPECT_LT(thd, -55.0);
  }
}

// What lies between the channels survives the export's stretch and shift: a 1 kHz
// tone only in the side (left = -right), and one in anti-phase beside a centred 440
// Hz tone, keep their level and stay clean. The channels' mean holds none of them,
// so a phase reference taken from it turned their bins at random (-62 dB at 1.25x)
// and the level restoration then raised the noise that was left.
TEST(BufferTransforms, SideAndAntiPhaseTonesKeepTheirLevelAndStayClean) {
  const std::uint32_t rate = 48000;
  const std::size_t frames = rate * 2;
  const auto side_tone = testing_support::sine(1000.0, rate, frames, 0.3);
  const auto centre_tone = testing_support::sine(440.0, rate, frames, 0.3);
  std::vector<float> left(frames), right(frames), beside_left(frames), beside_right(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    left[i] = side_tone[i];
    right[i] = -side_tone[i];
    beside_left[i] = centre_tone[i] + side_tone[i];
    beside_right[i] = centre_tone[i] - side_tone[i];
  }
  const AudioBuffer side_only(ChannelLayout::stereo(), testing_support::interleave({left, right}),
                              rate);
  const AudioBuffer beside(ChannelLayout::stereo(),
                           testing_support::interleave({beside_left, beside_right}), rate);
  // The side signal (left - right) / 2 of an interleaved pair.
  const auto side_of = [](const std::vector<float>& lr) {
    std::vector<float> side(lr.size() / 2);
    for (std::size_t f = 0; f < side.size(); ++f) side[f] = 0.5f * (lr[2 * f] - lr[2 * f + 1]);
    return side;
  };
  const double source_db = 10.0 * std::log10(mean_square(side_tone, 0, frames));
  struct Case {
    const char* what;
    const AudioBuffer& in;
    bool pitch;
    float amount;  // duration ratio, or semitones
  } cases[] = {
      {"side only, ratio 1.25", side_only, false, 1.25f},
      {"side only, ratio 2", side_only, false, 2.0f},
      {"side only, +2 semitones", side_only, true, 2.0f},
      {"anti-phase, ratio 1.25", beside, false, 1.25f},
      {"anti-phase, ratio 2", beside, false, 2.0f},
      {"anti-phase, +2 semitones", beside, true, 2.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = c.pitch ? codec::pitch_shift_buffer(c.in, c.amount)
                       : codec::time_stretch_buffer(c.in, c.amount);
    ASSERT_TRUE(out);
    const auto side = side_of(out->samples);
    // Half a second off each end, where the level restoration meets the fixture's edges.
    const std::size_t a = rate / 2, b = side.size() - rate / 2;
    // A shift maps the stretched tone's first and last samples onto the input's.
    const double stretched = std::round(std::exp2(c.amount / 12.0) * static_cast<double>(frames));
    const double tone_hz =
        c.pitch ? 1000.0 * (stretched - 1.0) / static_cast<double>(frames - 1) : 1000.0;
    EXPECT_NEAR(10.0 * std::log10(mean_square(side, a, b)), source_db, 0.5);
    EXPECT_LT(thd_plus_noise_db(side, a, b, tone_hz, rate), -60.0);
  }
}

TEST(BufferTransforms, OutputIsClampedToFullScale) {
  const AudioBuffer loud(ChannelLayout::mono(), std::vector<float>(3000, 3.0f), 8000);
  auto r = codec::time_stretch_buffer(loud, 1.0f);
  ASSERT_TRUE(r);
  for (float s : r->samples) ASSERT_LE(std::fabs(s), 1.0f);
}

}  // namespace
