/*
 * Exercises memory accounting in which a pool lends out bytes and allocation counts and gets them
 * back when their holder is destroyed. A reservation can be split through a ResourceCredit, moved
 * to another reservation of the same pool, or handed to a SharedBacking that keeps it until the
 * last clone goes. The tests read pool.reserved() after each stage, so scopes and resets are part
 * of what is tested. Misuse that would upset the counts must abort, and a threaded test checks
 * that they return to zero.
 */
#include "dsp/memory/resources.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dsp/memory/shared.h"
#include "memory/pool_state.h"
#include "testing/allocation_counter.h"

namespace dsp {

// Writes the strong count directly, since reaching 2^63 by cloning is not practical. It creates no
// real owners, so a test must restore a truthful count before the backing is destroyed.
struct SharedBackingTestAccess {
  template <class T>
  static void set_count(SharedBacking<T>& s, std::uint64_t count) {
    s.block_->count.store(count);
  }
};

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

TEST(ResourcePool, LimitsRefuseAndReleaseGivesBack) {
  const ResourcePool pool({100, 2});
  std::optional<SynthesisReservation> first;
  {
    auto r = pool.reserve(60, 1);
    ASSERT_TRUE(r.has_value());
    // Moving the reservation out lets it outlive this scope. The moved-from object is destroyed
    // here and must release nothing, as the unchanged total shows.
    first = std::move(*r);
  }
  EXPECT_EQ(pool.reserved(), (StorageSize{60, 1}));

  // 60 + 50 bytes would pass the limit of 100. The error reports the request, what was already
  // held and the limits, and the refused attempt leaves the total as it was.
  const auto refused = pool.reserve(50, 1);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), ResourceError::limit_exceeded({50, 1}, {60, 1}, {100, 2}));
  EXPECT_EQ(debug_text(refused.error()),
            "LimitExceeded { required: StorageSize { bytes: 50, allocations: 1 }, retained: "
            "StorageSize { bytes: 60, allocations: 1 }, limits: ResourceLimits { maximum_bytes: "
            "100, maximum_allocations: 2 } }");
  EXPECT_EQ(pool.reserved(), (StorageSize{60, 1}));
  EXPECT_FALSE(pool.reserve(10, 2).has_value());  // allocations over

  first.reset();
  EXPECT_EQ(pool.reserved(), (StorageSize{0, 0}));
  const auto second = pool.reserve(50, 1);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->size(), (StorageSize{50, 1}));
}

TEST(ResourcePool, ZeroOnAFullPoolAndOverflow) {
  const ResourcePool pool({1, 1});
  auto full = pool.reserve(1, 1);
  ASSERT_TRUE(full.has_value());
  // Asking for nothing fits even when no bytes or allocations are left.
  EXPECT_TRUE(pool.reserve(0, 0).has_value());

  // Adding the largest 64-bit value to the 1 already held would wrap round, so this is reported as
  // an overflow and not as a limit exceeded.
  const auto overflow = pool.reserve(kMax, 0);
  ASSERT_FALSE(overflow.has_value());
  EXPECT_EQ(overflow.error(), ResourceError::of_layout(StorageLayoutError::CapacityOverflow));
  EXPECT_EQ(debug_text(overflow.error()), "Layout(CapacityOverflow)");
  EXPECT_FALSE(pool.reserve(0, kMax).has_value());
  EXPECT_EQ(pool.reserved(), (StorageSize{1, 1}));
}

