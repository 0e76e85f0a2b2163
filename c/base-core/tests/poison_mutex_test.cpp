#include "base/poison_mutex.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

TEST(PoisonMutex, AFailureUnwindingThroughAHeldGuardMarksTheMutex) {
  base::PoisonMutex<int> value(1);
  {
    auto guard = value.lock();
    *guard = 2;
  }
  EXPECT_FALSE(value.poisoned());

  EXPECT_THROW(
      {
        auto guard = value.lock();
        *guard = 3;
        throw std::runtime_error("half written");
      },
      std::runtime_error);
  EXPECT_TRUE(value.poisoned());
  {
    auto guard = value.lock();  // still lockable, and it says so
    EXPECT_TRUE(guard.poisoned());
    EXPECT_EQ(*guard, 3);
  }
  value.clear_poison();  // the owner repaired the value
  EXPECT_FALSE(value.lock().poisoned());
}

// A guard taken and released by a destructor that runs while another failure
// unwinds did not see that failure pass through it.
TEST(PoisonMutex, AGuardUsedDuringAnUnrelatedUnwindStaysClean) {
  base::PoisonMutex<int> value(0);
  struct TouchOnExit {
    base::PoisonMutex<int>& m;
    ~TouchOnExit() { *m.lock() += 1; }
  };
  try {
    TouchOnExit touch{value};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(value.poisoned());
  EXPECT_EQ(*value.lock(), 1);
}

TEST(PoisonMutex, TryLockGivesNothingWhileAnotherThreadHoldsTheLock) {
  base::PoisonMutex<int> value(0);
  auto held = value.lock();
  bool got = true;
  std::thread([&] { got = value.try_lock().has_value(); }).join();
  EXPECT_FALSE(got);
  {
    auto moved = std::move(held);  // a moved guard unlocks once, from its new owner
  }
  auto again = value.try_lock();
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->poisoned());
}

}  // namespace
