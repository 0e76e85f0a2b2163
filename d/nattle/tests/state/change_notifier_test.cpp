// The studio's change notifier: the flag notifier only sets its flag, a notifier runs
// once per call from any thread, installing another releases the old one, and a
// poisoned slot keeps what it had.

#include "state/studio/change_notifier.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace nattle::studio {
namespace {

TEST(NattleChangeNotifier, TheFlagNotifierOnlySetsItsFlag) {
  NotifierSlot slot;
  notify_change(slot);  // nothing installed yet: nothing happens
  int counted = 0;
  set_notifier(slot, [&] { ++counted; });
  auto flag = std::make_shared<std::atomic<bool>>(false);
  set_flag_notifier(slot, flag);
  notify_change(slot);
  notify_change(slot);
  EXPECT_TRUE(flag->load());
  EXPECT_EQ(counted, 0) << "the replaced notifier was not asked";
}

TEST(NattleChangeNotifier, TheNotifierRunsOncePerCallFromAnyThread) {
  NotifierSlot slot;
  std::atomic<int> counted{0};
  set_notifier(slot, [&] { ++counted; });
  constexpr int kCalls = 200;
  std::thread worker([&] {
    for (int i = 0; i < kCalls; ++i) notify_change(slot);
  });
  worker.join();
  EXPECT_EQ(counted.load(), kCalls);
  set_notifier(slot, {});
  notify_change(slot);  // an empty notifier is none
  EXPECT_EQ(counted.load(), kCalls);
}

TEST(NattleChangeNotifier, InstallingAnotherReleasesTheOldOne) {
  NotifierSlot slot;
  auto old_flag = std::make_shared<std::atomic<bool>>(false);
  set_flag_notifier(slot, old_flag);
  EXPECT_EQ(old_flag.use_count(), 2);
  set_flag_notifier(slot, std::make_shared<std::atomic<bool>>(false));
  EXPECT_EQ(old_flag.use_count(), 1);
}

TEST(NattleChangeNotifier, APoisonedSlotKeepsTheOldNotifier) {
  NotifierSlot slot;
  auto old_flag = std::make_shared<std::atomic<bool>>(false);
  set_flag_notifier(slot, old_flag);
  EXPECT_THROW((void)slot.lock.with_lock([] { throw std::runtime_error("holder failed"); }),
               std::runtime_error);
  auto refused = std::make_shared<std::atomic<bool>>(false);
  set_flag_notifier(slot, refused);
  EXPECT_EQ(refused.use_count(), 1) << "the refused notifier's reference is dropped";
  slot.lock.with_lock_even_if_poisoned([&] { ASSERT_NE(slot.notifier, nullptr); });
  slot.lock.with_lock_even_if_poisoned([&] { (*slot.notifier)(); });
  EXPECT_TRUE(old_flag->load()) << "the old notifier is still the one installed";
  EXPECT_FALSE(refused->load());
}

}  // namespace
}  // namespace nattle::studio