TEST(ResourceCredit, CarvesWithoutTouchingThePool) {
  const ResourcePool pool({5000, 50});
  // An unrelated reservation stays held throughout, so the totals show that the credit gives back
  // just its own share.
  auto kept = pool.reserve(7, 1);
  ASSERT_TRUE(kept.has_value());
  {
    auto whole = pool.reserve(1000, 10);
    ASSERT_TRUE(whole.has_value());
    ResourceCredit credit(std::move(*whole));
    std::optional<SynthesisReservation> part = credit.take(400, 4);
    ASSERT_TRUE(part.has_value());
    EXPECT_EQ(part->size(), (StorageSize{400, 4}));
    EXPECT_EQ(credit.remaining(), (StorageSize{600, 6}));
    // A take succeeds whole or not at all: 700 exceeds the 600 bytes left, then 7 exceeds the 6
    // allocations left, and neither changes the remainder.
    EXPECT_FALSE(credit.take(700, 1).has_value());
    EXPECT_FALSE(credit.take(1, 7).has_value());
    EXPECT_EQ(credit.remaining(), (StorageSize{600, 6}));
    // Carving moved 400 bytes from the credit to the part, so the pool still counts 1000 + 7.
    EXPECT_EQ(pool.reserved(), (StorageSize{1007, 11}));
    part.reset();
    // The part returns its own 400 bytes and 4 allocations; the credit's remaining 600 and 6 are
    // released when the scope ends.
    EXPECT_EQ(pool.reserved(), (StorageSize{607, 7}));
  }
  EXPECT_EQ(pool.reserved(), (StorageSize{7, 1}));
}

TEST(SynthesisReservation, Transfers) {
  const ResourcePool pool({1000, 10});
  // The limits equal those of the first pool, so the refusal below depends on which pool it is and
  // not on its numbers.
  const ResourcePool other_pool({1000, 10});
  auto a = *pool.reserve(300, 3);
  auto b = *pool.reserve(100, 1);
  auto c = *other_pool.reserve(100, 1);
  const auto invalid = ResourceError::of_layout(StorageLayoutError::InvalidShape);

  EXPECT_EQ(SynthesisReservation::can_transfer_to(a, c, 10, 0).error(), invalid);
  EXPECT_EQ(SynthesisReservation::transfer_to(a, c, 10, 0).error(), invalid);
  // Asking for one byte or one allocation more than the source holds must fail without moving
  // anything.
  EXPECT_EQ(SynthesisReservation::transfer_to(a, b, 301, 0).error(), invalid);
  EXPECT_EQ(SynthesisReservation::transfer_to(a, b, 0, 4).error(), invalid);
  EXPECT_EQ(a.size(), (StorageSize{300, 3}));
  EXPECT_EQ(c.size(), (StorageSize{100, 1}));

  EXPECT_TRUE(SynthesisReservation::can_transfer_to(a, b, 200, 2).has_value());
  EXPECT_EQ(a.size(), (StorageSize{300, 3}));  // the preflight moves nothing
  EXPECT_TRUE(SynthesisReservation::transfer_to(a, b, 200, 2).has_value());
  EXPECT_EQ(a.size(), (StorageSize{100, 1}));
  EXPECT_EQ(b.size(), (StorageSize{300, 3}));
  // A transfer changes who holds the amount and not the pool's total, which stays at 300 + 100
  // bytes.
  EXPECT_EQ(pool.reserved(), (StorageSize{400, 4}));
}

TEST(ResourcePoolDeath, ReleasingMoreThanReservedAborts) {
  const ResourcePool pool({100, 2});
  // The death statement runs in a child process, so the releases there leave this reservation
  // intact to be released normally here.
  auto r = pool.reserve(10, 1);
  ASSERT_TRUE(r.has_value());
  // What a second release of the same amount would do.
  EXPECT_DEATH(
      {
        detail::release_amount(*pool_state(pool), 10, 1);
        detail::release_amount(*pool_state(pool), 10, 1);
      },
      "each synthesis reservation is released exactly once");
}

TEST(SharedBacking, ReservationIsReleasedWithTheLastClone) {
  const ResourcePool pool({1 << 20, 8});
  using Backing = SharedBacking<std::vector<int>>;
  // The reservation must equal the block's layout in both bytes and allocations, so it is taken
  // from the type and not written as a number.
  const StorageSize layout = Backing::block_layout();
  // Held by pointer so that the original can be destroyed before its clone.
  auto first = std::make_unique<Backing>(*pool.reserve(layout.bytes, layout.allocations),
                                         std::vector<int>{1, 2, 3});
  auto second = std::make_unique<Backing>(*first);
  EXPECT_EQ(first->strong_count(), 2u);
  EXPECT_EQ((**second)[2], 3);
  first.reset();
  EXPECT_EQ(pool.reserved(), layout);  // still held by the clone
  second.reset();
  EXPECT_EQ(pool.reserved(), (StorageSize{0, 0}));

  // Without a reservation nothing is checked.
  const Backing loose(std::nullopt, std::vector<int>(5));
  EXPECT_EQ(loose->size(), 5u);
}

