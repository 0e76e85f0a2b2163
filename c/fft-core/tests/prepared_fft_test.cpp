/*
 * Checks the in-place power-of-two FFT plans in single and double precision. The tests look at the
 * precomputed twiddle and swap tables, then compare transforms with independent references: FFTW
 * for single precision, numpy for double precision, and a plain scalar version that must match
 * exactly. The plan keeps real and imaginary parts in separate arrays and overwrites them, so the
 * tests keep copies of the input for the reference and the round trip. Unlike FFTW's, its inverse
 * divides by the length. Invalid sizes and lengths end the process, which the death tests confirm.
 */
#include "fft/prepared_fft.h"

#include <fftw3.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <fstream>
#include <initializer_list>
#include <mutex>
#include <random>
#include <sstream>
#include <vector>

#include "fft/fftw_planner_lock.h"
#include "testing/commands.h"
#include "testing/temp_dir.h"

namespace fft {
namespace {

using Pair = std::pair<std::uint32_t, std::uint32_t>;

// A swap pair joins an index with its bit reversal, listed once with the smaller index first. For
// 8 points 001 pairs with 100 and 011 with 110, while palindromes such as 010 stay put. For 1024
// points 32 indices are palindromes, leaving (1024 - 32) / 2 = 496 pairs.
TEST(PreparedFft, TablesHoldOneBlockPerStageAndTheSwapPairs) {
  const PreparedFft two(2);
  EXPECT_THAT(two.cosines(), testing::ElementsAre(1.0f));
  EXPECT_THAT(two.sines(), testing::ElementsAre(0.0f));
  EXPECT_TRUE(two.swap_pairs().empty());
  EXPECT_THAT(PreparedFft(4).swap_pairs(), testing::ElementsAre(Pair{1, 2}));
  EXPECT_THAT(PreparedFft(8).swap_pairs(), testing::ElementsAre(Pair{1, 4}, Pair{3, 6}));
  EXPECT_EQ(PreparedFft(16).swap_pairs().size(), 6u);
  EXPECT_EQ(PreparedFft(1024).swap_pairs().size(), 496u);

  // Later stage blocks are copies of every 2^s-th entry of the first block.
  const PreparedFft p(16);
  // The blocks hold 8, 4, 2 and 1 entries, hence 15.
  ASSERT_EQ(p.cosines().size(), 15u);
  ASSERT_EQ(p.sines().size(), 15u);
  // The stage with n butterflies per group starts at 16 - 2n, so the widest stage comes first, at
  // 0. For n = 4 and k = 3, entry 8 + 3 = 11 must equal entry 3 * 16 / 8 = 6 of the first block.
  for (std::size_t n = 1; n <= 8; n *= 2) {
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(p.cosines()[16 - 2 * n + k], p.cosines()[k * 16 / (2 * n)]);
      EXPECT_EQ(p.sines()[16 - 2 * n + k], p.sines()[k * 16 / (2 * n)]);
    }
  }
  // Exact equality holds the table to this order of operations: multiply by the rounded 2 pi, then
  // divide. The sine is stored positive, leaving the sign of the direction to the transform.
  EXPECT_EQ(p.cosines()[3], std::cos((3.0f * 6.2831855f) / 16.0f));
  EXPECT_EQ(p.sines()[3], std::sin((3.0f * 6.2831855f) / 16.0f));
}

TEST(PreparedFft, SmallKnownTransforms) {
  std::vector<float> re{2, 5}, im{1, -1};
  // A two-point transform is a sum and a difference: 2 + 5 and 2 - 5 in the real part, 1 - 1 and 1
  // + 1 in the imaginary part.
  PreparedFft(2).forward(re, im);
  EXPECT_THAT(re, testing::ElementsAre(7.0f, -3.0f));
  EXPECT_THAT(im, testing::ElementsAre(0.0f, 2.0f));

  const PreparedFft p(64);
  std::vector<float> impulse(64, 0.0f), zeros(64, 0.0f);
  impulse[0] = 1.0f;
  p.forward(impulse, zeros);
  EXPECT_THAT(impulse, testing::Each(1.0f));
  EXPECT_THAT(zeros, testing::Each(0.0f));

  // A constant puts everything in bin 0, 64 * 0.75 = 48, and the other bins cancel to within
  // rounding.
  std::vector<float> constant(64, 0.75f), none(64, 0.0f);
  p.forward(constant, none);
  EXPECT_EQ(constant[0], 48.0f);
  for (std::size_t k = 1; k < 64; ++k) {
    EXPECT_NEAR(constant[k], 0.0f, 1e-5f);
    EXPECT_NEAR(none[k], 0.0f, 1e-5f);
  }
}

// FFTW in single precision, planned on the arrays it runs on.
std::vector<std::complex<float>> fftw_transform(const std::vector<float>& re,
                                                const std::vector<float>& im, int sign) {
  // The sign is FFTW_FORWARD or FFTW_BACKWARD, and neither direction is scaled here. The arrays
  // and the plan are raw resources released at the end, so an early return would leak them.
  const int n = static_cast<int>(re.size());
  auto* in = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
  auto* out = static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * n));
  fftwf_plan plan;
  {
    // Planning and destroying share FFTW's global planner state and need the lock; fftwf_execute
    // is thread-safe and runs outside it.
    std::lock_guard lock(fftw_planner_mutex());
    plan = fftwf_plan_dft_1d(n, in, out, sign, FFTW_ESTIMATE);
  }
  // The input is written after planning, because planning may overwrite the arrays under flags
  // other than FFTW_ESTIMATE.
  for (int k = 0; k < n; ++k) {
    in[k][0] = re[k];
    in[k][1] = im[k];
  }
  fftwf_execute(plan);
  std::vector<std::complex<float>> result(n);
  for (int k = 0; k < n; ++k) result[k] = {out[k][0], out[k][1]};
  {
    std::lock_guard lock(fftw_planner_mutex());
    fftwf_destroy_plan(plan);
  }
  fftwf_free(in);
  fftwf_free(out);
  return result;
}

