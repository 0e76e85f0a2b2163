/*
 * Checks that the planned-storage copy functions take a requested number of entries, in order,
 * from a PlannedSlots cursor over a plan, and that each copied list has exactly the capacity it
 * needs. The cursor counts what was taken. Asking for more entries than the plan holds ends the
 * process with a message naming the list.
 */
#include "synth/planned_storage.h"

#include <gtest/gtest.h>

#include <vector>

namespace synth {
namespace {

ModulationExpression expression(std::initializer_list<std::uint64_t> sources) {
  ModulationExpression e;
  for (std::uint64_t s : sources) e.terms.push_back(ModulationTerm{1.0f, 0.0f, s});
  return e;
}

std::vector<std::uint64_t> sources_of(const ModulationExpression& e) {
  std::vector<std::uint64_t> out;
  for (const ModulationTerm& t : e.terms) out.push_back(t.source_slot);
  return out;
}

TEST(PlannedStorage, CopiesTakeThePlannedCountInOrderWithExactCapacity) {
  std::vector<ModulationExpression> planned = {expression({4, 9}), expression({}), expression({2})};
  planned[0].terms.reserve(16);  // the copy must not keep the plan's spare room
  // Three entries are planned and two are taken, so taken() ends at 2 and the last entry is left
  // over.
  PlannedSlots<ModulationExpression> expressions(planned);
  const auto copied = copy_modulation_expressions(2, expressions);
  ASSERT_EQ(copied.size(), 2u);
  EXPECT_EQ(copied.capacity(), 2u);
  EXPECT_EQ(sources_of(copied[0]), (std::vector<std::uint64_t>{4, 9}));
  EXPECT_EQ(copied[0].terms.capacity(), 2u);
  EXPECT_TRUE(copied[1].terms.empty());
  EXPECT_EQ(copied[1].terms.capacity(), 0u);  // an empty list owns no allocation
  EXPECT_EQ(expressions.taken(), 2u);

  std::vector<DenseRun> runs = {{3, {0, 1, 1}}, {9, {}}};
  PlannedSlots<DenseRun> run_slots(runs);
  const auto dense = copy_dense_target_runs(2, run_slots);
  EXPECT_EQ(dense, runs);
  EXPECT_EQ(dense[0].expressions.capacity(), 3u);
  PlannedSlots<DenseRun> none(std::span<const DenseRun>{});
  EXPECT_EQ(copy_dense_target_runs(0, none).capacity(), 0u);
}

TEST(PlannedStorageDeathTest, APlanThatRunsOutAbortsWithItsListsMessage) {
  // Threadsafe style starts the test binary again for the dying child instead of relying on a bare
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::vector<ModulationExpression> one = {expression({1})};
  const std::vector<DenseRun> runs = {{0, {0}}};
  // Each plan holds one entry and two are requested, so the second take aborts.
  EXPECT_DEATH(
      {
        PlannedSlots<ModulationExpression> slots(one);
        copy_modulation_expressions(2, slots);
      },
      "planned modulation expression");
  EXPECT_DEATH(
      {
        PlannedSlots<DenseRun> slots(runs);
        copy_dense_target_runs(2, slots);
      },
      "planned dense target run");
}

}  // namespace
}  // namespace synth
