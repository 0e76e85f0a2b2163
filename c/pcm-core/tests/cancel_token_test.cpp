/*
 * Pins down how cancellation reaches listeners. A token turns cancelled once, copies see the same
 * state, and a listener runs on the transition or, if the token is already cancelled, inside
 * on_cancel itself. The registration returned by on_cancel ties the listener to a scope: ending or
 * dropping it before the cancel means the listener does not run. The later tests cover the awkward
 * orders: token gone first, listeners that throw, and listeners that call back into the token.
 */
#include "pcm/cancel_token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using pcm::CancelRegistration;
using pcm::CancelToken;

namespace {

TEST(CancelToken, CancelReportsOnlyTheFirstCall) {
  CancelToken t;
  EXPECT_FALSE(t.is_cancelled());
  EXPECT_TRUE(t.cancel());
  EXPECT_TRUE(t.is_cancelled());
  EXPECT_FALSE(t.cancel());
  CancelToken copy = t;
  EXPECT_TRUE(copy.is_cancelled());
}

TEST(CancelToken, ConcurrentCancelRunsEachListenerOnce) {
  CancelToken token;
  std::vector<std::atomic<int>> runs(100);
  std::vector<CancelRegistration> regs;
  // The registrations must stay in regs until after the cancel, since destroying one drops its
  // listener.
  for (auto& r : runs) regs.push_back(token.on_cancel([&r] { r.fetch_add(1); }));
  std::atomic<int> winners{0};
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      // The threads spin here until all have been started, so that their cancel calls overlap.
      while (!go.load()) {
      }
      if (token.cancel()) winners.fetch_add(1);
    });
  go = true;
  for (auto& th : threads) th.join();
  EXPECT_EQ(winners.load(), 1);
  for (auto& r : runs) EXPECT_EQ(r.load(), 1);
}

TEST(CancelToken, ListenerOnCancelledTokenRunsAtOnce) {
  CancelToken t;
  t.cancel();
  int runs = 0;
  const auto caller = std::this_thread::get_id();
  std::thread::id ran_on;
  auto reg = t.on_cancel([&] {
    ++runs;
    ran_on = std::this_thread::get_id();
  });
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(ran_on, caller);
  EXPECT_FALSE(reg.active());
  reg.drop_listener();
  EXPECT_EQ(runs, 1);
}

TEST(CancelToken, DroppedRegistrationNeverRuns) {
  CancelToken t;
  int runs = 0;
  {
    auto reg = t.on_cancel([&] { ++runs; });
  }
  // Adding 10 instead of 1 tells the listeners apart: 10 means that just this one ran, 11 that the
  // dropped one ran too.
  auto kept = t.on_cancel([&] { runs += 10; });
  t.cancel();
  EXPECT_EQ(runs, 10);
  kept.drop_listener();  // after firing: nothing
  EXPECT_EQ(runs, 10);
}

// The token's end releases its unfired listeners (never running them); a
// registration left behind then drops nothing and runs nothing.
TEST(CancelToken, RegistrationOutlivingTokenDoesNothing) {
  int runs = 0;
  auto witness = std::make_shared<int>(0);
  const std::weak_ptr<int> captured = witness;
  CancelRegistration reg;
  {
    CancelToken t;
    // The lambda takes over the one strong reference, so captured expires exactly when the
    // listener is destroyed.
    reg = t.on_cancel([&runs, w = std::move(witness)] { ++runs; });
    EXPECT_TRUE(reg.active());
    EXPECT_FALSE(captured.expired());
  }
  EXPECT_TRUE(captured.expired());
  // Losing the token does not clear active(); the explicit drop below does.
  EXPECT_TRUE(reg.active());
  reg.drop_listener();
  EXPECT_FALSE(reg.active());
  reg.drop_listener();
  EXPECT_EQ(runs, 0);
}

TEST(CancelToken, ThrowingListenerIsContained) {
  CancelToken t;
  int runs = 0;
  // Throwing listeners stand on both sides of b, so b has to survive a throw whether listeners run
  // forwards or backwards.
  auto a = t.on_cancel([] { throw std::runtime_error("boom"); });
  auto b = t.on_cancel([&] { ++runs; });
  auto c = t.on_cancel([] { throw 42; });
  EXPECT_TRUE(t.cancel());
  EXPECT_EQ(runs, 1);
  // On a cancelled token a listener runs at once; its exception stays inside too.
  int late_runs = 0;
  auto late = t.on_cancel([&] {
    ++late_runs;
    throw std::runtime_error("late");
  });
  EXPECT_EQ(late_runs, 1);
  EXPECT_FALSE(late.active());
  EXPECT_TRUE(t.is_cancelled());
}

TEST(CancelToken, ListenerMayUseTheTokenWithoutDeadlock) {
  CancelToken t;
  int inner = 0;
  CancelRegistration nested;
  auto reg = t.on_cancel([&] {
    // The token already counts as cancelled while its listeners run, so this inner call returns
    // false and the nested registration runs at once.
    EXPECT_FALSE(t.cancel());
    nested = t.on_cancel([&] { ++inner; });
  });
  t.cancel();
  EXPECT_EQ(inner, 1);
}

}  // namespace
