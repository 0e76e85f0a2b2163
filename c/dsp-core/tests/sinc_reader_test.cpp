/*
 * Tests the reader that turns two channels, a position and a ratio into one interpolated stereo
 * sample. A read brings huge positions back into range, locates the table row and window start,
 * takes the window from the channels in place or gathers it into scratch by looping or clamping,
 * and then sums taps times samples. The early tests check these steps one at a time. Later ones
 * compare whole reads with a sum written out here and with a known sine, batches with single
 * reads, and broken channel contracts with the expected stop.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

#include "base/cpu_features.h"
#include "dsp/sample_sinc/reader.h"
#include "testing/allocation_counter.h"

namespace dsp {
namespace {

const SincTable& table() {
  return SincTable::get();
}

// Each sample's value is its index plus the offset, so a window's contents show which indices it
// was read from.
std::vector<float> ramp(std::size_t n, float offset = 0.0f) {
  std::vector<float> v(n);
  for (std::size_t k = 0; k < n; ++k) v[k] = static_cast<float>(k) + offset;
  return v;
}

bool same_bits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(SincReader, PositionsAndRatiosPickRowsWeightsAndWindows) {
  const double near_one = 1.0 - 1.0 / 4096.0;  // 512 x fraction = 511.875
  // Ratio 1.5 gives 0.5 * 32 = block 16. Ratio 3 is treated like 2, and 0.5 and NaN like 1.
  // Position -5.25 rounds down to -6, which leaves 0.75 * 512 = row 384 and start -6 - 31 = -37.
  const struct {
    double position, ratio;
    std::size_t band, phase;
    double phase_weight, band_weight;
    std::int64_t start;
  } cases[] = {
      {100.0, 1.0, 0, 0, 0.0, 0.0, 69},
      {100.75, 1.0, 0, 384, 0.0, 0.0, 69},
      {100.0, 1.5, 16, 0, 0.0, 0.0, 69},
      {100.0, 3.0, 31, 0, 0.0, 1.0, 69},
      {100.0, 0.5, 0, 0, 0.0, 0.0, 69},
      {100.0, std::numeric_limits<double>::quiet_NaN(), 0, 0, 0.0, 0.0, 69},
      {100.0 + near_one, 1.0, 0, 511, 0.875, 0.0, 69},
      {-5.25, 1.0, 0, 384, 0.0, 0.0, -37},
      {0.0, 1.0, 0, 0, 0.0, 0.0, -31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position << " at ratio " << c.ratio);
    const SincAddress a = SincWindow::locate(table(), c.position, c.ratio);
    EXPECT_EQ(a.read.row, table().row(c.band, c.phase));
    EXPECT_EQ(a.read.phase_fraction, c.phase_weight);
    EXPECT_EQ(a.read.bandwidth_fraction, c.band_weight);
    EXPECT_EQ(a.start, c.start);
  }
  // A NaN position still gets a usable start, the same as position 0; the NaN travels in the
  // fraction and reaches the samples from there.
  const SincAddress nan = SincWindow::locate(table(), std::nan(""), 1.0);
  EXPECT_TRUE(std::isnan(nan.read.phase_fraction));
  EXPECT_EQ(nan.start, -31);
}

TEST(SincReader, HugePositionsAreBroughtBackNearTheChannel) {
  // 1e18 fits a 64-bit integer and is left alone; 1e19 does not fit. Clamped, it becomes 1064,
  // whose window starts at 1033, wholly past sample 999, so the value read is the same. Looped,
  // 1.5e19 + 4096 leaves 96 modulo 1000, so the negative position becomes 904.
  const struct {
    double position;
    bool wrap;
    double expected;
  } cases[] = {
      {1e19, false, 1064.0},
      {-1e19, false, -64.0},
      {1e19, true, std::fmod(1e19, 1000.0)},
      {-1e19, true, 0.0},  // 1e19 is a multiple of 1000
      {-1.5e19 - 4096.0, true, 1000.0 - std::fmod(1.5e19 + 4096.0, 1000.0)},
      {1e18, true, 1e18},
      {1e18, false, 1e18},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SincWindow::reduce_position(c.position, 1000, c.wrap), c.expected) << c.position;
  }
  // Infinity is neither folded nor clamped; a read at it gives NaN.
  EXPECT_TRUE(std::isinf(SincWindow::reduce_position(INFINITY, 1000, true)));

  // The batch form: every position reduced, everything else copied.
  const auto channel = ramp(1000);
  std::array<SincReadRequest, 4> batch{};
  const double positions[] = {-1e19, 1e19, 1e18, 5.5};
  for (std::size_t k = 0; k < 4; ++k) batch[k] = {channel, channel, positions[k], 1.25};
  // The call changes positions in place, so each mode works on its own copy of batch.
  auto wrapped = batch;
  normalise_reader_positions(wrapped, true);
  EXPECT_GE(wrapped[0].position, 0.0);
  EXPECT_LT(wrapped[0].position, 1000.0);
  EXPECT_EQ(wrapped[2].position, 1e18);
  EXPECT_EQ(wrapped[3].position, 5.5);
  EXPECT_EQ(wrapped[3].ratio, 1.25);
  auto clamped = batch;
  normalise_reader_positions(clamped, false);
  EXPECT_EQ(clamped[0].position, -64.0);
  EXPECT_EQ(clamped[1].position, 1064.0);
}

std::vector<float> window_of(const SincWindowPair& w) {
  return {w.left, w.left + kSincTaps};
}

TEST(SincReader, GatheredWindowsLoopOrClampTheChannel) {
  const auto left = ramp(1000), right = ramp(1000, 0.5f);
  // Room for two windows of 64 samples, left and right. The gathers below share it, so each result
  // is checked before the next call.
  float scratch[128];

  // Position 10 clamped: the window starts at -21.
  auto w = SincWindow::gather_clamped(left, right, -21, scratch);
  for (std::size_t j = 0; j < 64; ++j) {
    EXPECT_EQ(w.left[j], j < 21 ? 0.0f : float(j - 21)) << j;
    EXPECT_EQ(w.right[j], (j < 21 ? 0.0f : float(j - 21)) + 0.5f) << j;
  }
  // Looped: 979..999, then 0..42.
  w = SincWindow::gather_wrapped(left, right, -21, true, scratch);
  for (std::size_t j = 0; j < 64; ++j) {
    EXPECT_EQ(w.left[j], j < 21 ? float(979 + j) : float(j - 21)) << j;
  }
  // A 16-sample loop repeats inside one window.
  const auto short_channel = ramp(16);
  w = SincWindow::gather_wrapped(short_channel, short_channel, 5 - 31, true, scratch);
  for (std::size_t j = 0; j < 64; ++j) {
    // % keeps the sign of the dividend, hence the second step: for j = 0, -26 % 16 is -10, and
    // adding 16 gives index 6.
    EXPECT_EQ(w.left[j], float(((5 - 31 + std::int64_t(j)) % 16 + 16) % 16)) << j;
  }
  // Past either end, and a start whose window end overflows.
  const std::int64_t big = std::numeric_limits<std::int64_t>::max() - 10;
  const std::int64_t small = std::numeric_limits<std::int64_t>::min();
  for (std::int64_t start :
       {std::int64_t{-500}, std::int64_t{990}, std::int64_t{5000}, big, small}) {
    w = SincWindow::gather_clamped(left, right, start, scratch);
    const auto got = window_of(w);
    for (std::size_t j = 0; j < 64; ++j) {
      // For big, start + j would overflow from j = 11, so big itself stands in and clamps to 999
      // for the whole window.
      const auto k = clamp_index(start > big - 64 ? big : start + std::int64_t(j), 999);
      EXPECT_EQ(got[j], left[static_cast<std::size_t>(k)]) << start << " " << j;
    }
  }
}

// The sum written out in the test: taps blended in binary64, summed in tap order.
SincSample reference_read(const SincAddress& a, const float* l, const float* r) {
  double left = 0.0, right = 0.0;
  const double pa = a.read.phase_fraction, b = a.read.bandwidth_fraction;
  for (std::size_t k = 0; k < kSincTaps; ++k) {
    const float* t = a.read.row + k;
    // Blends four taps: a row and the next one by pa, in this block and in the one after it, then
    // the two blocks by b.
    const double c =
        (1 - b) * ((1 - pa) * t[0] + pa * t[kSincRowStride]) +
        b * ((1 - pa) * t[kSincBlockStride] + pa * t[kSincBlockStride + kSincRowStride]);
    // The sums stay in double and round to float once, at the return. Rounding earlier could
    // change the last bits, which the plain kernels are compared on.
    left += c * l[k];
    right += c * r[k];
  }
  return {static_cast<float>(left), static_cast<float>(right)};
}

TEST(SincReader, ReadsSumTheBlendedTapsOverTheirWindow) {
  const auto left = ramp(300), right = ramp(300, -7.0f);
  const SincKernels& kernels = SincKernels::plain();
  float scratch[128];
  // Position 100 is read in place. Position 10 starts at -21 and 290.5 runs past sample 299, so
  // both need gathering, and the 2e19 pair needs reduction first.
  for (double position : {100.0, 100.3, 10.0, 290.5, -3.25, 2e19, -2e19}) {
    for (double ratio : {1.0, 1.37, 2.5}) {
      for (bool wrap : {false, true}) {
        SCOPED_TRACE(testing::Message() << position << " " << ratio << " " << wrap);
        const double reduced = SincWindow::reduce_position(position, 300, wrap);
        const SincAddress a = SincWindow::locate(table(), reduced, ratio);
        // Samples are used in place for starts from 0 to 236, as 236 + 64 = 300. The test reduces
        // the position itself, while address below gets the raw one.
        const SincWindowPair w =
            a.start >= 0 && a.start + 64 <= 300
                ? SincWindowPair{left.data() + a.start, right.data() + a.start}
                : SincWindow::gather_wrapped(left, right, a.start, wrap, scratch);
        const SincSample expected = reference_read(a, w.left, w.right);
        const SincSample got = SincWindow::address(kernels, left, right, position, ratio, wrap);
        EXPECT_TRUE(same_bits(got.left, expected.left)) << got.left << " " << expected.left;
        EXPECT_TRUE(same_bits(got.right, expected.right));
      }
    }
  }
  const SincSample nan = SincWindow::address(kernels, left, right, std::nan(""), 1.0, true);
  EXPECT_TRUE(std::isnan(nan.left) && std::isnan(nan.right));
  const SincSample inf = SincWindow::address(kernels, left, right, INFINITY, 1.0, false);
  EXPECT_TRUE(std::isnan(inf.left) && std::isnan(inf.right));
}

TEST(SincReader, BatchesGiveTheSingleReadBits) {
  // The 40-sample mono channel is shorter than one 64-tap window, so request 7 has to be gathered
  // whatever its position. It also puts two channel lengths into one batch.
  const auto long_channel = ramp(5000), mono = ramp(40, 2.0f);
  const auto right = ramp(5000, 0.25f);
  const double positions[] = {0.0, 1000.5, 20.0, 4990.25, 3e19, -1.5, 2500.125, 37.0};
  const double ratios[] = {1.0, 1.5, 2.0, 0.75, 1.0, 3.0, 1.0001, 1.9};
  for (const SincKernels* kernels : {&SincKernels::plain(), &SincKernels::balanced()}) {
    for (bool wrap : {false, true}) {
      SCOPED_TRACE(testing::Message() << kernels->name << " wrap " << wrap);
      std::array<SincReadRequest, 8> requests;
      for (std::size_t k = 0; k < 8; ++k) {
        requests[k] = k == 7 ? SincReadRequest{mono, mono, positions[k], ratios[k]}
                             : SincReadRequest{long_channel, right, positions[k], ratios[k]};
      }
      SincSample eight[8], four[4];
      SincWindow::read8(eight, *kernels, requests, wrap);
      SincWindow::read4(four, *kernels, std::span<const SincReadRequest, 4>(requests.data(), 4),
                        wrap);
      // Reads at addresses the caller located first give the same bits.
      std::array<SincReadRequest, 8> reduced = requests;
      // Addresses must come from the reduced positions, and the same reduced requests go to
      // read8_at and read4_at, so that window and address belong together.
      normalise_reader_positions(reduced, wrap);
      SincAddress at[8];
      for (std::size_t k = 0; k < 8; ++k)
        at[k] = SincWindow::locate(*kernels->table, reduced[k].position, reduced[k].ratio);
      SincSample eight_at[8], four_at[4];
      SincWindow::read8_at(eight_at, *kernels, reduced, at, wrap);
      SincWindow::read4_at(four_at, *kernels,
                           std::span<const SincReadRequest, 4>(reduced.data(), 4), at, wrap);
      for (std::size_t k = 0; k < 8; ++k) {
        EXPECT_TRUE(same_bits(eight_at[k].left, eight[k].left)) << k;
        EXPECT_TRUE(same_bits(eight_at[k].right, eight[k].right)) << k;
        if (k < 4) {
          EXPECT_TRUE(same_bits(four_at[k].left, four[k].left)) << k;
          EXPECT_TRUE(same_bits(four_at[k].right, four[k].right)) << k;
        }
      }
      for (std::size_t k = 0; k < 8; ++k) {
        const SincReadRequest& q = requests[k];
        SincSample single =
            SincWindow::address(*kernels, q.left, q.right, q.position, q.ratio, wrap);
        // The balanced batch sums may order the taps differently from its single read.
        if (kernels == &SincKernels::plain()) {
          EXPECT_TRUE(same_bits(eight[k].left, single.left)) << k;
          EXPECT_TRUE(same_bits(eight[k].right, single.right)) << k;
          if (k < 4) {
            EXPECT_TRUE(same_bits(four[k].left, single.left)) << k;
          }
        } else {
          // The tolerance is mostly relative because the ramps reach 5000; the added 1e-6 covers
          // sums near 0.
          EXPECT_NEAR(eight[k].left, single.left, 1e-3 * std::abs(single.left) + 1e-6) << k;
          if (k < 4) {
            EXPECT_NEAR(four[k].left, single.left, 1e-3 * std::abs(single.left) + 1e-6);
          }
        }
      }
    }
  }
}

TEST(SincReader, DirectWindowsOnlyInsideBothChannels) {
  const auto channel = ramp(1000);
  std::array<SincReadRequest, 8> requests;
  std::int64_t starts[8];
  for (std::size_t k = 0; k < 8; ++k) {
    requests[k] = {channel, channel, 100.0 + 100.0 * k, 1.0};
    starts[k] = 69 + 100 * std::int64_t(k);
  }
  for (std::size_t k = 0; k < 8; ++k) {
    const auto w = SincWindow::direct_window(requests, starts, k);
    ASSERT_TRUE(w.has_value()) << k;
    // Equal pointers show that the samples are read in place, without a copy.
    EXPECT_EQ(w->left, channel.data() + starts[k]);
  }
  starts[3] = -31;  // a read at position 0
  EXPECT_FALSE(SincWindow::direct_window(requests, starts, 3).has_value());
  starts[3] = 937;  // the window would end one sample past the channel
  EXPECT_FALSE(SincWindow::direct_window(requests, starts, 3).has_value());
  // 936 + 64 = 1000, so this is the last start that fits.
  starts[3] = 936;
  EXPECT_TRUE(SincWindow::direct_window(requests, starts, 3).has_value());
}

// A 1 kHz sine sampled at 48 kHz, read at ratio 1.5 between its samples, against the
// sine itself.
TEST(SincReader, ReadsABandLimitedSineBetweenItsSamples) {
  constexpr double kStep = 2.0 * M_PI * 1000.0 / 48000.0;
  std::vector<float> sine(4800);
  for (std::size_t n = 0; n < sine.size(); ++n) sine[n] = static_cast<float>(std::sin(kStep * n));
  double error = 0.0, signal = 0.0;
  // The uneven step keeps changing the fraction between samples. Positions from 100 to below 4700
  // use samples 69 to 4731 at most, so no window touches the ends, where clamping would add an
  // error of its own.
  for (double position = 100.0; position < 4700.0; position += 1.5 + 1.0 / 7.0) {
    const double exact = std::sin(kStep * position);
    const SincSample s =
        SincWindow::address(SincKernels::plain(), sine, sine, position, 1.5, false);
    error += (s.left - exact) * (s.left - exact);
    signal += exact * exact;
  }
  // -70 dB means that the error's energy is under one ten-millionth of the signal's.
  EXPECT_LT(10.0 * std::log10(error / signal), -70.0);
}

TEST(SincReader, SimdLevelFollowsTheFeatureWord) {
  using namespace base;
  // Level 2 needs all three flags: AVX-512F without AVX2 stays at level 1.
  const struct {
    std::uint32_t features;
    int level;
  } cases[] = {
      {0, 0},
      {kCpuAvx, 1},
      {kCpuAvx | kCpuAvx2, 1},
      {kCpuAvx | kCpuAvx512f, 1},
      {kCpuAvx | kCpuAvx2 | kCpuAvx512f, 2},
  };
  for (const auto& c : cases) EXPECT_EQ(simd_level(c.features), c.level) << c.features;
  EXPECT_EQ(simd_level(), simd_level(cpu_features()));
}

TEST(SincReader, ReadsDoNotAllocate) {
  const auto channel = ramp(2000);
  const SincKernels& kernels = SincKernels::plain();
  std::array<SincReadRequest, 8> requests;
  for (std::size_t k = 0; k < 8; ++k) requests[k] = {channel, channel, 3.0 + 250.0 * k, 1.2};
  // This position takes the reduction path, and request 0 starts at 3 - 31 = -28 and has to be
  // gathered, so the count covers both.
  requests[5].position = 5e19;
  SincSample out[8];
  testing_support::AllocationCounter counter;
  SincWindow::address(kernels, channel, channel, 1.5, 1.0, true);
  SincWindow::read8(out, kernels, requests, true);
  SincWindow::read4(out, kernels, std::span<const SincReadRequest, 4>(requests.data(), 4), false);
  EXPECT_EQ(counter.allocations(), 0u);
}

TEST(SincReaderDeathTest, BrokenChannelContractsStop) {
  // The threadsafe style runs the test again in a fresh process, so the dying statement does not
  // continue from a fork of a process that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // At position 50 the window covers samples 19 to 82, inside both channels, so the stop has to
  // come from comparing the lengths and not from the window's bounds.
  const auto channel = ramp(100), shorter = ramp(99);
  const std::vector<float> empty;
  const SincKernels& kernels = SincKernels::plain();
  EXPECT_DEATH(SincWindow::address(kernels, empty, empty, 1.0, 1.0, true), "at least one left");
  EXPECT_DEATH(SincWindow::address(kernels, empty, empty, 1.0, 1.0, false), "at least one left");
  EXPECT_DEATH(SincWindow::address(kernels, channel, shorter, 50.0, 1.0, false), "shorter");
  // The second argument is the last index, and -1 is what an empty channel would give.
  EXPECT_DEATH(clamp_index(3, -1), "not negative");
}

}  // namespace
}  // namespace dsp