TEST(SharedBackingDeath, BrokenInvariantsAbort) {
  const ResourcePool pool({1 << 20, 8});
  using Backing = SharedBacking<double>;
  const std::uint64_t bytes = Backing::block_layout().bytes;
  // One byte too many is already refused. The braces and parentheses are escaped because the
  // expected message is a regular expression.
  EXPECT_DEATH(Backing(*pool.reserve(bytes + 1, 1), 1.0),
               "shared backing must consume its exact reserved layout \\(reserved StorageSize "
               "\\{ bytes: " +
                   std::to_string(bytes + 1) +
                   ", allocations: 1 \\}, block StorageSize \\{ bytes: " + std::to_string(bytes) +
                   ", allocations: 1 \\}\\)");
  // The bytes match here, so it is the second allocation that breaks the rule.
  EXPECT_DEATH(Backing(*pool.reserve(Backing::block_layout().bytes, 2), 1.0),
               "shared backing must consume its exact reserved layout");
  // 2^63 - 1 is the largest count allowed, so cloning at that count must abort before it is
  // passed.
  EXPECT_DEATH(
      {
        Backing b(std::nullopt, 1.0);
        SharedBackingTestAccess::set_count(b, (std::uint64_t{1} << 63) - 1);
        Backing clone = b.clone();
      },
      "shared strong-reference count overflow");
  // One below the largest count still clones.
  Backing b(std::nullopt, 1.0);
  SharedBackingTestAccess::set_count(b, (std::uint64_t{1} << 63) - 2);
  {
    Backing clone = b.clone();
    EXPECT_EQ(b.strong_count(), (std::uint64_t{1} << 63) - 1);
  }
  // Puts back the true number of owners, so that destroying b brings the count to zero and frees
  // the block.
  SharedBackingTestAccess::set_count(b, 1);
}

// Reservations are plain values: taking, carving, moving and releasing them allocates
// nothing.
TEST(ResourcePool, ReservingAllocatesNothing) {
  const ResourcePool pool({1 << 20, 100});
  // Started after the pool is built, so whatever the pool sets up for itself is not counted.
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 10; ++i) {
    auto r = pool.reserve(1000, 10);
    ASSERT_TRUE(r.has_value());
    ResourceCredit credit(std::move(*r));
    auto part = credit.take(10, 1);
    ASSERT_TRUE(part.has_value());
    // Twice the pool's byte limit, so the refusal path is also shown to allocate nothing.
    auto refused = pool.reserve(1 << 21, 1);
    ASSERT_FALSE(refused.has_value());
  }
  EXPECT_EQ(counter.allocations(), 0u);
}

// Many threads reserving, carving and releasing at once leave the pool where it began,
// and never let it pass its limits.
TEST(ThreadedResourcePool, ConcurrentReservationsBalance) {
  // Room for 64 reservations of this size, while the eight threads hold at most one each plus a
  // small block.
  const ResourcePool pool({64 * 1000, 64 * 10});
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&pool] {
      for (int i = 0; i < 2000; ++i) {
        auto r = pool.reserve(1000, 10);
        // A refusal is a valid answer under contention, so the thread moves on without failing the
        // test.
        if (!r) continue;
        ResourceCredit credit(std::move(*r));
        auto part = credit.take(100, 1);
        using Backing = SharedBacking<int>;
        auto block = pool.reserve(Backing::block_layout().bytes, 1);
        if (block) {
          Backing shared(std::move(*block), i);
          // The clone shares the block and its reservation, so two threads never meet on one
          // count; the pool itself is what they contend for.
          Backing copy = shared;
          (void)copy;
        }
        // Other threads change the total all the time, so only the upper limit can be asserted
        // here.
        const StorageSize now = pool.reserved();
        EXPECT_LE(now.bytes, 64u * 1000);
      }
    });
  }
  // Joining first makes sure that all holders are gone before the total is compared with zero.
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(pool.reserved(), (StorageSize{0, 0}));
}

}  // namespace
}  // namespace dsp
