// The shared rules of every budgeted build: credits carved exactly, builds without a pool
// taking nothing, exact-capacity copies.

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dsp/memory/resources.h"
#include "dsp/memory/shared.h"
#include "dsp/memory/storage_copy.h"
#include "testing/allocation_counter.h"

namespace dsp {
namespace {

// From (300, 3), taking (100, 1) leaves (200, 2). The next two requests each break one limit only:
// 201 is a byte too many, and 3 is one allocation too many. A refused take must change neither
// figure, which is why the exact (200, 2) still succeeds afterwards.
TEST(StoragePlan, TakesCarveExactlyAndAShortTakeLeavesTheCredit) {
  ResourcePool pool(ResourceLimits{1000, 10});
  ResourceCredit credit(*pool.reserve(300, 3));
  EXPECT_TRUE(credit.limited());
  EXPECT_EQ(credit.pool_identity(), pool.identity());
  std::optional<SynthesisReservation> part = credit.take(100, 1);
  ASSERT_TRUE(part);
  EXPECT_EQ(part->pool_identity(), pool.identity());
  EXPECT_FALSE(credit.take(201, 2).has_value());
  EXPECT_FALSE(credit.take(200, 3).has_value());
  EXPECT_EQ(credit.remaining(), (StorageSize{200, 2}));
  std::optional<SynthesisReservation> rest = credit.take(200, 2);
  ASSERT_TRUE(rest);
  EXPECT_EQ(credit.remaining(), (StorageSize{0, 0}));
  // With both figures at zero, a single byte is refused even when no allocation is asked for.
  EXPECT_FALSE(credit.take(1, 0).has_value());
  EXPECT_EQ(credit.remaining(), (StorageSize{0, 0}));
  EXPECT_EQ(pool.reserved(), (StorageSize{300, 3}));  // carving never touches the pool
}

TEST(StoragePlan, AnUnlimitedCreditHasNoPoolAndABlockWithoutReservationChecksNothing) {
  ResourceCredit credit = ResourceCredit::unlimited();
  EXPECT_FALSE(credit.limited());
  EXPECT_EQ(credit.pool_identity(), nullptr);
  // Passing nullopt means no reservation stands behind the block; it still starts with one strong
  // owner.
  SharedBacking<std::uint64_t> block(std::nullopt, 7);
  EXPECT_EQ(block.strong_count(), 1u);
}

TEST(StoragePlan, ExactCopiesHoldCapacityEqualToLength) {
  const std::vector<float> source{1.0f, 2.0f, 3.0f, 4.0f};
  struct Case {
    std::size_t n;
  };
  for (const Case c : {Case{0}, Case{1}, Case{3}, Case{4}}) {
    // Starts before the copy so that the vector's own buffer is counted. The count is read and the
    // counter paused before the expectations, because the comparison vector below allocates too.
    testing_support::AllocationCounter counter;
    std::vector<float> copy = copy_exact(std::span<const float>(source), c.n);
    const std::size_t allocations = counter.allocations();
    counter.pause();
    EXPECT_EQ(copy.size(), c.n);
    EXPECT_EQ(copy.capacity(), c.n);
    // A length of zero must not reach the allocator; any other length gets its whole buffer in one
    // request, with no regrowth.
    EXPECT_EQ(allocations, c.n == 0 ? 0u : 1u) << c.n;
    EXPECT_EQ(std::vector<float>(source.begin(), source.begin() + static_cast<long>(c.n)), copy);
  }
  EXPECT_EQ(copy_str("grain"), "grain");
}

TEST(StoragePlanDeath, CopyingPastTheSourceOrBrokenTextAborts) {
  const std::vector<std::uint64_t> source{1, 2};
  // The source has two elements, so asking for three is the smallest overrun.
  EXPECT_DEATH(copy_exact(std::span<const std::uint64_t>(source), 3),
               "exact copy index out of bounds");
  EXPECT_DEATH(copy_str(std::string("\xff\xfe", 2)), "copying a borrowed str preserves UTF-8");
}

}  // namespace
}  // namespace dsp
