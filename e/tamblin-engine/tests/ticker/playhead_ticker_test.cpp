#include "tamblin/playhead_ticker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tamblin;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

TEST(PlayheadTicker, RepaintsOnlyWhileRunningAndWakesOncePerChange) {
  std::atomic<int> repaints{0};
  PlayheadTicker ticker([&] { ++repaints; });
  std::this_thread::sleep_for(20ms);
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
  std::this_thread::sleep_for(40ms);  // a repaint already under way may still land
  const int settled = repaints.load();
  std::this_thread::sleep_for(80ms);
  EXPECT_EQ(repaints.load(), settled);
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
