/*
 * Drives a bounded channel through its sender and receiver handles, first on one thread and then
 * with senders that really block. Values leave in the order they were queued, and the lifetime of
 * the handles decides when the channel closes: for the receiver once the last sender copy is gone
 * and the queue is drained, for senders as soon as the receiver is reset. The threaded tests rely
 * on each thread owning its own sender copy.
 */
#include "base/bounded_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "testing/thread_watch.h"

namespace {

using base::make_bounded_channel;
using base::TryRecvError;
using base::TrySendError;

TEST(BoundedChannel, TrySendRefusesWhenFullAndKeepsTheQueuedValues) {
  auto [tx, rx] = make_bounded_channel<int>(2);
  EXPECT_TRUE(tx.try_send(1).has_value());
  EXPECT_TRUE(tx.try_send(2).has_value());
  EXPECT_EQ(tx.try_send(3).error(), TrySendError::Full);
  EXPECT_EQ(*rx.try_recv(), 1);
  EXPECT_EQ(*rx.try_recv(), 2);
  EXPECT_EQ(rx.try_recv().error(), TryRecvError::Empty);
}

TEST(BoundedChannel, ClosesForTheReceiverAfterTheLastSenderOnlyOnceDrained) {
  auto [tx, rx] = make_bounded_channel<int>(4);
  // Copying the sender adds a producer, so resetting tx alone leaves the channel open.
  auto second = tx;
  ASSERT_TRUE(second.try_send(7).has_value());
  tx.reset();
  EXPECT_EQ(rx.try_recv().value(), 7);
  EXPECT_EQ(rx.try_recv().error(), TryRecvError::Empty);  // one producer left
  second.reset();
  EXPECT_EQ(rx.try_recv().error(), TryRecvError::Closed);
  EXPECT_FALSE(rx.recv().has_value());
}

TEST(BoundedChannel, DroppingTheReceiverRefusesSendsAndFreesQueuedValues) {
  auto [tx, rx] = make_bounded_channel<std::shared_ptr<int>>(4);
  auto value = std::make_shared<int>(1);
  ASSERT_TRUE(tx.try_send(value).has_value());
  rx.reset();
  // A count of 1 means the queued copy was destroyed by the reset itself, while a sender is still
  // alive.
  EXPECT_EQ(value.use_count(), 1);
  EXPECT_TRUE(tx.closed());
  EXPECT_EQ(tx.try_send(value).error(), TrySendError::Closed);
  EXPECT_FALSE(tx.send(value));
}

// Each sender is seen blocked in its send (asleep in the kernel) before the receiver
// acts, so the wake-up is what the test checks, whatever the machine's load.
TEST(BoundedChannel, BlockingSendWaitsForRoomAndWakesWhenTheReceiverGoes) {
  auto [tx, rx] = make_bounded_channel<int>(1);
  ASSERT_TRUE(tx.send(1));
  // -1 means the send has not returned yet, 1 that it was accepted and 0 that it was refused.
  std::atomic<int> result{-1};
  std::promise<pid_t> blocked_id;
  std::thread blocked([&, tx = tx]() mutable {
    blocked_id.set_value(testing_support::current_thread_id());
    result = tx.send(2) ? 1 : 0;
  });
  ASSERT_TRUE(testing_support::wait_until_blocked(blocked_id.get_future().get()));
  EXPECT_EQ(result.load(), -1) << "the send waits for room";
  EXPECT_EQ(rx.recv().value(), 1);
  blocked.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(rx.recv().value(), 2);

  // The queue is empty again here, so 3 takes the single slot and 4 has to wait.
  ASSERT_TRUE(tx.send(3));
  std::promise<pid_t> refused_id;
  std::thread refused([&, tx = tx]() mutable {
    refused_id.set_value(testing_support::current_thread_id());
    result = tx.send(4) ? 1 : 0;
  });
  ASSERT_TRUE(testing_support::wait_until_blocked(refused_id.get_future().get()));
  EXPECT_EQ(result.load(), 1) << "still waiting";
  rx.reset();
  refused.join();
  EXPECT_EQ(result.load(), 0);
}

TEST(BoundedChannel, ManyProducersDeliverEveryValueOnce) {
  auto [tx, rx] = make_bounded_channel<int>(3);
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([p, tx = tx]() mutable {
      for (int i = 0; i < 250; ++i) tx.send(p * 1000 + i);
    });
  }
  // Without this reset the loop below would never see the channel close; the producers' copies go
  // away with their threads.
  tx.reset();
  std::vector<int> seen(4, 0);
  // Receiving comes before joining: with three slots for 1000 values, the producers could not
  // finish unless someone drained the channel. A value such as 2017 splits into producer 2 and its
  // item 17.
  while (auto v = rx.recv()) {
    const int p = *v / 1000;
    EXPECT_EQ(*v % 1000, seen[p]);  // each producer's values stay in order
    ++seen[p];
  }
  for (auto& t : producers) t.join();
  for (int n : seen) EXPECT_EQ(n, 250);
}

TEST(BoundedChannel, RecvForTimesOutOnAnOpenEmptyChannel) {
  auto [tx, rx] = make_bounded_channel<int>(1);
  EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(1)).error(), TryRecvError::Empty);
  tx.reset();
  EXPECT_EQ(rx.recv_for(std::chrono::milliseconds(1)).error(), TryRecvError::Closed);
}

}  // namespace
