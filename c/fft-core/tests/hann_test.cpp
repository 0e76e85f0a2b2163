/*
 * Checks the Hann window, the magnitude spectrum built on it and the spectral flatness measure,
 * and that prepared transforms do not allocate. References come from numpy, run as a child process
 * whose printed values are parsed back, or from small cases worked out by hand. Comparisons with
 * numpy allow a stated tolerance, while silence and ignored samples must match exactly.
 */
#include "fft/hann.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <vector>

#include "fft/prepared_fft.h"
#include "testing/allocation_counter.h"
#include "testing/commands.h"
#include "testing/signals.h"

namespace fft {
namespace {

// Runs a Python loop over the expression and reads back one number per line. The expression sits
// inside single quotes in a shell command, so it must not contain any itself. Parsing stops at the
// first token that is not a number, which is why callers check the count before indexing.
std::vector<double> numpy_values(const std::string& expression) {
  std::istringstream lines(
      testing_support::checked_output("/usr/bin/python3 -c 'import numpy as np\nfor v in " +
                                      expression + ": print(repr(float(v)))'"));
  std::vector<double> out;
  for (double v; lines >> v;) out.push_back(v);
  return out;
}

// Gap from a positive v to the next larger float; for 1.0 it is 2^-23, about 1.2e-7.
float ulp_of(float v) {
  return std::nextafter(v, 2 * v) - v;
}

TEST(HannWindow, SmallSizesAndNumpy) {
  EXPECT_TRUE(hann_window(0).empty());
  EXPECT_THAT(hann_window(1), testing::ElementsAre(1.0f));
  EXPECT_THAT(hann_window(2), testing::ElementsAre(0.0f, 0.0f));
  for (std::size_t m : {3u, 8u, 1024u, 1025u}) {
    SCOPED_TRACE(m);
    const auto window = hann_window(m);
    const auto reference = numpy_values("np.hanning(" + std::to_string(m) + ")");
    ASSERT_EQ(reference.size(), m);
    EXPECT_EQ(window[0], 0.0f);
    // The binary32 angle (2 pi rounded, then a rounded product and quotient near
    // 2 pi) is off by up to about 5e-7, so the window stays within three ulps of
    // its peak (1.0) rather than one ulp of each value.
    for (std::size_t i = 0; i < m; ++i) {
      const float r = static_cast<float>(reference[i]);
      EXPECT_LE(std::abs(window[i] - r), 3 * ulp_of(1.0f)) << i;
    }
  }
}

// The requested length is raised to a power of two, at least 2, and N / 2 + 1 bins come back: 1000
// becomes 1024 and gives 513 bins, 0 becomes 2 and gives 2.
TEST(HannMagnitudes, SizesAndSilence) {
  struct Case {
    std::size_t samples, requested, bins;
    float value;
  } cases[] = {
      {0, 1024, 513, 0.0f},    {0, 0, 2, 0.0f},          {0, 2, 2, 0.0f},
      {100, 1000, 513, 0.25f}, {3000, 1024, 513, -2.0f}, {1, 8, 5, 3.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.samples << " samples, a = " << c.requested);
    // The constants are exact in binary and so are their sums, so the mean equals the sample and
    // the result can be compared with exactly zero.
    const std::vector<float> frame(c.samples, c.value);
    // A constant frame is all mean: nothing is left once the mean is removed.
    EXPECT_THAT(hann_magnitudes(frame, c.requested),
                testing::AllOf(testing::SizeIs(c.bins), testing::Each(0.0f)));
  }
}

TEST(HannMagnitudes, OnlyTheFirstNSamplesCount) {
  auto frame = testing_support::noise(64, 3);
  const auto first = hann_magnitudes(frame, 64);
  // The added fives would shift the mean and the spectrum if they were read.
  frame.resize(200, 5.0f);
  EXPECT_EQ(hann_magnitudes(frame, 64), first);
}

// numpy's real transform of the same mean-removed, Hann-weighted frame.
TEST(HannMagnitudes, MatchNumpy) {
  std::vector<float> frame(300);
  for (std::size_t j = 0; j < frame.size(); ++j) {
    frame[j] = 0.5f + 0.3f * std::sin(0.37f * j) + 0.1f * std::cos(1.9f * j);
  }
  std::ostringstream values;
  // Nine significant digits are enough to carry a binary32 value through text unchanged.
  values.precision(9);
  for (float v : frame) values << v << ",";
  // The window spans the 300 real samples (divisor 299), not the 512-point transform; the rest is
  // zero padding added by rfft.
  const auto reference = numpy_values(
      "np.abs(np.fft.rfft((lambda x: (x - x.mean()) * 0.5 * (1 - "
      "np.cos(2 * np.pi * np.arange(300) / 299)))(np.array([" +
      values.str() + "], dtype=np.float64)), 512))");
  const auto magnitudes = hann_magnitudes(frame, 512);
  ASSERT_EQ(reference.size(), 257u);
  ASSERT_EQ(magnitudes.size(), 257u);
  for (std::size_t k = 0; k < 257; ++k) EXPECT_NEAR(magnitudes[k], reference[k], 2e-4) << k;
}

// Flatness is the geometric mean over the arithmetic mean: for 1 and 4 that is 2 / 2.5 = 0.8.
// Negative and non-finite entries are dropped rather than counted as zero, so the mixed case gives
// 0.8 as well. Two equal values of 1e-13 would give 1, but a peak that small is treated as
// silence.
TEST(SpectralFlatness, Cases) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::vector<float> magnitudes;
    float expected;
  } cases[] = {
      {{}, 0.0f},
      {{0.0f, 0.0f, 0.0f}, 0.0f},
      {{0.7f, 0.7f, 0.7f, 0.7f}, 1.0f},
      {{1.0f, 4.0f}, 0.8f},
      {{1.0f, nan, -3.0f, inf, 4.0f, -inf}, 0.8f},
      {{nan, -1.0f}, 0.0f},
      {{1e-13f, 1e-13f}, 0.0f},
      // The zero is raised to the floor 1e-12 of the peak.
      {{0.0f, 1.0f}, static_cast<float>(1e-6 / ((1.0 + 1e-12) / 2))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.magnitudes));
    EXPECT_FLOAT_EQ(spectral_flatness(c.magnitudes), c.expected);
  }
}

TEST(PreparedFft, TransformsAllocateNothing) {
  const PreparedFft plan32(1024);
  const PreparedFft64 plan64(1024);
  std::vector<float> re32(1024, 0.5f), im32(1024, 0.0f);
  std::vector<double> re64(1024, 0.5), im64(1024, 0.0);
  // Created after the plans and vectors so that their own allocations stay out of the count.
  testing_support::AllocationCounter counter;
  plan32.forward(re32, im32);
  plan32.inverse(re32, im32);
  plan64.forward(re64, im64);
  plan64.inverse(re64, im64);
  EXPECT_EQ(counter.allocations(), 0u);
}

}  // namespace
}  // namespace fft
