// The studio's change notifier: the flag notifier only sets its flag, the repaint
// notifier requests one repaint per call from any thread, installing another releases
// the old one, and a poisoned slot keeps what it had.

#include "state/studio/change_notifier.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "ui/repaint_signal.h"

namespace nattle::studio {
namespace {

// How many repaints a signal was asked for: each take clears one request.
struct Repaints {
  std::shared_ptr<ui::RepaintSignal> signal = std::make_shared<ui::RepaintSignal>();
  std::atomic<int> woken{0};
  Repaints() {
    signal->set_waker([this] { ++woken; });
  }
};

TEST(NattleChangeNotifier, TheFlagNotifierOnlySetsItsFlag) {
  NotifierSlot slot;
  notify_change(slot);  // nothing installed yet: nothing happens
  Repaints ui;
  set_repaint_notifier(slot, ui.signal);
  auto flag = std::make_shared<std::atomic<bool>>(false);
  set_flag_notifier(slot, flag);
  notify_change(slot);
  notify_change(slot);
  EXPECT_TRUE(flag->load());
  EXPECT_EQ(ui.woken.load(), 0);
  EXPECT_FALSE(ui.signal->take()) << "the replaced repaint notifier was not asked";
}

TEST(NattleChangeNotifier, TheRepaintNotifierRequestsOneRepaintPerCallFromAnyThread) {
  NotifierSlot slot;
  Repaints ui;
  set_repaint_notifier(slot, ui.signal);
  constexpr int kCalls = 200;
  std::thread worker([&] {
    for (int i = 0; i < kCalls; ++i) notify_change(slot);
  });
  worker.join();
  EXPECT_EQ(ui.woken.load(), kCalls);
  EXPECT_TRUE(ui.signal->take());
  EXPECT_FALSE(ui.signal->take());
  ui.signal->set_waker({});
}

TEST(NattleChangeNotifier, InstallingAnotherReleasesTheOldOne) {
  NotifierSlot slot;
  auto signal = std::make_shared<ui::RepaintSignal>();
  set_repaint_notifier(slot, signal);
  EXPECT_EQ(signal.use_count(), 2);
  set_flag_notifier(slot, std::make_shared<std::atomic<bool>>(false));
  EXPECT_EQ(signal.use_count(), 1);
}

TEST(NattleChangeNotifier, APoisonedSlotKeepsTheOldNotifier) {
  NotifierSlot slot;
  auto old_flag = std::make_shared<std::atomic<bool>>(false);
  set_flag_notifier(slot, old_flag);
  EXPECT_THROW((void)slot.lock.with_lock([] { throw std::runtime_error("holder failed"); }),
               std::runtime_error);
  auto signal = std::make_shared<ui::RepaintSignal>();
  set_repaint_notifier(slot, signal);
  EXPECT_EQ(signal.use_count(), 1) << "the refused notifier's reference is dropped";
  slot.lock.with_lock_even_if_poisoned([&] { ASSERT_NE(slot.notifier, nullptr); });
  slot.lock.with_lock_even_if_poisoned([&] { (*slot.notifier)(); });
  EXPECT_TRUE(old_flag->load()) << "the old notifier is still the one installed";
}

}  // namespace
}  // namespace nattle::studio
