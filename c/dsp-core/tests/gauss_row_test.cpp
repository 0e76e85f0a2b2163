/*
 * Tests the update that adds t * w[m] * x[m] * y[7 - m] to lane m of an eight-lane row of
 * enclosures. The scalar routine handles four lanes at a time and serves as the reference. It is
 * checked first against hand-counted roundings, then for its zero rules and against exact
 * rationals. The AVX2 routine must then give the same bits as the scalar one, also on infinite,
 * NaN and reversed input.
 */
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/cpu_features.h"
#include "base/splitmix64.h"
#include "dsp/enclosure.h"
#include "dsp/enclosure/packed.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::array<double, 8> kBinomial{1, 7, 21, 35, 35, 21, 7, 1};

using Lanes = std::array<Enclosure, 8>;

// Guards the calls to the AVX2 routine, since running its instructions on a processor without them
// would fault.
bool has_avx2() {
  return (base::cpu_features() & base::kCpuAvx2) != 0;
}

// Compares bytes, so 0.0 and -0.0 differ and a NaN matches itself when its bits agree.
bool same_bits(const Lanes& a, const Lanes& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// out is taken by value, so the caller's accumulator stays as it was and can be compared with the
// result. Blocks at 0 and 4 together cover the eight lanes.
Lanes scalar(Enclosure t, const Lanes& x, const Lanes& y, const std::array<double, 8>& w,
             Lanes out) {
  reflected_product_accumulate4(t, x, y, w, out, 0);
  reflected_product_accumulate4(t, x, y, w, out, 4);
  return out;
}

// Moves v by |n| neighbouring doubles, up for positive n and down for negative n.
double steps(double v, int n) {
  for (int i = 0; i < std::abs(n); ++i) v = n > 0 ? next_up(v) : next_down(v);
  return v;
}

TEST(GaussRowAccumulate, BinomialRowOfUnits) {
  Lanes ones;
  ones.fill({1, 1});
  const Lanes result = scalar({1, 1}, ones, ones, kBinomial, Lanes{});
  for (std::size_t m = 0; m < 8; ++m) {
    SCOPED_TRACE(m);
    EXPECT_EQ(result[m].lower, steps(kBinomial[m], -3));
    // Three products, each widened by one double, give three steps. For 7 the first product ends
    // at 1 + 2^-52, and 7 times that is 1.75 spacings above 7. It rounds to 2, widens to 3, and
    // the last product makes it 4.
    EXPECT_EQ(result[m].upper, steps(kBinomial[m], kBinomial[m] == 7 ? 4 : 3));
  }
  if (has_avx2()) {
    Lanes vector{};
    gauss_row_accumulate_avx2({1, 1}, ones, ones, kBinomial, vector);
    EXPECT_TRUE(same_bits(vector, result));
  }
}

TEST(GaussRowAccumulate, ZeroShortCutsAndMirroring) {
  base::SplitMix64 rng(4);
  Lanes x, y, acc;
  for (std::size_t m = 0; m < 8; ++m) {
    const double v = 1 + rng.next_unit();
    x[m] = {v, v + 0.5};
    y[m] = {v / 2, v};
    acc[m] = {-v, v};
  }
  // t = 0 leaves every lane; a zero weight, x[m] or y[7 - m] leaves lane m.
  EXPECT_TRUE(same_bits(scalar({0, -0.0}, x, y, kBinomial, acc), acc));
  std::array<double, 8> w = kBinomial;
  w[1] = 0;
  Lanes xz = x, yz = y;
  xz[2] = {0, 0};
  // Index 4 of y is the partner of lane 3, so the zero here must silence lane 3 and leave lane 4
  // active.
  yz[7 - 3] = {-0.0, 0};
  const Lanes r = scalar({1, 2}, xz, yz, w, acc);
  for (std::size_t m : {1u, 2u, 3u}) EXPECT_EQ(r[m], acc[m]) << m;
  for (std::size_t m : {0u, 4u, 5u, 6u, 7u}) EXPECT_NE(r[m], acc[m]) << m;
  // A zero accumulator takes the product as it is.
  const Lanes from_zero = scalar({1, 2}, x, y, kBinomial, Lanes{});
  // The order of the products matters, because each one rounds outward: first x * y, then the
  // weight, then t. Another grouping could give different end bits and fail the exact comparison.
  const Enclosure q = Enclosure::mul(x[0], y[7]);
  EXPECT_EQ(from_zero[0], Enclosure::mul({1, 2}, Enclosure::mul(Enclosure::point(1), q)));
}

// The product of lane m pairs x[m] with y[7 - m]: exact rationals at the interval ends.
TEST(GaussRowAccumulate, ContainsTheExactUpdate) {
  base::SplitMix64 rng(8);
  for (int i = 0; i < 300; ++i) {
    Lanes x, y, acc;
    for (std::size_t m = 0; m < 8; ++m) {
      // Point inputs have equal ends, so a single rational value per lane describes the exact
      // result.
      x[m] = Enclosure::point(rng.next_unit());
      y[m] = Enclosure::point(rng.next_unit());
      acc[m] = Enclosure::point(rng.next_unit() - 0.5);
    }
    const double tv = rng.next_unit();
    const Lanes r = scalar(Enclosure::point(tv), x, y, kBinomial, acc);
    for (std::size_t m = 0; m < 8; ++m) {
      // A finite double converts to a rational without rounding, so this side of the comparison
      // carries no error of its own.
      const mpq_class exact = mpq_class(acc[m].lower) + mpq_class(tv) * kBinomial[m] *
                                                            mpq_class(x[m].lower) *
                                                            mpq_class(y[7 - m].lower);
      EXPECT_TRUE(mpq_class(r[m].lower) <= exact && exact <= mpq_class(r[m].upper)) << m;
    }
  }
}

TEST(GaussRowAccumulateDeathTest, BlockPastTheLastLaneAborts) {
  Lanes out{};
  // A block of four starting at 5 would reach lane 8, one past the last. The empty pattern accepts
  // whatever message the abort prints.
  EXPECT_DEATH(reflected_product_accumulate4({1, 1}, out, out, kBinomial, out, 5), "");
}

// Seven of the fourteen cases return an ordinary interval and the rest are special. Case 6 swaps
// the ends, so with a < b it yields a reversed interval, and case 5 has ends whose products
// overflow, as 1e200 * 1e200 exceeds the largest double.
Enclosure salted(base::SplitMix64& rng) {
  const double a = std::ldexp(rng.next_unit() - 0.5, static_cast<int>(rng.next() % 40) - 20);
  const double b = a + std::ldexp(rng.next_unit(), static_cast<int>(rng.next() % 40) - 30);
  switch (rng.next() % 14) {
    case 0:
      return {0, 0};
    case 1:
      return {-0.0, 0};
    case 2:
      return {-kInf, b};
    case 3:
      return {a, kInf};
    case 4:
      return {kNaN, b};
    case 5:
      return {1e200, 1e250};
    case 6:
      return {b, a};
    default:
      return {a, b};
  }
}

TEST(GaussRowAccumulate, Avx2EqualsTheScalarBlocksBitForBit) {
  if (!has_avx2()) GTEST_SKIP() << "no AVX2";
  base::SplitMix64 rng(13);
  for (int trial = 0; trial < 3000; ++trial) {
    Lanes x, y, acc;
    std::array<double, 8> w = kBinomial;
    for (std::size_t m = 0; m < 8; ++m) {
      x[m] = salted(rng);
      y[m] = salted(rng);
      acc[m] = salted(rng);
      if (rng.next() % 10 == 0) w[m] = rng.next() % 2 ? 0.0 : kInf;
    }
    // t is shared by the whole row, so a special t affects all eight lanes at once. Keeping it
    // ordinary in four trials of five lets the special lanes be tested beside normal ones.
    const Enclosure t = trial % 5 == 0 ? salted(rng) : Enclosure{0.5, 0.75};
    // The AVX2 routine updates its last argument in place, so it gets a copy and acc stays
    // available for the scalar run.
    Lanes vector = acc;
    gauss_row_accumulate_avx2(t, x, y, w, vector);
    EXPECT_TRUE(same_bits(vector, scalar(t, x, y, w, acc))) << trial;
  }
  // One infinite lane sends only its block to the scalar routine.
  Lanes ones;
  ones.fill({1, 1});
  Lanes x = ones;
  x[2] = {1, kInf};
  Lanes vector{};
  gauss_row_accumulate_avx2({1, 1}, x, ones, kBinomial, vector);
  EXPECT_TRUE(same_bits(vector, scalar({1, 1}, x, ones, kBinomial, Lanes{})));
  EXPECT_EQ(vector[2].upper, kInf);
}

}  // namespace
}  // namespace dsp
