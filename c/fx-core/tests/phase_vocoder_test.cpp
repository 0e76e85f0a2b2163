#include "fx/phase_vocoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>

#include "stretch/phase_wrap.h"
#include "testing/bits_hash.h"
#include "testing/signals.h"

using fx::PhaseVocoder;

namespace {

std::vector<float> stretch(const std::vector<float>& in, float ratio, std::uint64_t n = 2048,
                           std::size_t piece = 0) {
  PhaseVocoder v(48000, n);
  v.set_ratio(ratio);
  v.set_analysis_hop(std::max<std::uint64_t>(
      1,
      std::min<std::uint64_t>(static_cast<std::uint64_t>(std::floor(n / (2.0 * ratio))), v.hop())));
  std::vector<float> out;
  if (piece == 0) piece = in.size() + 1;
  for (std::size_t at = 0; at < in.size(); at += piece) {
    auto part = v.push(std::span(in).subspan(at, std::min(piece, in.size() - at)));
    out.insert(out.end(), part.begin(), part.end());
  }
  auto tail = v.finish();
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(PhaseVocoder, FftSizeRoundsUpToPowerOfTwo) {
  EXPECT_EQ(PhaseVocoder(48000, 2047).fft_size(), 2048u);
  EXPECT_EQ(PhaseVocoder(48000, 3).fft_size(), 4u);
  EXPECT_EQ(PhaseVocoder(48000, 1).fft_size(), 2u);
  EXPECT_EQ(PhaseVocoder(48000, 1).hop(), 1u);
  EXPECT_EQ(PhaseVocoder(48000, 2048).hop(), 512u);
}

TEST(PhaseVocoder, UnitRatioReproducesInput) {
  const auto in = testing_support::noise(10000, 7, 0.5);
  const auto out = stretch(in, 1.0f);
  ASSERT_EQ(out.size(), in.size());
  // Phase propagation in single precision costs about 1e-4 rad on the top bins.
  for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(out[i], in[i], 1e-3) << i;
  EXPECT_NEAR(out.front(), in.front(), 1e-3);
  EXPECT_NEAR(out.back(), in.back(), 1e-3);
}

TEST(PhaseVocoder, OutputLengthIsRatioTimesInput) {
  struct Case {
    std::size_t length;
    float ratio;
    std::size_t expected;
  };
  const Case cases[] = {
      {48000, 2.0f, 96000}, {1000, 0.25f, 250}, {700, 1.5f, 1050}, {100, 3.0f, 300}};
  for (const auto& c : cases) {
    const auto in = testing_support::sine(440, 48000, c.length);
    EXPECT_EQ(stretch(in, c.ratio).size(), c.expected) << c.length << " x " << c.ratio;
  }
  EXPECT_TRUE(stretch(testing_support::sine(440, 48000, 500), 0.0f).empty());
  EXPECT_TRUE(stretch(testing_support::sine(440, 48000, 500), NAN).empty());
}

TEST(PhaseVocoder, SplitPushesGiveTheSameOutput) {
  const auto in = testing_support::noise(9000, 3, 0.5);
  EXPECT_EQ(stretch(in, 1.7f), stretch(in, 1.7f, 2048, 777));
}

TEST(PhaseVocoder, SecondFinishIsEmpty) {
  PhaseVocoder v(48000, 256);
  v.push(testing_support::sine(440, 48000, 1000));
  EXPECT_FALSE(v.finish().empty());
  EXPECT_TRUE(v.finish().empty());
}

TEST(PhaseVocoder, StretchKeepsPitch) {
  const auto in = testing_support::sine(440, 48000, 48000, 0.5);
  const auto out = stretch(in, 2.0f);
  auto level = [&](double f) {
    std::complex<double> acc = 0;
    for (std::size_t n = 10000; n < 80000; ++n)
      acc += double{out[n]} * std::polar(1.0, -2.0 * std::numbers::pi * f * n / 48000.0);
    return std::abs(acc);
  };
  EXPECT_GT(level(440), 10.0 * level(220));
  EXPECT_GT(level(440), 10.0 * level(880));
}

std::uint64_t bits_hash(const std::vector<float>& x) {
  testing_support::BitsHash hash;
  hash.add(x);
  return hash.h;
}

// Sounds without an attack go through the phase propagation alone: their output
// keeps the bits it has with the attack search switched off (hashes recorded so).
TEST(PhaseVocoder, SoundsWithoutAttacksKeepTheirBits) {
  struct Case {
    const char* what;
    std::vector<float> in;
    float ratio;
    std::uint64_t hash;
  };
  const Case cases[] = {
      {"sine 1.25", testing_support::sine(440, 44100, 44100, 0.5), 1.25f, 0xb9c83ffeb69b92f6ull},
      {"sine 2.0", testing_support::sine(440, 44100, 44100, 0.5), 2.0f, 0x93ac53330059fa84ull},
      {"vowel 1/0.85", testing_support::vowel(44100, 30000), 1.0f / 0.85f, 0x864a2379795b8962ull},
      {"noise 2.0", testing_support::noise(30000, 9, 0.5), 2.0f, 0xfb8817d57c40332full},
  };
  for (const auto& c : cases) {
    const auto out = stretch(c.in, c.ratio);
    EXPECT_EQ(bits_hash(out), c.hash) << c.what;
  }
}

std::vector<std::vector<float>> stretch_together(const std::vector<std::vector<float>>& in,
                                                 float ratio) {
  PhaseVocoder v(48000, 2048, in.size());
  v.set_ratio(ratio);
  v.set_analysis_hop(std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(static_cast<std::uint64_t>(std::floor(2048 / (2.0 * ratio))),
                                 v.hop())));
  std::vector<std::span<const float>> spans(in.begin(), in.end());
  auto out = v.push_channels(spans);
  auto tail = v.finish_channels();
  for (std::size_t c = 0; c < out.size(); ++c)
    out[c].insert(out[c].end(), tail[c].begin(), tail[c].end());
  return out;
}

// Channels that are equal stay equal, and each is what the channel alone gives:
// steady sound, noise and an attack (which takes its own road through the frame).
TEST(PhaseVocoder, EqualChannelsStayEqualAndKeepTheMonoBits) {
  std::vector<float> click(30000, 0.0f);
  click[15000] = 0.9f;
  struct Case {
    const char* what;
    std::vector<float> in;
    float ratio;
  };
  const Case cases[] = {
      {"vowel 1/0.85", testing_support::vowel(48000, 30000), 1.0f / 0.85f},
      {"noise 2.0", testing_support::noise(30000, 9, 0.5), 2.0f},
      {"click 1.25", click, 1.25f},
  };
  for (const auto& c : cases) {
    const auto mono = stretch(c.in, c.ratio);
    const auto both = stretch_together({c.in, c.in}, c.ratio);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(bits_hash(both[0]), bits_hash(mono)) << c.what;
    EXPECT_EQ(bits_hash(both[1]), bits_hash(mono)) << c.what;
  }
}

double side_to_mid_db(const std::vector<float>& left, const std::vector<float>& right,
                      std::size_t from, std::size_t to) {
  double mid = 0.0, side = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    const double m = 0.5 * (double{left[i]} + right[i]), s = 0.5 * (double{left[i]} - right[i]);
    mid += m * m;
    side += s * s;
  }
  return 10.0 * std::log10(side / mid);
}

