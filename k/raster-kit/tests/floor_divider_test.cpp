/*
 * Holds FloorDivider to the built-in 64-bit division, which supplies every expected quotient for a
 * non-zero divisor. A table of awkward divisors meets fixed dividends and dividends on either side
 * of a quotient step, then a seeded generator adds a million mixed pairs that draw partly on the
 * same table. The last test pins what a zero divisor and a default-constructed divider do.
 */
#include "raster/floor_divider.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace raster {
namespace {

std::vector<std::uint64_t> interesting_divisors() {
  std::vector<std::uint64_t> d = {1,
                                  2,
                                  3,
                                  5,
                                  6,
                                  7,
                                  10,
                                  255,
                                  256,
                                  641,
                                  1000000007,
                                  UINT64_MAX,
                                  UINT64_MAX - 1,
                                  (std::uint64_t{1} << 63) + 1};
  // Starting at k = 1 keeps p - 1 at 1 or more; a zero in this table would make the reference n /
  // d undefined. Repeats such as 1, 2 and 3 do no harm.
  for (int k = 1; k < 64; ++k) {
    const std::uint64_t p = std::uint64_t{1} << k;
    d.insert(d.end(), {p, p - 1, p + 1});
  }
  return d;
}

TEST(FloorDivider, MatchesPlainDivisionOnATable) {
  const std::uint64_t dividends[] = {0,
                                     1,
                                     2,
                                     3,
                                     255,
                                     256,
                                     257,
                                     1u << 31,
                                     UINT64_MAX,
                                     UINT64_MAX - 1,
                                     std::uint64_t{1} << 63,
                                     (std::uint64_t{1} << 63) - 1};
  for (std::uint64_t d : interesting_divisors()) {
    const FloorDivider div(d);
    for (std::uint64_t n : dividends) ASSERT_EQ(div.divide(n), n / d) << n << " / " << d;
    // Around every multiple boundary near the top of the range.
    const std::uint64_t q = UINT64_MAX / d;
    // q is the largest possible quotient, so m * d cannot overflow. For d = 10, n is UINT64_MAX -
    // 5 and must give q, while n - 1 must already give q - 1.
    for (std::uint64_t m : {q, q - 1}) {
      const std::uint64_t n = m * d;
      ASSERT_EQ(div.divide(n), m) << n << " / " << d;
      // A divisor above half the range has q = 1, so q - 1 makes n zero and n - 1 would wrap.
      if (n > 0) {
        ASSERT_EQ(div.divide(n - 1), (n - 1) / d) << n - 1 << " / " << d;
      }
    }
  }
}

TEST(FloorDivider, MatchesPlainDivisionOnSeededPairs) {
  std::mt19937_64 rng(20240611);
  const auto table = interesting_divisors();
  for (int i = 0; i < 1'000'000; ++i) {
    // The random shift spreads dividends over all magnitudes; unshifted values would nearly all
    // lie near the top of the range.
    const std::uint64_t n = rng() >> (rng() % 64);
    std::uint64_t d;
    switch (i % 3) {
      case 0:
        d = table[rng() % table.size()];
        break;
      case 1:
        // Setting the low bit keeps a fully shifted-out value from becoming a zero divisor.
        d = (rng() >> (rng() % 64)) | 1;
        break;
      default:
        d = (rng() % 100000) + 1;
        break;
    }
    ASSERT_EQ(FloorDivider(d).divide(n), n / d) << n << " / " << d;
  }
}

TEST(FloorDivider, ZeroDivisorDividesByOne) {
  EXPECT_EQ(FloorDivider(0).divide(12345), 12345u);
  EXPECT_EQ(FloorDivider().divisor(), 1u);
}

}  // namespace
}  // namespace raster
