#include "tamblin/playhead_ticker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "base/thread_name.h"
#include "testing/thread_watch.h"

using namespace tamblin;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The ticker thread is idle when it sleeps in its wait without a timeout (switched off):
// the event that every repaint it was going to make has been made.
void wait_until_ticker_idles() {
  const auto ticker =
      testing_support::wait_for_threads_named(base::os_thread_name("tamblin-playhead"));
  ASSERT_EQ(ticker.size(), 1u);
  ASSERT_TRUE(testing_support::wait_until_idle(ticker[0]));
}

TEST(PlayheadTicker, RepaintsOnlyWhileRunningAndWakesOncePerChange) {
  std::atomic<int> repaints{0};
  PlayheadTicker ticker([&] { ++repaints; });
  ASSERT_NO_FATAL_FAILURE(wait_until_ticker_idles());
  EXPECT_EQ(repaints.load(), 0);

  ticker.set_running(true);
  ticker.set_running(true);
  EXPECT_EQ(ticker.wake_count(), 1u);
  for (const auto end = Clock::now() + 2s; repaints < 2 && Clock::now() < end;)
    std::this_thread::sleep_for(1ms);
  EXPECT_GE(repaints.load(), 2);

  ticker.set_running(false);
  ticker.set_running(false);
  EXPECT_EQ(ticker.wake_count(), 2u);
  // A repaint already under way may still land; then the thread idles.
  const int before = repaints.load();
  ASSERT_NO_FATAL_FAILURE(wait_until_ticker_idles());
  EXPECT_LE(repaints.load(), before + 1);
}

TEST(PlayheadTicker, DroppingEndsTheThreadPromptlyWhetherIdleOrTicking) {
  for (bool running : {false, true}) {
    const auto start = Clock::now();
    {
      PlayheadTicker ticker([] {});
      ticker.set_running(running);
    }
    EXPECT_LT(Clock::now() - start, 1s) << running;  // a hang, not a speed target
  }
}

}  // namespace
