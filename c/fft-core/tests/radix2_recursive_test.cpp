// The recursive transform is the definition other transforms are held to: its
// edges and its agreement with an independent single-precision FFT.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>
#include <vector>

#include "fft/radix2.h"

namespace fft {
namespace {

// NaN never compares equal, even to itself, so the one-element case checks it with isnan. A
// length-one transform must hand back any value, finite or not.
TEST(Radix2Recursive, LengthsBelowTwoLeaveTheArraysUnchanged) {
  std::vector<float> re, im;
  radix2_fft_recursive(re, im, -1.0f);
  EXPECT_TRUE(re.empty() && im.empty());
  std::vector<float> re1{std::nanf("")}, im1{-2.5f};
  radix2_fft_recursive(re1, im1, -1.0f);
  EXPECT_TRUE(std::isnan(re1[0]));
  EXPECT_EQ(im1[0], -2.5f);
}

// Two points need no twiddle factor other than 1, so both signs give the same result and exact
// equality can be asked for instead of a tolerance.
TEST(Radix2Recursive, TwoPointsAreSumAndDifference) {
  for (float sign : {-1.0f, 1.0f}) {
    std::vector<float> re{0.1f, 0.7f}, im{-3.0f, 1.25f};
    radix2_fft_recursive(re, im, sign);
    EXPECT_EQ(re[0], 0.1f + 0.7f);
    EXPECT_EQ(re[1], 0.1f - 0.7f);
    EXPECT_EQ(im[0], -3.0f + 1.25f);
    EXPECT_EQ(im[1], -3.0f - 1.25f);
  }
}

// The real part sets the length, here 4. The fifth imaginary value lies outside the transform and
// must survive, while bin 0 is the plain sum 1+2+3+4 = 10.
TEST(Radix2Recursive, ImaginaryPartMayBeLongerThanTheRealPart) {
  std::vector<float> re{1, 2, 3, 4}, im{0, 0, 0, 0, 9.0f};
  radix2_fft_recursive(re, im, -1.0f);
  EXPECT_EQ(re[0], 10.0f);
  EXPECT_EQ(im[4], 9.0f);
}

TEST(Radix2Recursive, CosineAtBinMPeaksAtMAndItsMirror) {
  struct Case {
    std::size_t n, m;
  };
  for (const Case c : {Case{8, 1}, Case{64, 5}, Case{1024, 37}, Case{1024, 511}}) {
    std::vector<float> re(c.n), im(c.n, 0.0f);
    // Reducing m*j modulo n in integers keeps the angle below one turn, so large products lose no
    // precision. For n = 1024, m = 511, j = 1023 the product 522753 becomes 513.
    for (std::size_t j = 0; j < c.n; ++j)
      re[j] = static_cast<float>(std::cos(2.0 * M_PI * double(c.m * j % c.n) / double(c.n)));
    radix2_fft_recursive(re, im, -1.0f);
    for (std::size_t k = 0; k < c.n; ++k) {
      const float magnitude = std::hypot(re[k], im[k]);
      // A real cosine is half the sum of two opposite exponentials, so bins m and n-m each get
      // n/2. With n = 8 and m = 1, bins 1 and 7 have magnitude 4 and the rest are near zero.
      if (k == c.m || k == c.n - c.m)
        EXPECT_NEAR(magnitude, c.n / 2.0f, 1e-3f * c.n) << c.n << " bin " << k;
      else
        EXPECT_LT(magnitude, 1e-3f * c.n) << c.n << " bin " << k;
    }
  }
}

// FFTW in single precision as the independent oracle; both directions.
TEST(Radix2Recursive, AgreesWithFftwfAndRoundTripsToLengthTimesInput) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<float> value(-1.0f, 1.0f);
  for (std::size_t n : {4u, 16u, 128u, 2048u}) {
    std::vector<float> re(n), im(n);
    for (std::size_t j = 0; j < n; ++j) re[j] = value(gen), im[j] = value(gen);
    const auto re0 = re, im0 = im;
    for (float sign : {-1.0f, 1.0f}) {
      std::vector<std::complex<float>> data(n);
      for (std::size_t j = 0; j < n; ++j) data[j] = {re0[j], im0[j]};
      // The plan works in place on data that is already filled. That relies on FFTW_ESTIMATE,
      // which does not overwrite the arrays while planning, as FFTW_MEASURE would.
      fftwf_plan plan = fftwf_plan_dft_1d(
          int(n), reinterpret_cast<fftwf_complex*>(data.data()),
          reinterpret_cast<fftwf_complex*>(data.data()), sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD,
          FFTW_ESTIMATE);
      fftwf_execute(plan);
      fftwf_destroy_plan(plan);
      auto r = re0, i = im0;
      radix2_fft_recursive(r, i, sign);
      double error = 0, energy = 0;
      for (std::size_t k = 0; k < n; ++k) {
        error += std::norm(std::complex<double>(r[k] - data[k].real(), i[k] - data[k].imag()));
        energy += std::norm(std::complex<double>(data[k]));
      }
      // The error is relative to the spectrum's energy, and the bound grows with the number of
      // halving stages: 4e-6 for n = 4, 2.2e-5 for n = 2048.
      EXPECT_LT(std::sqrt(error / energy), 2e-6 * std::log2(double(n))) << n << " " << sign;
    }
    // Neither direction divides by n, so forward then backward returns n times the input. The
    // tolerance below scales with n for the same reason.
    radix2_fft_recursive(re, im, -1.0f);
    radix2_fft_recursive(re, im, 1.0f);
    for (std::size_t j = 0; j < n; ++j) {
      EXPECT_NEAR(re[j], re0[j] * float(n), 4e-6f * n) << n;
      EXPECT_NEAR(im[j], im0[j] * float(n), 4e-6f * n) << n;
    }
  }
}

TEST(Radix2RecursiveDeathTest, ShortImaginaryPartStopsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::vector<float> re(8), im(7);
  EXPECT_DEATH(radix2_fft_recursive(re, im, -1.0f), "imaginary part shorter");
}

}  // namespace
}  // namespace fft