// Largest difference relative to the largest magnitude of the reference.
double relative_error(const std::vector<float>& re, const std::vector<float>& im,
                      const std::vector<std::complex<float>>& reference) {
  // Dividing by the peak keeps bins that are near zero from inflating the error. The reference
  // must have a nonzero value: otherwise the result is 0 / 0, a NaN, which fails the callers'
  // less-than checks.
  double worst = 0.0, peak = 0.0;
  for (std::size_t k = 0; k < re.size(); ++k) {
    peak = std::max(peak, static_cast<double>(std::abs(reference[k])));
    worst = std::max(
        worst, std::abs(std::complex<double>(re[k], im[k]) - std::complex<double>(reference[k])));
  }
  return worst / peak;
}

TEST(PreparedFft, ForwardAndInverseAgreeWithFftw) {
  // A fixed seed gives the generator the same sequence in every run.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  for (std::size_t n : {2u, 4u, 8u, 32u, 512u, 8192u}) {
    SCOPED_TRACE(n);
    const PreparedFft plan(n);
    std::vector<float> re(n), im(n);
    for (std::size_t k = 0; k < n; ++k) {
      re[k] = dist(rng);
      im[k] = dist(rng);
    }
    const auto re0 = re, im0 = im;

    const auto spectrum = fftw_transform(re0, im0, FFTW_FORWARD);
    plan.forward(re, im);
    EXPECT_LT(relative_error(re, im, spectrum), 1e-5);

    // FFTW's backward transform is unscaled; ours divides by N.
    auto back = fftw_transform(re0, im0, FFTW_BACKWARD);
    for (auto& v : back) v /= static_cast<float>(n);
    // The inverse is tested on the original samples, not on the spectrum now in re and im, so it
    // is compared with FFTW directly.
    std::vector<float> re2 = re0, im2 = im0;
    plan.inverse(re2, im2);
    EXPECT_LT(relative_error(re2, im2, back), 1e-5);

    // re and im still hold the forward spectrum, so this completes the round trip.
    plan.inverse(re, im);
    std::vector<std::complex<float>> original(n);
    for (std::size_t k = 0; k < n; ++k) original[k] = {re0[k], im0[k]};
    EXPECT_LT(relative_error(re, im, original), 1e-5);
  }
}

