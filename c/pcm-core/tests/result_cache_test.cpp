// The shared result cache: both bounds, recency order, replacement and refused
// charges.

#include "pcm/result_cache.h"

#include <gtest/gtest.h>

#include <memory>

#include "testing/allocation_counter.h"

namespace {

using pcm::CacheKey;
using Cache = pcm::ResultCache<int>;

CacheKey key(std::uint32_t n) {
  CacheKey k{};
  for (int i = 0; i < 4; ++i) k[31 - i] = static_cast<std::uint8_t>(n >> (8 * i));
  return k;
}

void put(Cache& c, std::uint32_t n, std::uint64_t cost) {
  c.insert(key(n), std::make_shared<const int>(static_cast<int>(n)), cost);
}

bool has(Cache& c, std::uint32_t n) {
  auto v = c.get(key(n));
  return v && *v == static_cast<int>(n);
}

TEST(ResultCache, TheByteBudgetEvictsTheLeastRecentlyUsed) {
  Cache c(100);
  put(c, 1, 40);
  put(c, 2, 40);
  EXPECT_TRUE(has(c, 1));  // 2 is now the least recently used
  put(c, 3, 40);
  EXPECT_FALSE(has(c, 2));
  EXPECT_TRUE(has(c, 1));
  EXPECT_TRUE(has(c, 3));
  EXPECT_EQ(c.used_bytes(), 80u);

  put(c, 4, 100);  // equal to the budget: everything else goes
  EXPECT_EQ(c.size(), 1u);
  EXPECT_TRUE(has(c, 4));
}

TEST(ResultCache, RefusedChargesLeaveTheCacheAsItWas) {
  Cache c(100);
  put(c, 1, 30);
  put(c, 2, 30);
  for (std::uint64_t cost : {std::uint64_t{0}, std::uint64_t{101}, UINT64_MAX}) {
    c.insert(key(1), std::make_shared<const int>(-1), cost);
    EXPECT_EQ(*c.get(key(1)), 1) << cost;
  }
  EXPECT_EQ(c.size(), 2u);
  EXPECT_EQ(c.used_bytes(), 60u);

  Cache none(0);
  put(none, 1, 1);
  EXPECT_FALSE(none.get(key(1)));
}

TEST(ResultCache, ReinsertingAKeyReplacesValueAndChargeAndMakesItNewest) {
  Cache c(100);
  put(c, 1, 30);
  put(c, 2, 30);
  c.insert(key(1), std::make_shared<const int>(11), 50);
  EXPECT_EQ(c.used_bytes(), 80u);
  EXPECT_EQ(c.size(), 2u);
  put(c, 3, 20);  // 100 fits exactly
  EXPECT_EQ(c.size(), 3u);
  put(c, 4, 10);  // 2 is the oldest now
  EXPECT_FALSE(c.get(key(2)));
  EXPECT_EQ(*c.get(key(1)), 11);
}

TEST(ResultCache, The257thEntryEvictsExactlyTheLeastRecentlyUsed) {
  Cache c(UINT64_MAX);
  for (std::uint32_t n = 0; n < 256; ++n) put(c, n, 1);
  EXPECT_TRUE(has(c, 0));  // protects 0: 1 goes next
  put(c, 256, 1);
  EXPECT_EQ(c.size(), 256u);
  EXPECT_FALSE(c.get(key(1)));
  EXPECT_TRUE(has(c, 0));
  EXPECT_TRUE(has(c, 2));
  EXPECT_TRUE(has(c, 256));
}

TEST(ResultCache, AHandedOutValueOutlivesItsEntry) {
  Cache c(10);
  put(c, 1, 10);
  std::shared_ptr<const int> held = c.get(key(1));
  put(c, 2, 10);
  EXPECT_FALSE(c.get(key(1)));
  ASSERT_TRUE(held);
  EXPECT_EQ(*held, 1);
}

// Running out of memory while the entry list grows poisons the slot: from then
// on it answers nothing and keeps nothing, and values already handed out stay
// valid.
TEST(ResultCache, APoisonedSlotBehavesEmpty) {
  Cache c(1 << 20);
  put(c, 1000, 1);
  const std::shared_ptr<const int> held = c.get(key(1000));
  bool fired = false;
  for (std::uint32_t n = 0; n < 1000 && !fired; ++n) {
    auto value = std::make_shared<const int>(static_cast<int>(n));
    testing_support::AllocationFailure fail_next(1);
    c.insert(key(n), std::move(value), 1);
    fired = fail_next.fired();
  }
  ASSERT_TRUE(fired);
  EXPECT_FALSE(c.get(key(1000)));
  EXPECT_FALSE(c.get(key(0)));
  put(c, 2000, 1);
  EXPECT_FALSE(c.get(key(2000)));
  EXPECT_EQ(c.size(), 0u);
  EXPECT_EQ(c.used_bytes(), 0u);
  EXPECT_EQ(*held, 1000);
}

}  // namespace
