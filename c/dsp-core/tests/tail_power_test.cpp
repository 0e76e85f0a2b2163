/*
 * Checks a slot that is filled once on demand, an enclosure of the 24th power of an interval, and
 * a cache that stores such powers by radius. The cache is tied to the first half-width it accepts,
 * and each entry is written at most once. Whenever the cache cannot be used, the result must equal
 * a direct tail_power call, so caching affects cost and not values.
 */
#include <gtest/gtest.h>
#include <mpfr.h>

#include <cmath>
#include <limits>
#include <optional>

#include "dsp/enclosure.h"
#include "dsp/memory/lazy_slot.h"
#include "dsp/periodic/cell_taylor/bounds.h"

namespace dsp {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Comparison of doubles treats -0.0 and 0.0 as equal, so the signs are compared separately. This
// lets the table below insist that negative zeros come out as positive ones.
bool same_bits(Enclosure a, Enclosure b) {
  return std::signbit(a.lower) == std::signbit(b.lower) &&
         std::signbit(a.upper) == std::signbit(b.upper) && a == b;
}

TEST(LazySlot, BuildsOnceEvenWhenTheValueIsUnavailable) {
  LazySlot<std::optional<int>> slot;
  int builds = 0;
  auto unavailable = [&] {
    ++builds;
    return std::optional<int>{};
  };
  EXPECT_FALSE(slot.filled());
  EXPECT_EQ(slot.get_or_fill(unavailable), std::nullopt);
  EXPECT_EQ(slot.get_or_fill(unavailable), std::nullopt);
  // This builder would give 7, yet the stored nullopt comes back. Being filled is therefore
  // tracked apart from the value, and an empty result is not retried.
  EXPECT_EQ(slot.get_or_fill([] { return std::optional<int>{7}; }), std::nullopt);
  EXPECT_TRUE(slot.filled());
  EXPECT_EQ(builds, 1);
}

TEST(LazySlotDeathTest, BuilderFillingItsOwnCellAborts) {
  LazySlot<int> slot;
  // The inner call arrives while the outer one is still building, so neither has a value to
  // return.
  EXPECT_DEATH(slot.get_or_fill([&] { return slot.get_or_fill([] { return 1; }) + 1; }), "");
}

TEST(TailPower, EdgeValues) {
  // One to the 24th is 1, and the bounds are expected 24 representable steps away. Steps just
  // below 1 measure 2^-53 and those just above 2^-52, so the two margins differ in size.
  const double below_one = 1.0 - 24 * std::ldexp(1.0, -53);
  const double above_one = 1.0 + 24 * std::ldexp(1.0, -52);
  const struct {
    Enclosure x;
    Enclosure expected;
  } cases[] = {
      {{0.0, 0.0}, {0.0, 0.0}},
      {{-0.0, 0.0}, {0.0, 0.0}},
      {{-0.0, -0.0}, {0.0, 0.0}},
      {{1.0, 1.0}, {below_one, above_one}},
      // Straddling zero keeps straddling: the even power is not used.
      {{-1.0, 1.0}, {-1.0 - 24 * std::ldexp(1.0, -52), above_one}},
      {{kNaN, 1.0}, Enclosure::whole()},
      {{0.0, kNaN}, Enclosure::whole()},
      {{0.0, kInf}, Enclosure::whole()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(debug_text(c.x));
    EXPECT_TRUE(same_bits(tail_power(c.x), c.expected)) << debug_text(tail_power(c.x));
  }
}

// lower <= t^24 <= upper for each end t of x, in exact arithmetic (24 x 53 bits).
TEST(TailPower, ContainsTheExactPowersOfItsEnds) {
  // The smallest subnormal, 5e-324, has a 24th power far below the binary64 range, though mpfr can
  // still hold it. Its upper bound must therefore stay above zero.
  const Enclosure xs[] = {{0.3, 0.3},   {0.29, 0.31}, {-0.5, 0.25},     {1e-13, 2e-13},
                          {-2.0, -1.5}, {0.999, 1.0}, {5e-324, 5e-324}, {0.5, 0.75}};
  mpfr_t exact;
  mpfr_init2(exact, 24 * 53 + 8);
  for (const Enclosure x : xs) {
    const Enclosure p = tail_power(x);
    for (const double t : {x.lower, x.upper}) {
      mpfr_set_d(exact, t, MPFR_RNDN);
      mpfr_pow_ui(exact, exact, 24, MPFR_RNDN);
      EXPECT_LE(mpfr_cmp_d(exact, p.upper), 0) << debug_text(x);
      EXPECT_GE(mpfr_cmp_d(exact, p.lower), 0) << debug_text(x);
    }
  }
  mpfr_clear(exact);
}

TEST(TailPowerCache, UnusableRadiiAndHalfWidthsLeaveTheCacheEmpty) {
  const Enclosure q{0.25, 0.3};
  // Usable radii are powers of two, with 2^k kept in entry k; 2^31 is one past the largest that
  // the tests here store. The step just above 1.0 shows that a radius must match exactly, without
  // rounding to the nearest power. The remaining rows try half-widths that are zero, negative,
  // non-finite or too large.
  const struct {
    double a;
    double r;
  } cases[] = {{0.3, 3.0},
               {0.3, 0.5},
               {0.3, std::ldexp(1.0, 31)},
               {0.0, 1.0},
               {-0.3, 1.0},
               {kInf, 1.0},
               {kNaN, 1.0},
               {2.0, 2.0},
               {0.3, -1.0},
               {0.3, kInf},
               {0.3, std::nextafter(1.0, 2.0)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "a=" << c.a << " r=" << c.r);
    TailPowerCache cache;
    EXPECT_EQ(tail_power_at_radius(&cache, c.a, c.r, q), tail_power(q));
    EXPECT_EQ(cache.keyed, 0u);
    for (const auto& e : cache.entries) EXPECT_EQ(e.filled, 0u);
  }
  // A null cache is a valid argument and means a direct computation.
  EXPECT_EQ(tail_power_at_radius(nullptr, 0.3, 1.0, q), tail_power(q));
}

TEST(TailPowerCache, FirstHalfWidthKeepsTheCache) {
  TailPowerCache cache;
  const Enclosure q{0.3, 0.3};
  EXPECT_EQ(tail_power_at_radius(&cache, 0.3, 1.0, q), tail_power(q));
  EXPECT_EQ(cache.keyed, 1u);
  EXPECT_EQ(cache.key, 0.3);
  EXPECT_EQ(cache.entries[0].filled, 1u);

  // Radius 2.0 would select entry 1, but the half-width 0.25 differs from the key 0.3. The value
  // is computed directly, and both key and entry stay as they were.
  const Enclosure q2{0.125, 0.125};
  EXPECT_EQ(tail_power_at_radius(&cache, 0.25, 2.0, q2), tail_power(q2));
  EXPECT_EQ(cache.key, 0.3);
  EXPECT_EQ(cache.entries[1].filled, 0u);
}

TEST(TailPowerCache, FilledEntryIsReadNotRecomputed) {
  TailPowerCache cache;
  const double r = std::ldexp(1.0, 30);
  const Enclosure first{0.5, 0.5};
  const Enclosure stored = tail_power_at_radius(&cache, 0.5, r, first);
  EXPECT_EQ(cache.entries[30].filled, 1u);
  // A different q for the same half-width and radius can only come back from the entry.
  EXPECT_EQ(tail_power_at_radius(&cache, 0.5, r, Enclosure{0.25, 0.25}), stored);
  EXPECT_EQ(stored, tail_power(first));
}

TEST(TailPowerCacheDeathTest, FillingAFilledEntryAborts) {
  TailPowerCache::Entry entry;
  // The first fill runs outside the death check, so only the second can satisfy it.
  TailPowerCache::fill_entry(entry, {0.5, 0.5});
  EXPECT_DEATH(TailPowerCache::fill_entry(entry, {0.5, 0.5}), "");
}

}  // namespace
}  // namespace dsp