// A centred voice and centred pink noise beside a voice and a tone panned to either
// side: stretched together, the channels keep the side-to-mid level of the source
// (stretched apart, −8.9 dB became −1.5 to −2.1 dB: nearly uncorrelated).
TEST(PhaseVocoder, StretchedTogetherTheImageKeepsItsWidth) {
  const std::size_t frames = 48000;
  const auto voice = testing_support::vowel(48000, frames, 180.0);
  const auto other = testing_support::vowel(48000, frames, 247.0);
  const auto tone = testing_support::sine(523.25, 48000, frames, 0.3);
  const auto hiss = testing_support::pink_noise(frames, 4, 0.05);
  std::vector<float> left(frames), right(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    left[i] = 0.4f * voice[i] + 0.1f * other[i] + 0.25f * tone[i] + hiss[i];
    right[i] = 0.4f * voice[i] + 0.4f * other[i] + 0.05f * tone[i] + hiss[i];
  }
  const double source = side_to_mid_db(left, right, 4800, frames - 4800);
  for (const float ratio : {1.0f / 0.75f, 2.0f, 1.0f / 1.1225f}) {
    const auto out = stretch_together({left, right}, ratio);
    const std::size_t n = out[0].size();
    EXPECT_NEAR(side_to_mid_db(out[0], out[1], n / 10, n - n / 10), source, 1.0) << ratio;
  }
}