// The transform written out one scalar operation at a time, with its own tables:
// the plan's vector lanes must give the same bits.
template <class T>
void scalar_transform(std::vector<T>& re, std::vector<T>& im, bool inverse) {
  // Selects 2 pi at the precision of T, so that the angles are rounded as in the tables of the
  // matching plan.
  const T two_pi = sizeof(T) == 4 ? T(6.2831855f) : T(6.283185307179586);
  const std::size_t n_total = re.size();
  // j is a bit-reversed counter: the inner loop adds one at the top bit and carries downwards, so
  // for 8 points it runs 0, 4, 2, 6, 1, 5, 3, 7. Swapping only when i < j exchanges a pair once
  // instead of undoing it later.
  for (std::size_t i = 0, j = 0; i < n_total; ++i) {
    if (i < j) {
      std::swap(re[i], re[j]);
      std::swap(im[i], im[j]);
    }
    std::size_t bit = n_total >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
  }
  // n is half the group size: each pass merges neighbouring groups of n results into groups of 2n,
  // starting from single points.
  for (std::size_t n = 1; n < n_total; n *= 2) {
    for (std::size_t g = 0; g < n_total; g += 2 * n) {
      for (std::size_t k = 0; k < n; ++k) {
        // The index is scaled to the full length, as in the plan's first table block: with 16
        // points, n = 4 and k = 3 it is 6, giving 6 * 2 pi / 16.
        const T theta = (static_cast<T>(k * n_total / (2 * n)) * two_pi) / static_cast<T>(n_total);
        const T c = std::cos(theta), s = std::sin(theta);
        const std::size_t e = g + k, o = g + n + k;
        T t_re, t_im;
        // The inverse multiplies the odd half by c + i*s and the forward direction by its
        // conjugate, c - i*s.
        if (inverse) {
          t_re = c * re[o] - s * im[o];
          t_im = s * re[o] + c * im[o];
        } else {
          t_re = c * re[o] + s * im[o];
          t_im = c * im[o] - s * re[o];
        }
        // The odd slot is written first because the even slot's old value is still needed for both
        // results.
        re[o] = re[e] - t_re;
        im[o] = im[e] - t_im;
        re[e] = re[e] + t_re;
        im[e] = im[e] + t_im;
      }
    }
  }
  if (inverse) {
    // The length is a power of two, so its reciprocal is exact and multiplying by it equals
    // dividing.
    const T r = T{1} / static_cast<T>(n_total);
    for (T& v : re) v *= r;
    for (T& v : im) v *= r;
  }
}

// Runs a plan and scalar_transform on the same random data in both directions and demands equal
// values with no tolerance. A change in the order of operations, or fusing a multiply with an add,
// could therefore fail here even if accuracy improved.
template <class T>
void expect_scalar_bits(std::initializer_list<std::size_t> sizes, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<T> dist(-1, 1);
  for (std::size_t n : sizes) {
    for (bool inverse : {false, true}) {
      SCOPED_TRACE(testing::Message() << n << (inverse ? " inverse" : " forward"));
      std::vector<T> re(n), im(n);
      for (std::size_t k = 0; k < n; ++k) {
        re[k] = dist(rng);
        im[k] = dist(rng);
      }
      auto re_ref = re, im_ref = im;
      scalar_transform(re_ref, im_ref, inverse);
      const BasicPreparedFft<T> plan(n);
      // Both calls work in place, so the reference copies have to be taken before this.
      inverse ? plan.inverse(re, im) : plan.forward(re, im);
      EXPECT_EQ(re, re_ref);
      EXPECT_EQ(im, im_ref);
    }
  }
}

TEST(PreparedFft, VectorLanesGiveTheScalarBits) {
  expect_scalar_bits<float>({2u, 8u, 64u, 2048u}, 11);
  expect_scalar_bits<double>({2u, 4u, 8u, 64u, 2048u}, 13);
}

TEST(PreparedFftDeathTest, BadSizesAndLengthsStopTheProcess) {
  // The threadsafe style re-executes the test program for each death check instead of continuing
  // from a bare fork, which is more dependable when other threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 1 is a power of two but below the minimum of 2; 3 and 6 are large enough but not powers of
  // two.
  for (std::size_t n : {0u, 1u, 3u, 6u}) {
    EXPECT_DEATH(PreparedFft{n}, "FFT size must be a power of two >= 2") << n;
  }
  // 2^33 passes the power-of-two check, so this reaches the separate limit set by the 32-bit
  // indices of the swap table.
  EXPECT_DEATH(PreparedFft{std::size_t{1} << 33}, "FFT size must fit the bit-reversal table");
  const PreparedFft plan(8);
  std::vector<float> eight(8), five(5);
  // One argument at a time is too short, so that the message must name the right part.
  EXPECT_DEATH(plan.forward(five, eight), "real parts must hold the plan size: 5 given, 8 planned");
  EXPECT_DEATH(plan.inverse(eight, five),
               "imaginary parts must hold the plan size: 5 given, 8 planned");

  for (std::size_t n : {0u, 1u, 3u, 6u}) {
    EXPECT_DEATH(PreparedFft64{n}, "FFT size must be a power of two >= 2") << n;
  }
  EXPECT_DEATH(PreparedFft64{std::size_t{1} << 33}, "FFT size must fit the bit-reversal table");
  const PreparedFft64 plan64(8);
  std::vector<double> eight64(8), five64(5);
  EXPECT_DEATH(plan64.forward(five64, eight64),
               "real parts must hold the plan size: 5 given, 8 planned");
  EXPECT_DEATH(plan64.inverse(eight64, five64),
               "imaginary parts must hold the plan size: 5 given, 8 planned");
}

