// The plumbing every editor bridge stands on: a call under the engine lock that fails
// poisons it and costs that call and every later one, a read that falls back to the
// product's default while the lock is dead, a change counter shared with the engine or a
// still one of the bridge's own, and a revision that moves with every attach.

#include "vst3/editor_bridge_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace vst3 {
namespace {

struct LockedCount {
  base::PoisonMutex lock;
  int value = 0;  // under `lock`
};

class CountBridge final : public EditorBridgeBase<LockedCount> {
 public:
  explicit CountBridge(std::shared_ptr<LockedCount> locked)
      : EditorBridgeBase(std::move(locked), std::make_shared<abi::ComponentHandlerSlot>()) {}

  bool add(int step) {
    return run_locked([&] {
      if (step < 0) throw std::runtime_error("refused");
      locked().value += step;
    });
  }
  std::string read() {
    return read_locked_or([this] { return std::to_string(locked().value); },
                          [] { return std::string("default"); });
  }
  std::uint64_t revision(std::uint64_t engine_changes) const noexcept {
    return revision_after(engine_changes);
  }
};

void poison(base::PoisonMutex& lock) {
  EXPECT_THROW(lock.with_lock([] { throw std::runtime_error("failed under the lock"); }),
               std::runtime_error);
}

TEST(EditorBridgeBase, AFailingCallPoisonsTheLockAndEveryLaterCallIsLost) {
  auto locked = std::make_shared<LockedCount>();
  CountBridge bridge(locked);
  EXPECT_TRUE(bridge.add(2));
  EXPECT_EQ(bridge.read(), "2");
  EXPECT_FALSE(bridge.add(-1)) << "the failure ends in the bridge";
  EXPECT_TRUE(locked->lock.poisoned());
  EXPECT_FALSE(bridge.add(3));
  EXPECT_EQ(bridge.read(), "default");
  EXPECT_EQ(locked->value, 2);
}

TEST(EditorBridgeBase, AReadThatFailsGivesTheFallbackAndAPoisonedLockRunsNoRead) {
  base::PoisonMutex lock;
  const auto failing = []() -> int { throw std::runtime_error("read failed"); };
  EXPECT_EQ(read_under_lock_or(lock, failing, [] { return 7; }), 7);
  EXPECT_TRUE(lock.poisoned());
  bool ran = false;
  EXPECT_EQ(read_under_lock_or(
                lock,
                [&] {
                  ran = true;
                  return 1;
                },
                [] { return 7; }),
            7);
  EXPECT_FALSE(ran);
}

TEST(EditorBridgeBase, TheChangeCounterIsTheEnginesOrAStillOneOfItsOwn) {
  base::PoisonMutex lock;
  const auto engine_counter = std::make_shared<std::atomic<std::uint64_t>>(5);
  EXPECT_EQ(change_counter_under_lock(lock, [&] { return engine_counter; }), engine_counter);

  const SharedChangeCounter none =
      change_counter_under_lock(lock, [] { return SharedChangeCounter{}; });
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->load(), 0u);

  poison(lock);
  const SharedChangeCounter dead = change_counter_under_lock(lock, [&] { return engine_counter; });
  ASSERT_NE(dead, nullptr);
  EXPECT_NE(dead, engine_counter);
  EXPECT_EQ(dead->load(), 0u);
}

TEST(EditorBridgeBase, EveryAttachMovesTheRevision) {
  CountBridge bridge(std::make_shared<LockedCount>());
  EXPECT_EQ(bridge.revision(10), 10u);
  bridge.attached(true);
  EXPECT_TRUE(bridge.frame_surface_mode());
  EXPECT_EQ(bridge.revision(10), 11u);
  bridge.detached();
  EXPECT_FALSE(bridge.frame_surface_mode());
  bridge.attached(false);
  EXPECT_EQ(bridge.revision(10), 12u);
  EXPECT_EQ(bridge.revision(~std::uint64_t{0}), 1u) << "the sum wraps";
}

}  // namespace
}  // namespace vst3
