#include <gtest/gtest.h>

#include "testing/allocation_counter.h"

namespace {

// Read through a volatile pointer, so the compiler cannot drop the new and delete pairs.
int* volatile g_sink = nullptr;

// The counter proves audio-thread code allocation-free, so it must never go blind: a
// counter that ended while paused, or was paused twice, must leave the next one armed.
TEST(AllocationCounter, APauseLeftOpenOrRepeatedDoesNotDisarmLaterCounters) {
  {
    testing_support::AllocationCounter left_paused;
    left_paused.pause();
    left_paused.pause();
  }
  testing_support::AllocationCounter counter;
  g_sink = new int(7);
  delete g_sink;
  EXPECT_EQ(counter.allocations(), 1u);
  EXPECT_EQ(counter.frees(), 1u);
  counter.pause();
  g_sink = new int(8);
  counter.resume();
  counter.resume();
  delete g_sink;
  EXPECT_EQ(counter.allocations(), 1u);
  EXPECT_EQ(counter.frees(), 2u);
}

}  // namespace
