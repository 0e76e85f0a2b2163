/*
 * Checks MpmcQueue on one thread first, where small capacities make each refusal predictable, then
 * under contention. A successful send empties the sender's handle, while a refused one must leave
 * it intact so the caller can retry. Closing stops sends but not receives.
 */
#include "sync/mpmc_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "testing/allocation_counter.h"

using channel::MpmcQueue;

namespace {

TEST(MpmcQueue, KeepsOrderRefusesWhenFullAndWrapsAround) {
  MpmcQueue<int> queue(4);
  EXPECT_FALSE(queue.try_receive().has_value());
  // Several laps, so every slot's sequence is reused.
  for (int lap = 0; lap < 5; ++lap) {
    // Lap 3, for example, sends 30 to 33 and must read them back in that order.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(queue.try_send(lap * 10 + i));
    int late = 99;
    EXPECT_FALSE(queue.try_send(late));
    EXPECT_EQ(late, 99);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(queue.try_receive(), lap * 10 + i);
    EXPECT_FALSE(queue.try_receive().has_value());
  }
}

TEST(MpmcQueue, RefusedHandlesStayWithTheSenderAndReceivedOnesLeaveNoCopy) {
  MpmcQueue<std::shared_ptr<int>> queue(2);
  auto first = std::make_shared<int>(1);
  std::weak_ptr<int> watch = first;
  ASSERT_TRUE(queue.try_send(first));
  EXPECT_EQ(first, nullptr);
  ASSERT_TRUE(queue.try_send(std::make_shared<int>(0)));

  auto second = std::make_shared<int>(2);
  EXPECT_FALSE(queue.try_send(second));  // full
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(*second, 2);

  {
    // The block ends the life of the received handle, the last owner of the 1, so that the weak
    // pointer can expire.
    auto out = queue.try_receive();
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(**out, 1);
  }
  EXPECT_EQ(*queue.try_receive().value(), 0);
  // The slot holds no second owner once the item is received.
  EXPECT_TRUE(watch.expired());

  // Both items are out by now, so the refusal below comes from closing and not from a full queue.
  queue.close();
  EXPECT_TRUE(queue.closed());
  EXPECT_FALSE(queue.try_send(second));
  EXPECT_NE(second, nullptr);
}

TEST(MpmcQueueDeathTest, CapacityBelowTwoOrNotAPowerOfTwoAborts) {
  // 1 is a power of two but below the minimum of two; 6 is large enough but no power of two.
  EXPECT_DEATH(MpmcQueue<int>(1), "power of two");
  EXPECT_DEATH(MpmcQueue<int>(6), "power of two");
}

TEST(MpmcQueue, ClosingKeepsWaitingItemsReceivable) {
  MpmcQueue<int> queue(2);
  ASSERT_TRUE(queue.try_send(5));
  queue.close();
  EXPECT_FALSE(queue.try_send(6));
  EXPECT_EQ(queue.try_receive(), 5);
  EXPECT_FALSE(queue.try_receive().has_value());
}

TEST(MpmcQueue, SendAndReceiveOfHandlesNeverAllocate) {
  MpmcQueue<std::shared_ptr<int>> queue(8);
  auto item = std::make_shared<int>(3);
  testing_support::AllocationCounter counter;
  for (int i = 0; i < 100; ++i) {
    // One handle circulates: the send moves it in and the receive brings it back, so the queue is
    // never empty at the dereference.
    queue.try_send(item);
    item = *queue.try_receive();
  }
  const auto allocations = counter.allocations();
  const auto frees = counter.frees();
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(frees, 0u);
}

// Four producers and two consumers: every item arrives exactly once.
TEST(MpmcQueue, ManyProducersAndConsumersDeliverEachItemOnce) {
  constexpr int kProducers = 4;
  constexpr int kConsumers = 2;
  constexpr std::uint64_t kPerProducer = 50'000;
  MpmcQueue<std::uint64_t> queue(64);
  std::vector<std::atomic<std::uint32_t>> seen(kProducers * kPerProducer);
  std::atomic<std::uint64_t> received{0};
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p) {
    threads.emplace_back([&, p] {
      for (std::uint64_t i = 0; i < kPerProducer; ++i) {
        // Each producer owns its own range, so values index `seen` without overlap: producer 2
        // with i = 5 sends 100005.
        std::uint64_t value = p * kPerProducer + i;
        while (!queue.try_send(value)) std::this_thread::yield();
      }
    });
  }
  for (int c = 0; c < kConsumers; ++c) {
    threads.emplace_back([&] {
      // An empty queue may only mean that producers are behind, so consumers stop on the shared
      // total of 200000.
      while (received.load() < kProducers * kPerProducer) {
        if (auto v = queue.try_receive()) {
          seen[*v].fetch_add(1);
          received.fetch_add(1);
        } else {
          std::this_thread::yield();
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  for (const auto& s : seen) ASSERT_EQ(s.load(), 1u);
}

}  // namespace
