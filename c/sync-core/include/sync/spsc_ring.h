#pragma once
// SpscRing: a bounded single-producer single-consumer ring of fixed,
// power-of-two capacity. It never blocks and never allocates after
// construction. Each side guards itself with a busy flag taken by an atomic
// exchange, so a second thread using the same side at the same moment fails at
// once instead of corrupting the ring.
//
// The 64-bit counters only ever increase (wrapping): the items waiting are
// read_count .. write_count - 1, the fill level is write_count - read_count in
// wrapping arithmetic, and a counter value c lives in slot c & mask.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "sync/invariant.h"

namespace channel {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<std::uint8_t>::is_always_lock_free);

template <class T>
class SpscRing {
  static_assert(std::is_nothrow_default_constructible_v<T>);
  static_assert(std::is_nothrow_move_assignable_v<T>);
  static_assert(std::is_nothrow_move_constructible_v<T>);

 public:
  // `capacity` slots (a power of two, at least 1; anything else aborts). Both
  // counters start at `initial_count`, which is 0 except in tests that check
  // the wrap-around of the counters. [any thread, not audio thread]
  explicit SpscRing(std::uint64_t capacity, std::uint64_t initial_count = 0)
      : write_count_(initial_count),
        read_count_(initial_count),
        capacity_(capacity),
        mask_(capacity - 1) {
    if (capacity == 0 || (capacity & (capacity - 1)) != 0)
      fail_invariant("ring capacity is not a power of two");
    slots_ = std::make_unique<T[]>(capacity);
  }
  SpscRing(const SpscRing&) = delete;
  SpscRing& operator=(const SpscRing&) = delete;

  // Writing side. Moves up to items.size() items in (front first) and returns
  // how many went in: 0 while another push is in progress, otherwise the
  // smaller of the count and the free room. Items not taken stay with the
  // caller. [any thread; one writer at a time]
  std::size_t push_slice(std::span<T> items) noexcept {
    if (producer_busy_.exchange(1, std::memory_order_acquire) != 0) return 0;
    const std::uint64_t write = write_count_.load(std::memory_order_relaxed);
    const std::uint64_t read = read_count_.load(std::memory_order_acquire);
    const std::uint64_t room = read + capacity_ - write;
    const std::uint64_t count = std::min<std::uint64_t>(items.size(), room);
    for (std::uint64_t i = 0; i < count; ++i) slots_[slot_of(write + i)] = std::move(items[i]);
    write_count_.store(write + count, std::memory_order_release);
    producer_busy_.store(0, std::memory_order_release);
    return count;
  }

  // Writing side, one item. False when busy or full; the item is then left
  // untouched with the caller. [any thread; one writer at a time]
  bool push(T&& item) noexcept { return push_slice(std::span<T>(&item, 1)) == 1; }

  // Reading side. Moves up to destination.size() items out, oldest first, and
  // returns how many: 0 while another pop is in progress, otherwise the smaller
  // of the count and the number waiting. [any thread; one reader at a time]
  std::size_t pop_slice(std::span<T> destination) noexcept {
    if (consumer_busy_.exchange(1, std::memory_order_acquire) != 0) return 0;
    const std::uint64_t read = read_count_.load(std::memory_order_relaxed);
    const std::uint64_t write = write_count_.load(std::memory_order_acquire);
    const std::uint64_t count = std::min<std::uint64_t>(destination.size(), write - read);
    for (std::uint64_t i = 0; i < count; ++i) destination[i] = std::move(slots_[slot_of(read + i)]);
    read_count_.store(read + count, std::memory_order_release);
    consumer_busy_.store(0, std::memory_order_release);
    return count;
  }

  // Reading side, one item: nothing while another pop is in progress or the
  // ring is empty. [any thread; one reader at a time]
  std::optional<T> pop() noexcept {
    if (consumer_busy_.exchange(1, std::memory_order_acquire) != 0) return std::nullopt;
    const std::uint64_t read = read_count_.load(std::memory_order_relaxed);
    const std::uint64_t write = write_count_.load(std::memory_order_acquire);
    std::optional<T> item;
    if (write != read) {
      item.emplace(std::move(slots_[slot_of(read)]));
      read_count_.store(read + 1, std::memory_order_release);
    }
    consumer_busy_.store(0, std::memory_order_release);
    return item;
  }

  // Reading side, for plain values only (a boxed item must be moved out to be
  // freed). Skips up to `most` of the oldest items without reading them and returns
  // how many: 0 while another pop is in progress. [any thread; one reader at a time]
  std::uint64_t discard(
      std::uint64_t most = UINT64_MAX) noexcept requires std::is_trivially_destructible_v<T> {
    if (consumer_busy_.exchange(1, std::memory_order_acquire) != 0) return 0;
    const std::uint64_t read = read_count_.load(std::memory_order_relaxed);
    const std::uint64_t write = write_count_.load(std::memory_order_acquire);
    const std::uint64_t count = std::min(most, write - read);
    read_count_.store(read + count, std::memory_order_release);
    consumer_busy_.store(0, std::memory_order_release);
    return count;
  }

  // Reading side. Pops and destroys items (for boxed items: frees the boxes)
  // until the ring is empty or another pop is in progress. Destroying the items
  // is the point, so this is never called on the audio thread for boxes.
  // [ui thread, worker]
  void drain_and_free() noexcept {
    while (pop().has_value()) {
    }
  }

  std::uint64_t capacity() const noexcept { return capacity_; }
  // Counter snapshots; exact only on their own side. [any thread]
  std::uint64_t write_count() const noexcept {
    return write_count_.load(std::memory_order_acquire);
  }
  std::uint64_t read_count() const noexcept { return read_count_.load(std::memory_order_acquire); }
  // Items waiting (wrapping difference of the counters). Exact when called on
  // either side while the other side is idle. [any thread]
  std::uint64_t size() const noexcept {
    const std::uint64_t read = read_count();
    return write_count() - read;
  }

 private:
  std::uint64_t slot_of(std::uint64_t counter) const noexcept {
    const std::uint64_t slot = counter & mask_;
    if (slot >= capacity_) fail_invariant("ring slot index out of range");
    return slot;
  }

  // The writer's counter and flag share one line, the reader's another, and the
  // read-only shape a third, so the two sides never bounce a line between them
  // except when one reads the other's counter.
  alignas(kCacheLineBytes) std::atomic<std::uint64_t> write_count_;
  std::atomic<std::uint8_t> producer_busy_{0};
  alignas(kCacheLineBytes) std::atomic<std::uint64_t> read_count_;
  std::atomic<std::uint8_t> consumer_busy_{0};
  alignas(kCacheLineBytes) const std::uint64_t capacity_;
  const std::uint64_t mask_;
  std::unique_ptr<T[]> slots_;
};

}  // namespace channel
