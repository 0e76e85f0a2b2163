/*
 * Checks the sinc coefficient table, the kernels that sum samples against its taps at several SIMD
 * levels, and the split of a position and ratio into a table row, two blend fractions and a window
 * start. A shared fixture supplies eight reads with their sample windows, and two helpers run one
 * kernel set over them, with the SSE2 plain single read as the yardstick. Kernels are reached
 * through function pointers, so the tests that need AVX-512F ask for the CPU feature before
 * calling them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "base/cpu_features.h"
#include "dsp/sample_sinc/sinc_table.h"
#include "sample_sinc/levels.h"
#include "testing/allocation_counter.h"

namespace dsp {
namespace {

const SincTable& table() { return SincTable::get(); }

bool same_bits(SincSample x, SincSample y) {
  return std::memcmp(&x, &y, sizeof x) == 0;
}

TEST(SincTable, HasTheStatedSizeAndUnitGainRows) {
  // 33 blocks of 513 rows of 64 taps make 1,083,456 floats, or 4,333,824 bytes. Block 32 and row
  // 512 exist so that a read in block 31 or row 511 still has a neighbour to blend with.
  EXPECT_EQ(kSincTableValues * sizeof(float), 4333824u);
  const float* row = table().row(0, 0);
  // Row 0 has no sub-sample shift and peaks at tap 31, which is why a window starts 31 samples
  // before the whole part of its position.
  EXPECT_EQ(std::max_element(row, row + kSincTaps) - row, 31);
  for (std::size_t k : {0u, 16u, 32u}) {
    for (std::size_t g : {0u, 1u, 256u, 511u, 512u}) {
      const float* r = table().row(k, g);
      double sum = 0;
      for (std::size_t j = 0; j < kSincTaps; ++j) sum += r[j];
      EXPECT_NEAR(sum, 1.0, 1e-6) << k << " " << g;
    }
  }
  // The batched kernels leave out block k + 1 when no read has a bandwidth fraction,
  // which gives the full blend's bits only while no tap is -0.
  const float* all = table().row(0, 0);
  EXPECT_EQ(std::count_if(all, all + kSincTableValues,
                          [](float v) { return v == 0.0f && std::signbit(v); }),
            0);
}

// An independent reference: the library's Bessel function and the plain formula.
TEST(SincTable, RowsAreNormalisedKaiserWindowedSincs) {
  for (std::size_t k : {0u, 7u, 32u}) {
    // The cutoff falls from 0.4 cycles per sample at block 0 to 0.2 at block 32, the block for
    // ratio 2.
    const double fc = 0.4 / (k / 32.0 + 1.0);
    for (std::size_t g : {0u, 100u, 512u}) {
      std::vector<double> ref(kSincTaps);
      double sum = 0;
      for (std::size_t j = 0; j < kSincTaps; ++j) {
        const double x = (double(j) - 31.0) - g / 512.0;
        // x runs from -32 (tap 0, row 512) to 32 (tap 63, row 0), so u stays within [-1, 1] and
        // the square root below gets no negative argument.
        const double u = x / 32.0;
        const double w = std::cyl_bessel_i(0.0, 8.6 * std::sqrt(std::max(0.0, 1 - u * u))) /
                         std::cyl_bessel_i(0.0, 8.6);
        // At x = 0 the quotient would be 0 / 0, so its limit 2 * fc is used; row 0 meets this at
        // tap 31.
        const double sinc = x == 0 ? 2 * fc : std::sin(2 * M_PI * fc * x) / (M_PI * x);
        ref[j] = sinc * w;
        sum += ref[j];
      }
      const float* r = table().row(k, g);
      for (std::size_t j = 0; j < kSincTaps; ++j)
        EXPECT_NEAR(r[j], ref[j] / sum, 2e-7) << k << " " << g << " " << j;
    }
  }
}

// Readers racing the first build all see the complete table.
TEST(ThreadedSincTable, EveryThreadSeesTheCompleteFirstBuild) {
  std::vector<float> expected(kSincTableValues);
  SincTable::build(expected.data());
  // Each thread writes its own int. With std::vector<bool>, neighbouring results would share a
  // word and the writes would race. The join has to come before the count reads them.
  std::vector<int> equal(6, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&, i] {
      const float* data = SincTable::get().data();
      equal[i] = std::memcmp(data, expected.data(), expected.size() * sizeof(float)) == 0;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(equal.begin(), equal.end(), 1), 6);
}

// The kernels of one SIMD level by read count, with the CPU features they need. read4 may be null,
// so code that handles plain levels tests it before calling.
struct Kernels {
  const char* name;
  SincRead1 read1;
  SincRead4 read4;
  SincRead8 read8;
  bool needs_avx, needs_avx512f;
};

bool runnable(const Kernels& k) {
  const auto f = base::cpu_features();
  return (!k.needs_avx || (f & base::kCpuAvx)) && (!k.needs_avx512f || (f & base::kCpuAvx512f));
}

// Tests pick levels by index: 0 is SSE2, 1 is AVX, 2 is AVX-512F. Reordering the entries would run
// a level under the wrong guard.
const Kernels kPlain[] = {
    {"sse2", sinc_sse2::read1_plain, sinc_sse2::read4_plain, sinc_sse2::read8_plain, false, false},
    {"avx", sinc_avx::read1_plain, sinc_avx::read4_plain, sinc_avx::read8_plain, true, false},
    {"avx512f", sinc_avx512f::read1_plain, nullptr, sinc_avx512f::read8_plain, true, true},
};
// Same order as kPlain, so one runnable check on entry 2 covers both tables. Every entry needs a
// read4, because expect_balanced_near_plain calls it without a null test.
const Kernels kBalanced[] = {
    {"sse2-balanced", sinc_sse2::read1_balanced, sinc_sse2::read4_balanced,
     sinc_sse2::read8_balanced, false, false},
    {"avx-balanced", sinc_avx::read1_balanced, sinc_avx::read4_balanced, sinc_avx::read8_balanced,
     true, false},
    {"avx512f-balanced", sinc_avx512f::read1_balanced, sinc_avx512f::read4_balanced,
     sinc_avx512f::read8_balanced, true, true},
};

// Eight reads over the table's corners and fractions of every kind, with windows of
// mixed signs and magnitudes.
struct Fixture {
  std::vector<SincRowRef> reads;
  std::vector<std::vector<float>> left, right;
  // These pairs point into left and right, so a copied Fixture would still refer to the samples of
  // its source; construct a new one instead.
  std::vector<SincWindowPair> windows;
  Fixture() {
    // The fixed seed gives every Fixture the same samples, so the zero-bandwidth pass differs from
    // the first pass only in its fractions.
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    // Blocks stop at 31 and rows at 511 because a blend also reads block k + 1 and row g + 1. Some
    // b are non-zero, so the batches as a whole need block k + 1.
    const struct {
      std::size_t k, g;
      double a, b;
    } cases[] = {{0, 0, 0.0, 0.0},  {31, 511, 0.999, 1.0}, {5, 200, 0.25, 0.0}, {16, 17, 0.5, 0.5},
                 {0, 511, 0.1, 0.9}, {30, 0, 0.0, 0.3},    {12, 300, 0.75, 1.0}, {1, 1, 1e-9, 1e-9}};
    for (const auto& c : cases) reads.push_back({table().row(c.k, c.g), c.a, c.b});
    for (std::size_t i = 0; i < 8; ++i) {
      left.emplace_back(kSincTaps);
      right.emplace_back(kSincTaps);
      for (std::size_t j = 0; j < kSincTaps; ++j) {
        // The factor cycles through 2^-4 to 2^4, so a kernel that adds the taps in another order
        // is likely to round differently and fail the bit comparisons.
        left[i][j] = sample(gen) * std::ldexp(1.0f, int(j % 9) - 4);
        // Read 2 has a silent right channel. Negative taps times +0 give -0 products, which is the
        // input that the signbit check in expect_balanced_near_plain needs.
        right[i][j] = i == 2 ? 0.0f : sample(gen);
      }
    }
    for (std::size_t i = 0; i < 8; ++i) windows.push_back({left[i].data(), right[i].data()});
  }
};

// For kPlain[0] the reference is the set's own read1, so there the check is that its batches equal
// its single read.
void expect_plain_equal_to_sse2(const Kernels& k) {
  const Fixture f;
  SincSample four[4], eight[8];
  if (k.read4) k.read4(four, f.reads.data(), f.windows.data());
  k.read8(eight, f.reads.data(), f.windows.data());
  for (std::size_t i = 0; i < 8; ++i) {
    const SincSample reference =
        sinc_sse2::read1_plain(f.reads[i], f.left[i].data(), f.right[i].data());
    EXPECT_TRUE(same_bits(k.read1(f.reads[i], f.left[i].data(), f.right[i].data()), reference))
        << k.name << " read " << i;
    EXPECT_TRUE(same_bits(eight[i], reference)) << k.name << " eight, read " << i;
    if (k.read4 && i < 4) {
      EXPECT_TRUE(same_bits(four[i], reference)) << k.name << " four, read " << i;
    }
  }
  // With no bandwidth fraction anywhere the batched forms may skip block k + 1.
  Fixture zero_b;
  // Every fraction has to be zero, since a single non-zero b in the batch brings block k + 1 back
  // in.
  for (auto& r : zero_b.reads) r.bandwidth_fraction = 0.0;
  k.read8(eight, zero_b.reads.data(), zero_b.windows.data());
  if (k.read4) k.read4(four, zero_b.reads.data(), zero_b.windows.data());
  for (std::size_t i = 0; i < 8; ++i) {
    const SincSample reference =
        sinc_sse2::read1_plain(zero_b.reads[i], zero_b.left[i].data(), zero_b.right[i].data());
    EXPECT_TRUE(same_bits(eight[i], reference)) << k.name << " b = 0, read " << i;
    if (k.read4 && i < 4) {
      EXPECT_TRUE(same_bits(four[i], reference)) << k.name << " b = 0, four, read " << i;
    }
  }
}

// Only the distance to the plain sum has a tolerance. Within one level, the batches must match
// read1 bit for bit.
void expect_balanced_near_plain(const Kernels& k) {
  const Fixture f;
  SincSample four[4], eight[8];
  k.read4(four, f.reads.data(), f.windows.data());
  k.read8(eight, f.reads.data(), f.windows.data());
  for (std::size_t i = 0; i < 8; ++i) {
    const SincSample plain = sinc_sse2::read1_plain(f.reads[i], f.left[i].data(), f.right[i].data());
    const SincSample one = k.read1(f.reads[i], f.left[i].data(), f.right[i].data());
    EXPECT_NEAR(one.left, plain.left, 1e-6f) << k.name << " " << i;
    EXPECT_NEAR(one.right, plain.right, 1e-6f) << k.name << " " << i;
    EXPECT_FALSE(std::signbit(one.right) && one.right == 0.0f) << k.name << ": a -0 was kept";
    EXPECT_TRUE(same_bits(eight[i], one)) << k.name << " " << i;
    if (i < 4) {
      EXPECT_TRUE(same_bits(four[i], one)) << k.name << " " << i;
    }
  }
}

TEST(SincKernels, PlainLevelsAgreeBitForBitInEveryReadCount) {
  expect_plain_equal_to_sse2(kPlain[0]);
  expect_plain_equal_to_sse2(kPlain[1]);
}

TEST(SincKernels, BalancedLevelsStayWithinRoundingOfThePlainSum) {
  expect_balanced_near_plain(kBalanced[0]);
  expect_balanced_near_plain(kBalanced[1]);
}

TEST(SincKernels, Avx512fLevelsEqualThePlainAndBalancedForms) {
  if (!runnable(kPlain[2])) GTEST_SKIP() << "the processor has no AVX-512F";
  expect_plain_equal_to_sse2(kPlain[2]);
  expect_balanced_near_plain(kBalanced[2]);
}

// An impulse window reads back single taps: exact row taps with no fractions, and
// block 32's taps with a full bandwidth fraction from block 31.
TEST(SincKernels, ImpulseWindowsReadBackTheTableTaps) {
  std::vector<float> impulse(kSincTaps), zero(kSincTaps, 0.0f);
  std::vector<const Kernels*> all;
  for (const Kernels& k : kPlain) all.push_back(&k);
  for (const Kernels& k : kBalanced) all.push_back(&k);
  for (const Kernels* k : all) {
    if (!runnable(*k)) continue;
    for (std::size_t j : {0u, 31u, 32u, 63u}) {
      std::fill(impulse.begin(), impulse.end(), 0.0f);
      impulse[j] = 1.0f;
      const SincSample own = k->read1({table().row(9, 40), 0.0, 0.0}, impulse.data(), zero.data());
      EXPECT_EQ(own.left, table().row(9, 40)[j]) << k->name << " " << j;
      EXPECT_EQ(own.right, 0.0f);
      // b = 1 gives block 31 weight 0 and block 32 weight 1. Ratio 2 is addressed this way, never
      // as a read that starts in block 32.
      const SincSample wide = k->read1({table().row(31, 7), 0.0, 1.0}, impulse.data(), zero.data());
      EXPECT_EQ(wide.left, table().row(32, 7)[j]) << k->name << " " << j;
    }
  }
}

// Each row sums to 1 and so do the blend weights, so a constant input must come out unchanged
// whatever a and b are. The -2 channel gets a wider tolerance because rounding error grows with
// magnitude.
TEST(SincKernels, ConstantWindowsKeepTheirLevel) {
  const std::vector<float> level(kSincTaps, 0.6f), negative(kSincTaps, -2.0f);
  for (const SincKernels* set : {&SincKernels::plain(), &SincKernels::balanced()}) {
    for (double a : {0.0, 0.37}) {
      for (double b : {0.0, 0.61, 1.0}) {
        const SincSample s = set->read1({table().row(20, 333), a, b}, level.data(), negative.data());
        EXPECT_NEAR(s.left, 0.6f, 1e-6f) << set->name;
        EXPECT_NEAR(s.right, -2.0f, 4e-6f) << set->name;
      }
    }
  }
}

TEST(SincKernels, ReadsDoNotAllocate) {
  const Fixture f;
  // Both sets and the fixture are obtained before the counter exists, so their own set-up is not
  // counted.
  const SincKernels& plain = SincKernels::plain();
  const SincKernels& balanced = SincKernels::balanced();
  SincSample out[8];
  float sink = 0;
  testing_support::AllocationCounter counter;
  for (const SincKernels* set : {&plain, &balanced}) {
    sink += set->read1(f.reads[3], f.left[3].data(), f.right[3].data()).left;
    set->read4(out, f.reads.data(), f.windows.data());
    set->read8(out, f.reads.data(), f.windows.data());
    sink += out[7].right;
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_TRUE(std::isfinite(sink));
}

TEST(SincKernels, SetsFollowTheFeatureWord) {
  struct Case {
    std::uint32_t features;
    // With AVX-512F the plain set mixes levels: name stays "avx" while name8 becomes "avx512f".
    // The balanced set moves both.
    const char *name, *name8, *balanced;
    bool address;
  } cases[] = {
      {0, "sse2", "sse2", "sse2-balanced", false},
      {base::kCpuAvx, "avx", "avx", "avx-balanced", false},
      {base::kCpuAvx | base::kCpuAvx2, "avx", "avx", "avx-balanced", false},
      {base::kCpuAvx | base::kCpuAvx2 | base::kCpuAvx512f, "avx", "avx512f", "avx512f-balanced", true},
  };
  for (const Case& c : cases) {
    const SincKernels plain = SincKernels::choose_plain(table(), c.features);
    const SincKernels balanced = SincKernels::choose_balanced(plain, c.features);
    EXPECT_STREQ(plain.name, c.name);
    EXPECT_STREQ(plain.name8, c.name8);
    EXPECT_STREQ(balanced.name, c.balanced);
    EXPECT_STREQ(balanced.name8, c.balanced);
    EXPECT_EQ(plain.address8 != nullptr, c.address);
    EXPECT_EQ(balanced.address8, plain.address8);
    EXPECT_EQ(plain.table, &table());
    EXPECT_EQ(balanced.table, &table());
  }
  EXPECT_EQ(&SincKernels::plain(), &SincKernels::plain());
  EXPECT_EQ(SincKernels::balanced().table, SincKernels::plain().table);
}

struct AddressCase {
  double position, ratio;
  std::size_t block, row;
  double a, b;
  std::int64_t start;
};
// Position 7.9999999 gives 0.9999999 * 512 = 511.9999488, so row 511 with a = 0.9999488, and start
// 7 - 31 = -24. Ratio 1.01 gives 0.01 * 32 = 0.32 inside block 0. Ratio 2 works out to 32, which
// becomes block 31 with b = 1.
const AddressCase kAddresses[] = {
    {100.0, 1.0, 0, 0, 0.0, 0.0, 69},      {100.75, 0.5, 0, 384, 0.0, 0.0, 69},
    {10.0, 2.0, 31, 0, 0.0, 1.0, -21},     {0.0, 1.5, 16, 0, 0.0, 0.0, -31},
    {7.9999999, 1.01, 0, 511, 0.99994880, 0.32, -24},
};

void expect_address(const SincRowRef& read, std::int64_t start, const AddressCase& c) {
  EXPECT_EQ(read.row, table().row(c.block, c.row)) << c.position << " " << c.ratio;
  EXPECT_NEAR(read.phase_fraction, c.a, 1e-6);
  EXPECT_NEAR(read.bandwidth_fraction, c.b, 1e-9);
  EXPECT_EQ(start, c.start);
}

TEST(SincAddress, SplitsPositionAndRatioIntoRowsAndFractions) {
  for (const AddressCase& c : kAddresses) {
    SincRowRef read{};
    std::int64_t start = 0;
    ASSERT_TRUE(sinc_address(table().data(), c.position, c.ratio, read, start));
    expect_address(read, start, c);
  }
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [p, r] : {std::pair{2147483648.0, 1.0}, {-1.0, 1.0}, {5.0, 2.5}, {5.0, nan}, {nan, 1.0}}) {
    // Marker values: a refused input is not clamped into range, and it must leave the row pointer
    // and the start as they were.
    SincRowRef read{nullptr, -1.0, -1.0};
    std::int64_t start = 77;
    EXPECT_FALSE(sinc_address(table().data(), p, r, read, start)) << p << " " << r;
    EXPECT_EQ(read.row, nullptr);
    EXPECT_EQ(start, 77);
  }
}

TEST(SincAddress, EightAtOnceMatchesOneByOneOrDeclines) {
  if (!(base::cpu_features() & base::kCpuAvx512f))
    GTEST_SKIP() << "the processor has no AVX-512F";
  double positions[8], ratios[8];
  for (int i = 0; i < 8; ++i) {
    const AddressCase& c = kAddresses[i % 5];
    positions[i] = c.position;
    ratios[i] = c.ratio;
  }
  SincRowRef reads[8];
  std::int64_t starts[8];
  ASSERT_TRUE(sinc_avx512f::address8(table().data(), positions, ratios, reads, starts));
  for (int i = 0; i < 8; ++i) expect_address(reads[i], starts[i], kAddresses[i % 5]);
  // One bad lane refuses the whole batch, so even lane 0, whose own input is valid, stays
  // unwritten.
  ratios[6] = std::numeric_limits<double>::quiet_NaN();
  SincRowRef untouched[8] = {};
  EXPECT_FALSE(sinc_avx512f::address8(table().data(), positions, ratios, untouched, starts));
  EXPECT_EQ(untouched[0].row, nullptr);
}

}  // namespace
}  // namespace dsp
