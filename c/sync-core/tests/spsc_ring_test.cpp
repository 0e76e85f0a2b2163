#include "sync/spsc_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

#include "testing/allocation_counter.h"

using channel::SpscRing;

namespace {

// Batched pushes and pops keep this well under a second even under the thread
// sanitizer.
constexpr std::uint64_t kStressItems = 10'000'000;

TEST(SpscRing, PushSliceStoresOnlyTheFreeRoom) {
  SpscRing<int> ring(4);
  int first = 7;
  ASSERT_TRUE(ring.push(std::move(first)));
  std::vector<int> items = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(ring.push_slice(items), 3u);
  EXPECT_EQ(ring.size(), 4u);
  EXPECT_EQ(ring.write_count(), 4u);
  // Full: nothing goes in and the counter stays where it was.
  EXPECT_EQ(ring.push_slice(items), 0u);
  int late = 99;
  EXPECT_FALSE(ring.push(std::move(late)));
  EXPECT_EQ(ring.write_count(), 4u);

  std::vector<int> out(10, -1);
  EXPECT_EQ(ring.pop_slice(std::span<int>(out).first(2)), 2u);
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(out[1], 0);
  EXPECT_EQ(ring.pop_slice(out), 2u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 2);
  // Empty: nothing comes out and the read counter stays.
  EXPECT_FALSE(ring.pop().has_value());
  EXPECT_EQ(ring.pop_slice(out), 0u);
  EXPECT_EQ(ring.read_count(), 4u);

  // Discarding skips the oldest items, at most as many as asked and as waiting.
  std::vector<int> more = {10, 11, 12};
  ASSERT_EQ(ring.push_slice(more), 3u);
  EXPECT_EQ(ring.discard(2), 2u);
  EXPECT_EQ(ring.pop(), 12);
  ASSERT_EQ(ring.push_slice(more), 3u);
  EXPECT_EQ(ring.discard(), 3u);
  EXPECT_EQ(ring.size(), 0u);
  EXPECT_EQ(ring.discard(), 0u);
}

TEST(SpscRing, CountersWrapPastTheTopAndKeepTheFillLevel) {
  // Counters start 5 below 2^64, so a few dozen operations cross the wrap.
  const std::uint64_t start = std::numeric_limits<std::uint64_t>::max() - 4;
  SpscRing<std::uint64_t> ring(8, start);
  std::deque<std::uint64_t> model;
  std::uint64_t next = 0;
  const int pushes[] = {3, 8, 1, 5, 2, 7, 4, 6, 3, 8};
  const int pops[] = {2, 4, 9, 1, 3, 5, 2, 8, 1, 9};
  for (int step = 0; step < 10; ++step) {
    std::vector<std::uint64_t> in(pushes[step]);
    for (auto& v : in) v = next++;
    const std::size_t room = 8 - model.size();
    const std::size_t pushed = ring.push_slice(in);
    ASSERT_EQ(pushed, std::min<std::size_t>(in.size(), room)) << "step " << step;
    next -= in.size() - pushed;  // refused items are offered again later
    model.insert(model.end(), in.begin(), in.begin() + pushed);
    ASSERT_EQ(ring.size(), model.size()) << "step " << step;

    std::vector<std::uint64_t> out(pops[step]);
    const std::size_t popped = ring.pop_slice(out);
    ASSERT_EQ(popped, std::min<std::size_t>(out.size(), model.size())) << "step " << step;
    for (std::size_t i = 0; i < popped; ++i) {
      ASSERT_EQ(out[i], model.front()) << "step " << step;
      model.pop_front();
    }
    ASSERT_EQ(ring.size(), model.size()) << "step " << step;
  }
  EXPECT_LT(ring.write_count(), start);  // the counter did wrap
  EXPECT_EQ(ring.write_count() - start, next);
}

TEST(SpscRing, AudioThreadSideNeverAllocates) {
  SpscRing<std::unique_ptr<int>> ring(2);
  auto a = std::make_unique<int>(1);
  auto b = std::make_unique<int>(2);
  auto c = std::make_unique<int>(3);
  {
    testing_support::AllocationCounter counter;
    EXPECT_TRUE(ring.push(std::move(a)));
    EXPECT_TRUE(ring.push(std::move(b)));
    EXPECT_FALSE(ring.push(std::move(c)));
    EXPECT_EQ(counter.allocations(), 0u);
    EXPECT_EQ(counter.frees(), 0u);
  }
  EXPECT_NE(c, nullptr);  // a refused box stays with the caller
  EXPECT_EQ(a, nullptr);
  ring.drain_and_free();
  EXPECT_EQ(ring.size(), 0u);
}

// An item whose move into a slot can be held up, so a test can keep one push
// or pop in progress while another thread tries the same side.
std::atomic<bool> g_hold{false};
std::atomic<bool> g_inside{false};
struct Gate {
  int value = 0;
  Gate() noexcept = default;
  explicit Gate(int v) noexcept : value(v) {}
  Gate(Gate&& o) noexcept : value(o.value) { wait(); }
  Gate& operator=(Gate&& o) noexcept {
    value = o.value;
    wait();
    return *this;
  }
  static void wait() noexcept {
    if (!g_hold.load()) return;
    g_inside.store(true);
    while (g_hold.load()) std::this_thread::yield();
  }
};

TEST(SpscRing, SecondConcurrentWriterOrReaderFailsAtOnce) {
  SpscRing<Gate> ring(8);
  {
    std::vector<Gate> items;
    for (int v : {1, 2, 3}) items.emplace_back(v);
    g_inside = false;
    g_hold = true;
    std::thread first([&] { EXPECT_EQ(ring.push_slice(items), 3u); });
    while (!g_inside.load()) std::this_thread::yield();
    Gate other(9);
    EXPECT_EQ(ring.push_slice(std::span<Gate>(&other, 1)), 0u);
    EXPECT_FALSE(ring.push(std::move(other)));
    g_hold = false;
    first.join();
  }
  ASSERT_EQ(ring.size(), 3u);  // exactly the first writer's items
  {
    std::vector<Gate> first_out(1);
    g_inside = false;
    g_hold = true;
    std::thread first([&] { EXPECT_EQ(ring.pop_slice(first_out), 1u); });
    while (!g_inside.load()) std::this_thread::yield();
    std::vector<Gate> out(3);
    EXPECT_EQ(ring.pop_slice(out), 0u);
    EXPECT_FALSE(ring.pop().has_value());
    g_hold = false;
    first.join();
    EXPECT_EQ(first_out[0].value, 1);
  }
  std::vector<Gate> rest(3);
  ASSERT_EQ(ring.pop_slice(rest), 2u);
  EXPECT_EQ(rest[0].value, 2);
  EXPECT_EQ(rest[1].value, 3);
}

TEST(SpscRing, ProducerToConsumerDeliversEveryItemInOrder) {
  SpscRing<std::uint64_t> ring(1024);
  std::thread producer([&] {
    std::uint64_t batch[64];
    std::uint64_t next = 0;
    while (next < kStressItems) {
      // Alternate single pushes with slices of varying length.
      if (next % 7 == 0) {
        std::uint64_t v = next;
        if (ring.push(std::move(v))) ++next;
        continue;
      }
      const std::size_t n = std::min<std::uint64_t>(1 + next % 64, kStressItems - next);
      for (std::size_t i = 0; i < n; ++i) batch[i] = next + i;
      next += ring.push_slice(std::span<std::uint64_t>(batch, n));
    }
  });
  std::uint64_t expected = 0;
  bool in_order = true;
  std::uint64_t out[64];
  while (expected < kStressItems) {
    const std::size_t n = ring.pop_slice(out);
    for (std::size_t i = 0; i < n; ++i) in_order &= out[i] == expected++;
  }
  producer.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(expected, kStressItems);
  EXPECT_EQ(ring.size(), 0u);
  EXPECT_FALSE(ring.pop().has_value());
}

TEST(SpscRingDeathTest, CapacityMustBeAPowerOfTwo) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (std::uint64_t bad : {0u, 3u, 12u})
    EXPECT_DEATH(SpscRing<int>{bad}, "ring capacity is not a power of two") << bad;
}

}  // namespace
