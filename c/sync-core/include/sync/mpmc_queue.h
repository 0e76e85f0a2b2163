#pragma once
// MpmcQueue: a bounded multi-producer multi-consumer queue of fixed,
// power-of-two capacity that never blocks and never allocates after
// construction, so the audio thread may send and receive on it. Each slot
// carries a sequence number (the classic bounded MPMC design): a producer
// claims a slot by advancing the enqueue counter with a compare-exchange once
// the slot's sequence says it is free, stores the item and publishes the slot
// by raising its sequence; consumers mirror that on the dequeue counter.
//
// A closed queue refuses every send (the receiving side has gone); items
// already waiting can still be received, so the closer can free them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "sync/invariant.h"

namespace channel {

static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

template <class T>
class MpmcQueue {
  static_assert(std::is_nothrow_default_constructible_v<T>);
  static_assert(std::is_nothrow_move_assignable_v<T>);
  static_assert(std::is_nothrow_move_constructible_v<T>);

 public:
  // `capacity` slots (a power of two, at least 2; anything else aborts: with
  // one slot a full slot's sequence equals the next lap's free mark).
  // Allocates. [any thread, not audio thread]
  explicit MpmcQueue(std::uint64_t capacity) : capacity_(capacity), mask_(capacity - 1) {
    if (capacity < 2 || (capacity & (capacity - 1)) != 0)
      fail_invariant("queue capacity is not a power of two of at least 2");
    slots_ = std::make_unique<Slot[]>(capacity);
    for (std::uint64_t i = 0; i < capacity; ++i)
      slots_[i].sequence.store(i, std::memory_order_relaxed);
  }
  MpmcQueue(const MpmcQueue&) = delete;
  MpmcQueue& operator=(const MpmcQueue&) = delete;

  // Moves `item` in and answers true; false when the queue is full or closed,
  // and the item is then left untouched with the caller. [any thread]
  bool try_send(T& item) noexcept {
    if (closed_.load(std::memory_order_acquire)) return false;
    std::uint64_t pos = enqueue_.load(std::memory_order_relaxed);
    for (;;) {
      Slot& slot = slots_[pos & mask_];
      const std::uint64_t seq = slot.sequence.load(std::memory_order_acquire);
      const auto diff = static_cast<std::int64_t>(seq - pos);
      if (diff == 0) {
        if (enqueue_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          slot.value = std::move(item);
          slot.sequence.store(pos + 1, std::memory_order_release);
          return true;
        }
      } else if (diff < 0) {
        return false;  // the slot still holds an item a lap behind: full
      } else {
        pos = enqueue_.load(std::memory_order_relaxed);
      }
    }
  }
  bool try_send(T&& item) noexcept { return try_send(item); }

  // The oldest item, or nothing when the queue is empty. [any thread]
  std::optional<T> try_receive() noexcept {
    std::uint64_t pos = dequeue_.load(std::memory_order_relaxed);
    for (;;) {
      Slot& slot = slots_[pos & mask_];
      const std::uint64_t seq = slot.sequence.load(std::memory_order_acquire);
      const auto diff = static_cast<std::int64_t>(seq - (pos + 1));
      if (diff == 0) {
        if (dequeue_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
          std::optional<T> out(std::move(slot.value));
          slot.value = T{};  // a moved-from handle may still own; leave the slot empty
          slot.sequence.store(pos + capacity_, std::memory_order_release);
          return out;
        }
      } else if (diff < 0) {
        return std::nullopt;
      } else {
        pos = dequeue_.load(std::memory_order_relaxed);
      }
    }
  }

  // Refuses every later send. [any thread]
  void close() noexcept { closed_.store(true, std::memory_order_release); }
  bool closed() const noexcept { return closed_.load(std::memory_order_acquire); }
  std::uint64_t capacity() const noexcept { return capacity_; }

 private:
  struct Slot {
    std::atomic<std::uint64_t> sequence{0};
    T value{};
  };

  // Producers' and consumers' counters on separate lines so the two sides do
  // not bounce one line between them.
  alignas(kCacheLineBytes) std::atomic<std::uint64_t> enqueue_{0};
  alignas(kCacheLineBytes) std::atomic<std::uint64_t> dequeue_{0};
  alignas(kCacheLineBytes) std::atomic<bool> closed_{false};
  const std::uint64_t capacity_;
  const std::uint64_t mask_;
  std::unique_ptr<Slot[]> slots_;
};

}  // namespace channel