TEST(PreparedFft64, TablesAndSmallTransforms) {
  const PreparedFft64 two(2);
  EXPECT_THAT(two.cosines(), testing::ElementsAre(1.0));
  EXPECT_THAT(two.sines(), testing::ElementsAre(0.0));
  EXPECT_TRUE(two.swap_pairs().empty());
  EXPECT_THAT(PreparedFft64(8).swap_pairs(), testing::ElementsAre(Pair{1, 4}, Pair{3, 6}));
  EXPECT_EQ(PreparedFft64(16).swap_pairs().size(), 6u);
  EXPECT_EQ(PreparedFft64(1024).swap_pairs().size(), 496u);

  const PreparedFft64 p(32);
  ASSERT_EQ(p.cosines().size(), 31u);
  EXPECT_EQ(p.cosines()[5], std::cos((5.0 * 6.283185307179586) / 32.0));
  EXPECT_EQ(p.sines()[5], std::sin((5.0 * 6.283185307179586) / 32.0));
  for (std::size_t n = 1; n <= 16; n *= 2) {
    for (std::size_t k = 0; k < n; ++k) {
      EXPECT_EQ(p.cosines()[32 - 2 * n + k], p.cosines()[k * 32 / (2 * n)]);
      EXPECT_EQ(p.sines()[32 - 2 * n + k], p.sines()[k * 32 / (2 * n)]);
    }
  }

  std::vector<double> re{0.1, 2.5}, im{-1.0, 0.25};
  two.forward(re, im);
  // With a twiddle of 1 the results are one addition and one subtraction, so they must equal the
  // same binary64 expressions exactly.
  EXPECT_THAT(re, testing::ElementsAre(0.1 + 2.5, 0.1 - 2.5));
  EXPECT_THAT(im, testing::ElementsAre(-1.0 + 0.25, -1.0 - 0.25));

  std::vector<double> impulse(64, 0.0), zeros(64, 0.0);
  impulse[0] = 1.0;
  PreparedFft64(64).forward(impulse, zeros);
  EXPECT_THAT(impulse, testing::Each(1.0));
  EXPECT_THAT(zeros, testing::Each(0.0));
}

// numpy's transform of the same binary64 data is the reference: the rms of the
// difference stays below 1e-15 x log2 N of the spectrum's rms, and the inverse
// returns the input.
TEST(PreparedFft64, AgreesWithNumpyAndInverts) {
  // One script covers all sizes, so Python starts once, and its output is later consumed in the
  // same order as this list.
  const std::vector<std::size_t> sizes{2, 16, 256, 4096};
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  testing_support::TempDir dir;
  std::vector<std::vector<double>> inputs_re, inputs_im;
  {
    // The stream lives in this inner block so that the file is flushed and closed before Python
    // reads it.
    std::ofstream script(dir / "run.py");
    script << "import numpy as np\n";
    // Seventeen significant digits carry a binary64 value through text unchanged, so numpy
    // transforms the same inputs.
    script.precision(17);
    for (std::size_t n : sizes) {
      auto& re = inputs_re.emplace_back(n);
      auto& im = inputs_im.emplace_back(n);
      for (std::size_t k = 0; k < n; ++k) {
        re[k] = dist(rng);
        im[k] = dist(rng);
      }
      script << "x = np.array([";
      for (std::size_t k = 0; k < n; ++k) script << "complex(" << re[k] << "," << im[k] << "),";
      script << "])\nfor v in np.fft.fft(x): print(repr(float(v.real)), repr(float(v.imag)))\n";
    }
  }
  std::istringstream lines(testing_support::checked_output(
      "/usr/bin/python3 " + testing_support::shell_quoted(dir / "run.py")));
  for (std::size_t t = 0; t < sizes.size(); ++t) {
    const std::size_t n = sizes[t];
    SCOPED_TRACE(n);
    const PreparedFft64 plan(n);
    std::vector<double> re = inputs_re[t], im = inputs_im[t];
    plan.forward(re, im);
    double difference = 0.0, energy = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
      double ref_re = 0.0, ref_im = 0.0;
      // Stops the test if the output ends early or cannot be parsed, rather than comparing against
      // zeros.
      ASSERT_TRUE(lines >> ref_re >> ref_im);
      difference += (re[k] - ref_re) * (re[k] - ref_re) + (im[k] - ref_im) * (im[k] - ref_im);
      energy += ref_re * ref_re + ref_im * ref_im;
    }
    // The bound grows with the number of stages: 1e-15 for 2 points and 1.2e-14 for 4096, relative
    // to the spectrum's rms.
    EXPECT_LT(std::sqrt(difference / n), 1e-15 * std::log2(double(n)) * std::sqrt(energy / n));

    plan.inverse(re, im);
    for (std::size_t k = 0; k < n; ++k) {
      // The tolerance is absolute, which suits inputs drawn from -1 to 1.
      EXPECT_NEAR(re[k], inputs_re[t][k], 1e-14);
      EXPECT_NEAR(im[k], inputs_im[t][k], 1e-14);
    }
  }
}

}  // namespace
}  // namespace fft
