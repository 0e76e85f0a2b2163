/*
 * Checks radix2_fft and Radix2Plan against hand-computed small transforms, a direct DFT summed in
 * double, and the recursive transform bit for bit. The transforms overwrite the vectors they are
 * given, so tests that need the input afterwards copy it first. The inverse flag selects the sign
 * of the exponent, plus for true and minus for false, and neither direction divides by the length.
 * Unsuitable lengths are expected to end the process, which the death tests confirm by message.
 */
#include "fft/radix2.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

namespace fft {
namespace {

using testing::FloatNear;

TEST(Radix2Fft, LengthsZeroAndOneAreUnchanged) {
  std::vector<float> re, im;
  radix2_fft(re, im, false);
  std::vector<float> re1{3.0f}, im1{-2.0f};
  radix2_fft(re1, im1, true);
  EXPECT_EQ(re1[0], 3.0f);
  EXPECT_EQ(im1[0], -2.0f);
}

TEST(Radix2Fft, KnownSmallTransforms) {
  std::vector<float> re{1, 0, 0, 0}, im(4, 0.0f);
  radix2_fft(re, im, false);
  EXPECT_THAT(re, testing::Each(1.0f));
  EXPECT_THAT(im, testing::Each(0.0f));

  // An impulse at index 1 turns bin k into exp(±2πik/4). The real parts 1, 0, -1, 0 are the same
  // both ways; the imaginary parts 0, s, 0, -s show which sign was used.
  for (bool inverse : {false, true}) {
    std::vector<float> r{0, 1, 0, 0}, i(4, 0.0f);
    radix2_fft(r, i, inverse);
    const float s = inverse ? 1.0f : -1.0f;
    EXPECT_THAT(r, testing::ElementsAre(FloatNear(1, 1e-6f), FloatNear(0, 1e-6f),
                                        FloatNear(-1, 1e-6f), FloatNear(0, 1e-6f)));
    EXPECT_THAT(i, testing::ElementsAre(FloatNear(0, 1e-6f), FloatNear(s, 1e-6f),
                                        FloatNear(0, 1e-6f), FloatNear(-s, 1e-6f)));
  }

  // Worked by hand: real 2+5 = 7 and 2-5 = -3, imaginary 1+(-1) = 0 and 1-(-1) = 2.
  std::vector<float> r2{2, 5}, i2{1, -1};
  radix2_fft(r2, i2, false);
  EXPECT_THAT(r2, testing::ElementsAre(7.0f, -3.0f));
  EXPECT_THAT(i2, testing::ElementsAre(0.0f, 2.0f));
}

TEST(Radix2Fft, MatchesDirectDftAndRoundTripsScaledByLength) {
  constexpr std::size_t kN = 64;
  std::vector<float> re(kN), im(kN);
  for (std::size_t n = 0; n < kN; ++n) {
    re[n] = std::cos(0.7f * n) + 0.25f * static_cast<float>(n % 5);
    im[n] = std::sin(0.3f * n);
  }
  const auto re0 = re, im0 = im;
  radix2_fft(re, im, false);
  for (std::size_t k = 0; k < kN; ++k) {
    double sr = 0, si = 0;
    for (std::size_t n = 0; n < kN; ++n) {
      // The exponent repeats every kN steps, so k*n is reduced first to keep the angle small and
      // the double reference accurate.
      const double a = -2 * std::numbers::pi * static_cast<double>(k * n % kN) / kN;
      sr += re0[n] * std::cos(a) - im0[n] * std::sin(a);
      si += re0[n] * std::sin(a) + im0[n] * std::cos(a);
    }
    EXPECT_NEAR(re[k], sr, 1e-4);
    EXPECT_NEAR(im[k], si, 1e-4);
  }
  radix2_fft(re, im, true);
  for (std::size_t n = 0; n < kN; ++n) {
    EXPECT_NEAR(re[n], re0[n] * kN, 1e-3);
    EXPECT_NEAR(im[n], im0[n] * kN, 1e-3);
  }
}

// The plan must reproduce the recursion to the bit: every length up to 2^14, both
// directions, on data of mixed magnitudes and signs (zeros and subnormals too).
TEST(Radix2Plan, EqualsTheRecursiveTransformBitForBit) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  std::uniform_int_distribution<int> scale(-40, 40);
  for (std::size_t n = 1; n <= (std::size_t{1} << 14); n *= 2) {
    const Radix2Plan plan(n);
    ASSERT_EQ(plan.size(), n);
    for (bool inverse : {false, true}) {
      std::vector<float> re(n), im(n);
      for (std::size_t i = 0; i < n; ++i) {
        // Scaling by powers of two from -40 to 40 mixes very large and very small terms, so a
        // changed order of additions would tend to show up as different rounding.
        re[i] = std::ldexp(value(gen), scale(gen));
        im[i] = i % 7 == 0 ? 0.0f : std::ldexp(value(gen), scale(gen));
      }
      // 1e-40 is below the smallest normal float, about 1.18e-38, so this entry is subnormal. The
      // length guard keeps index 3 in bounds.
      if (n > 4) re[3] = 1e-40f;
      auto expected_re = re, expected_im = im;
      radix2_fft_recursive(expected_re, expected_im, inverse ? 1.0f : -1.0f);
      auto guarded_re = re, guarded_im = im;
      radix2_fft(guarded_re, guarded_im, inverse);
      plan.transform(re, im, inverse);
      // Comparing bytes is stricter than ==, which would accept -0.0 for +0.0.
      const auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
        return std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
      };
      EXPECT_TRUE(same(re, expected_re) && same(im, expected_im)) << n << " " << inverse;
      EXPECT_TRUE(same(guarded_re, expected_re) && same(guarded_im, expected_im)) << n;
    }
  }
}

// Each call breaks one rule: 3 and 12 are not powers of two, while 4 and 8 are valid lengths that
// disagree with each other or with the plan. The patterns are regular expressions, hence the
// escaped parentheses.
TEST(Radix2FftDeathTest, ContractViolationsStopTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<float> a(3), b(3), c(4), d(8);
  EXPECT_DEATH(radix2_fft(a, b, false), "FFT length must be a power of two \\(or 0/1\\), got 3");
  EXPECT_DEATH(radix2_fft(c, d, false),
               "FFT real and imaginary slices must have equal length.*4.*8");
  EXPECT_DEATH(Radix2Plan(12), "FFT length must be a power of two \\(or 0/1\\), got 12");
  EXPECT_DEATH(Radix2Plan(8).transform(c, d, false),
               "FFT plan of length 8 given slices of length 4 and 8");
}

}  // namespace
}  // namespace fft
