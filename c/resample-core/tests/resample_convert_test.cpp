/*
 * Checks sample rate conversion from several sides: refusals, frame counts, exact sample values,
 * layouts and frequency behaviour. The value tests rebuild the output from SincKernel rows and
 * kernel_point(), walking the source position the way the converter does: start at -128 and add
 * one step before each frame. One comparison sums in double with a tolerance, another uses the
 * kernel's own float sums and demands equality. The sine and tone tests need no kernel and compare
 * against analytic signals or levels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "resample/convert.h"
#include "resample/sinc_kernel.h"
#include "testing/signals.h"

using pcm::AudioBuffer;
using pcm::ChannelLayout;
using resample::convert_rate;
using resample::resample_to_rate;
using resample::ResampleError;

namespace {

AudioBuffer stereo_noise(std::size_t frames, std::uint32_t rate) {
  return AudioBuffer(ChannelLayout::stereo(),
                     testing_support::interleave(
                         {testing_support::noise(frames, 1), testing_support::noise(frames, 2)}),
                     rate);
}

// Output frame n by the position rule, summed in double straight from the rows.
double reference_frame(const resample::SincKernel& kernel, const std::vector<float>& x,
                       double position) {
  // A position splits into a whole frame, one of 256 sub-phases and a blend fraction. For 44100 to
  // 48000 the first position is -128 + 0.91875, which gives base -128, sub-phase 235 and a
  // fraction of about 0.2.
  const auto point = resample::kernel_point(position);
  auto tap_sum = [&](long long base, std::uint32_t phase) {
    double sum = 0.0;
    for (int i = 0; i < 256; ++i) {
      const long long f = base + i;
      // Taps that fall before or after the input count as zero, which is what lets the first
      // positions start at negative frames.
      if (f >= 0 && f < static_cast<long long>(x.size()))
        sum += double(x[f]) * kernel.row(phase)[i];
    }
    return sum;
  };
  // The base has to be signed here, since early positions lie before frame 0 and the range test in
  // tap_sum compares against zero.
  const auto base = static_cast<long long>(point.base);
  const double a = tap_sum(base, point.phase);
  // There is no row 256: the point after sub-phase 255 is sub-phase 0 of the next frame.
  const double b = point.phase == 255 ? tap_sum(base + 1, 0) : tap_sum(base, point.phase + 1);
  return a + (b - a) * point.frac;
}

}  // namespace

TEST(ResampleToRate, EqualRatesCopyAnyLayout) {
  // Sixty samples in six planar channels make ten frames. Equal rates skip the layout restriction
  // that refuses multi(3) when the rates differ.
  const AudioBuffer six(ChannelLayout::multi(6), testing_support::noise(60), 48000, true);
  const auto copy = resample_to_rate(six, 48000);
  ASSERT_TRUE(copy);
  EXPECT_EQ(*copy, six);
}

TEST(ConvertRate, ForwardsBothArgumentsAndTheResultUnchanged) {
  const AudioBuffer stereo(ChannelLayout::stereo(), testing_support::noise(200), 44100, true);
  EXPECT_EQ(convert_rate(stereo, 44100), stereo);  // own rate: a copy
  // The whole results are compared, so layout, rate and samples must agree as well as success.
  EXPECT_EQ(convert_rate(stereo, 16000), resample_to_rate(stereo, 16000));
  EXPECT_EQ(convert_rate(stereo, 0).error(), ResampleError::unsupported_sample_rate(0));
}

TEST(ResampleToRate, RefusesZeroRatesAndUnsupportedLayouts) {
  const AudioBuffer mono(ChannelLayout::mono(), {1, 2}, 48000);
  EXPECT_EQ(resample_to_rate(mono, 0).error(), ResampleError::unsupported_sample_rate(0));
  // A zero source rate is reported just like a zero target rate, with the value 0 and not the
  // valid 44100.
  const AudioBuffer no_rate(ChannelLayout::mono(), {1, 2}, 0);
  const auto e = resample_to_rate(no_rate, 44100).error();
  EXPECT_EQ(e, ResampleError::unsupported_sample_rate(0));
  EXPECT_EQ(resample::error_text(e), "unsupported sample rate: 0");

  const AudioBuffer three(ChannelLayout::multi(3), std::vector<float>(30), 48000);
  EXPECT_EQ(resample_to_rate(three, 44100).error().kind,
            ResampleError::Kind::UnsupportedChannelLayout);
}

TEST(ResampleToRate, OutputFrameCountsRoundToNearest) {
  struct Case {
    std::size_t frames;
    std::uint32_t from, to;
    std::size_t expected;
  };
  // The expected count is frames * to / from, rounded with halves going up: one frame from 48000
  // to 8000 is 0.17 and gives none, while three frames are exactly 0.5 and give one.
  const Case cases[] = {
      {44100, 44100, 48000, 48000}, {1, 48000, 44100, 1},  // 0.91875 rounds up
      {1, 48000, 8000, 0},          {3, 48000, 8000, 1},   // 0.5 goes up
      {0, 44100, 48000, 0},
  };
  for (const auto& c : cases) {
    const auto out = resample_to_rate(stereo_noise(c.frames, c.from), c.to);
    ASSERT_TRUE(out) << c.frames;
    EXPECT_EQ(out->frames(), c.expected) << c.frames << " at " << c.from << " to " << c.to;
    EXPECT_EQ(out->sample_rate, c.to);
    EXPECT_FALSE(out->planar);
    EXPECT_TRUE(out->layout.is_stereo());
  }
}

TEST(ResampleToRate, FramesFollowThePositionRule) {
  const auto x = testing_support::noise(1000, 5);
  for (auto [from, to] : {std::pair{44100u, 48000u}, std::pair{48000u, 8000u}}) {
    const auto out = resample_to_rate(AudioBuffer(ChannelLayout::mono(), x, from), to);
    ASSERT_TRUE(out);
    const double ratio = double(to) / double(from);
    const auto kernel = resample::SincKernel::build(ratio);
    const double step = 1.0 / ratio;
    // The position is advanced before use, so frame 0 sits at -128 + step. Starting the loop at
    // -128 itself would shift every expected frame by one step.
    double p = -128.0;
    for (std::size_t n = 0; n < out->frames(); ++n) {
      p += step;
      ASSERT_NEAR(out->samples[n], reference_frame(*kernel, x, p), 2e-6) << "frame " << n;
    }
  }
}

// The converter evaluates both channels and both sub-phase points in grouped
// sums; every frame must still equal the definition evaluated one sum at a time.
TEST(ResampleToRate, FramesEqualTheOneSumAtATimeDefinitionBitForBit) {
  struct Case {
    std::uint32_t from, to;
    bool stereo;
    std::size_t frames;
  } cases[] = {{44100, 48000, true, 3000},
               {48000, 44100, false, 3000},
               {48000, 8000, true, 3000},
               {8000, 48001, true, 3000},
               {22050, 96000, false, 3000},
               {44100, 48000, true, 140000},  // several blocks
               // several segments rendered side by side, the last one short
               {44100, 48000, true, 300000},
               {48000, 44100, false, 420000}};
  // The comparison is exact, so ratio, step and the running position must be computed with the
  // same operations as the conversion; p = -128 + n * step would round differently over long
  // inputs.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    const std::size_t frames = c.frames;
    const std::vector<std::vector<float>> planes = {testing_support::noise(frames, 7),
                                                    testing_support::noise(frames, 8)};
    const std::size_t channels = c.stereo ? 2 : 1;
    const AudioBuffer in =
        c.stereo ? AudioBuffer(ChannelLayout::stereo(), testing_support::interleave(planes), c.from)
                 : AudioBuffer(ChannelLayout::mono(), planes[0], c.from);
    const auto out = resample_to_rate(in, c.to);
    ASSERT_TRUE(out);
    const double ratio = double(c.to) / double(c.from);
    const auto kernel = resample::SincKernel::build(ratio);
    const double step = 1.0 / ratio;
    // Each plane with the zeros the conversion sees before and after it.
    std::vector<std::vector<float>> padded(channels);
    for (std::size_t ch = 0; ch < channels; ++ch) {
      // With 256 zeros in front, the lowest base of -128 maps to index 128 and the pointer stays
      // inside the vector. The 1000 zeros behind cover the last windows, which read a few hundred
      // frames past the input at most.
      padded[ch].assign(256, 0.0f);
      padded[ch].insert(padded[ch].end(), planes[ch].begin(), planes[ch].end());
      padded[ch].resize(padded[ch].size() + 1000, 0.0f);
    }
    double p = -128.0;
    for (std::size_t n = 0; n < out->frames(); ++n) {
      p += step;
      const auto point = resample::kernel_point(p);
      const auto at = static_cast<std::size_t>(static_cast<long long>(point.base) + 256);
      for (std::size_t ch = 0; ch < channels; ++ch) {
        const float* x = padded[ch].data() + at;
        const float a = kernel->evaluate(x, point.phase);
        const float b =
            point.phase == 255 ? kernel->evaluate(x + 1, 0) : kernel->evaluate(x, point.phase + 1);
        // The blend stays in float and in this form, because a rearranged or double-precision
        // version could differ in the last bit.
        ASSERT_EQ(out->samples[n * channels + ch], a + (b - a) * point.frac) << n;
      }
    }
  }
}

TEST(ResampleToRate, PlanarAndMultiInputsMatchTheInterleavedStereoForm) {
  const std::size_t frames = 3001;
  const auto l = testing_support::noise(frames, 11), r = testing_support::noise(frames, 12);
  const AudioBuffer interleaved(ChannelLayout::stereo(), testing_support::interleave({l, r}),
                                48000);
  // Planar storage holds all of the left channel first, then all of the right.
  std::vector<float> planar_samples = l;
  planar_samples.insert(planar_samples.end(), r.begin(), r.end());
  const AudioBuffer planar(ChannelLayout::stereo(), planar_samples, 48000, true);
  const AudioBuffer multi2(ChannelLayout::multi(2), interleaved.samples, 48000);
  auto odd = interleaved;
  // This leaves 6003 samples for 3001 frames; the unpaired last sample must not change the output.
  odd.samples.push_back(0.75f);  // trailing partial frame

  const auto expected = resample_to_rate(interleaved, 44100);
  ASSERT_TRUE(expected);
  // The cast gives all three pointers one type, which the braced list needs because odd is not
  // const.
  for (const AudioBuffer* b : {&planar, &multi2, static_cast<const AudioBuffer*>(&odd)}) {
    const auto got = resample_to_rate(*b, 44100);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->samples, expected->samples);
    // The input's layout is kept: two channels given as multi(2) come back as multi(2), not as
    // stereo, though the samples are identical.
    EXPECT_EQ(got->layout, b->layout);
  }
  const AudioBuffer multi1(ChannelLayout::multi(1), l, 48000);
  EXPECT_EQ(resample_to_rate(multi1, 44100)->layout, ChannelLayout::multi(1));
}

TEST(ResampleToRate, SineMatchesTheAnalyticSignalBelowMinus80dB) {
  struct Case {
    std::uint32_t from, to;
  };
  for (const auto c : {Case{44100, 48000}, Case{48000, 44100}, Case{48000, 8000}}) {
    // Half a second of input leaves thousands of frames between the skipped ends.
    const std::size_t frames = c.from / 2;
    const double f = 1000.0;
    const AudioBuffer sine(ChannelLayout::mono(), testing_support::sine(f, c.from, frames, 1.0),
                           c.from);
    const auto out = resample_to_rate(sine, c.to);
    ASSERT_TRUE(out);
    const double step = 1.0 / (double(c.to) / double(c.from));
    double p = -128.0, worst = 0.0;
    for (std::size_t n = 0; n < out->frames(); ++n) {
      p += step;
      // Output frame n is centred on source position p(n) + 127 + 1/256.
      const double t = p + 127.0 + 1.0 / 256.0;
      // Near the ends the 256 taps reach into the surrounding zeros, so the output there is no
      // plain sine and is left out.
      if (t < 400.0 || t > double(frames) - 400.0) continue;
      const double expected = std::sin(2.0 * std::numbers::pi * f * t / c.from);
      worst = std::max(worst, std::fabs(out->samples[n] - expected));
    }
    // The sine has amplitude 1, so -80 dB means that the worst single sample is off by less than
    // 0.0001.
    EXPECT_LT(20.0 * std::log10(worst), -80.0) << c.from << " to " << c.to;
  }
}

TEST(InterleaveResampledChannels, RefusesShortChannelsAndInterleaves) {
  const std::vector<std::vector<float>> channels = {{1, 2, 3}, {4, 5}};
  // The second channel holds only two samples, so three frames must fail instead of being padded.
  // Asking for two succeeds and drops the first channel's extra sample.
  EXPECT_EQ(resample::interleave_resampled_channels(channels, 3, 2).error(),
            ResampleError::processing("resampler did not flush the complete output duration"));
  EXPECT_EQ(*resample::interleave_resampled_channels(channels, 2, 2),
            (std::vector<float>{1, 4, 2, 5}));
}

// Downsampling must not fold what lies above the new Nyquist frequency back into
// the band: a tone there is rejected by more than 120 dB (measured against the
// input's level, away from the ends), while tones well inside the band pass whole.
TEST(ResampleToRate, DownsamplingRejectsWhatLiesAboveTheNewNyquistFrequency) {
  struct Case {
    std::uint32_t from, to;
    double tone_hz;
    bool passes;  // else it lies above the target's Nyquist frequency
  };
  // The rejected tones would fold into the band if they got through: 6000 Hz would appear at 2000
  // Hz in 8000 Hz output, and 23500 Hz at 20600 Hz in 44100 Hz output.
  const Case cases[] = {
      {48000, 8000, 1000, true},    {48000, 8000, 2500, true},    {44100, 22050, 8000, true},
      {48000, 8000, 6000, false},   {48000, 8000, 15000, false},  {48000, 44100, 23500, false},
      {96000, 44100, 30000, false}, {44100, 22050, 12000, false},
  };
  for (const Case& c : cases) {
    const std::size_t frames = c.from / 2;
    const AudioBuffer tone(ChannelLayout::mono(),
                           testing_support::sine(c.tone_hz, c.from, frames, 1.0), c.from);
    const auto out = resample_to_rate(tone, c.to);
    ASSERT_TRUE(out);
    double sum = 0.0;
    std::size_t count = 0;
    // Only the middle three quarters are measured, to keep the fades at both ends out of the
    // level. From 48000 to 8000 there are 4000 output frames, of which 500 to 3499 count.
    for (std::size_t n = out->frames() / 8; n < out->frames() * 7 / 8; ++n, ++count)
      sum += double(out->samples[n]) * out->samples[n];
    // A sine of amplitude 1 has a mean square of 0.5, so a tone that passes whole reads 0 dB.
    const double level_db = 10.0 * std::log10(sum / static_cast<double>(count) / 0.5);
    if (c.passes) {
      // A tolerance of 0.05 dB allows about 0.6 percent of change in amplitude.
      EXPECT_NEAR(level_db, 0.0, 0.05) << c.tone_hz << " Hz, " << c.from << " to " << c.to;
    } else {
      EXPECT_LT(level_db, -120.0) << c.tone_hz << " Hz, " << c.from << " to " << c.to;
    }
  }
}