// Span between the first and the last output sample within 20 dB of the
// loudest, in samples.
std::size_t span_within_20_db(const std::vector<float>& y) {
  float peak = 0.0f;
  for (const float v : y) peak = std::max(peak, std::abs(v));
  std::size_t first = y.size(), last = 0;
  for (std::size_t i = 0; i < y.size(); ++i)
    if (std::abs(y[i]) >= 0.1f * peak) {
      first = std::min(first, i);
      last = i;
    }
  return first <= last ? last - first + 1 : 0;
}

// A lone click stretched stays a click: within 20 dB of its peak for at most 12
// ms at 48 kHz, at the place the time map gives it, wherever it falls between two
// analysis frames.
TEST(PhaseVocoder, ClickStaysAClickWhenStretched) {
  for (const float ratio : {2.0f, 1.25f, 0.75f})
    for (const std::size_t at : {24000u, 24128u, 24256u, 24384u, 24500u}) {
      SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", click at " << at);
      std::vector<float> in(48000, 0.0f);
      in[at] = 0.9f;
      const auto out = stretch(in, ratio);
      EXPECT_LE(span_within_20_db(out), 576u);
      std::size_t loudest = 0;
      for (std::size_t i = 0; i < out.size(); ++i)
        if (std::abs(out[i]) > std::abs(out[loudest])) loudest = i;
      EXPECT_NEAR(static_cast<double>(loudest), ratio * static_cast<double>(at), 48.0);
      EXPECT_GT(std::abs(out[loudest]), 0.3f);
    }
}

// A click in anti-phase between the channels (nothing of it in their mean) is found
// and placed as a centred one is, and the channels stay opposite.
TEST(PhaseVocoder, AnAntiPhaseClickStaysAClickInBothChannels) {
  for (const float ratio : {2.0f, 1.25f, 0.75f}) {
    SCOPED_TRACE(testing::Message() << "ratio " << ratio);
    std::vector<float> left(48000, 0.0f), right(48000, 0.0f);
    left[24128] = 0.9f;
    right[24128] = -0.9f;
    const auto out = stretch_together({left, right}, ratio);
    EXPECT_LE(span_within_20_db(out[0]), 576u);
    std::size_t loudest = 0;
    for (std::size_t i = 0; i < out[0].size(); ++i)
      if (std::abs(out[0][i]) > std::abs(out[0][loudest])) loudest = i;
    EXPECT_NEAR(static_cast<double>(loudest), ratio * 24128.0, 48.0);
    EXPECT_GT(std::abs(out[0][loudest]), 0.3f);
    for (std::size_t i = 0; i < out[0].size(); ++i) ASSERT_EQ(out[0][i], -out[1][i]) << i;
  }
}

// The vocoder wraps every bin's phase twice per frame; its remainder must be the
// library's to the bit, or the output bits would move.
TEST(PhaseWrap, RemainderEqualsTheLibraryBitForBit) {
  const float two_pi = 2.0f * std::numbers::pi_v<float>;
  std::vector<float> xs = {
      0.0f,   -0.0f,    two_pi,    -two_pi,       3.0f * two_pi,
      1e-30f, -1e-30f,  1e-45f,    two_pi * 1e6f, -two_pi * 4097.0f,
      1e30f,  INFINITY, -INFINITY, NAN,           std::nextafter(two_pi, 0.0f)};
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> exponent(-20, 24);
  for (int i = 0; i < 1000000; ++i) xs.push_back(std::ldexp(unit(gen), exponent(gen)));
  for (int k = -5000; k <= 5000; ++k)  // near multiples of 2π
    for (float nudge : {-1.0f, 0.0f, 1.0f})
      xs.push_back(std::nextafter(static_cast<float>(k) * two_pi, nudge * INFINITY));
  for (const float x : xs) {
    const float a = fx::exact_fmod(x, two_pi), b = std::fmod(x, two_pi);
    ASSERT_TRUE(std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b))) << x;
  }
}

TEST(ResampleLinear, MapsEndpointsOntoEachOther) {
  const std::vector<float> src = {0.0f, 1.0f};
  EXPECT_EQ(fx::resample_linear(src, 0.5, 1, 0, 3), (std::vector<float>{0.0f, 0.5f, 1.0f}));
}

}  // namespace
