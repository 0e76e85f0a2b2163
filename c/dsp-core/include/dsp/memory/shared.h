#pragma once
// SharedBacking: a counted shared block that carries the reservation paying for it, so
// shared storage stays paid for until its last holder lets it go.

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>

#include "dsp/memory/resources.h"

namespace dsp {

namespace detail {
[[noreturn]] void shared_layout_mismatch(StorageSize reserved, StorageSize block) noexcept;
[[noreturn]] void shared_count_overflow() noexcept;
}  // namespace detail

struct SharedBackingTestAccess;

template <class T>
class SharedBacking {
  struct Block {
    std::atomic<std::uint64_t> count{1};
    T value;
    std::optional<SynthesisReservation> reservation;
  };

 public:
  // The amount a reservation for one block must hold exactly.
  static constexpr StorageSize block_layout() noexcept { return {sizeof(Block), 1}; }

  // Allocates the block once and moves the value and the reservation into it. A given
  // reservation that is not exactly block_layout() aborts; without one nothing is checked.
  SharedBacking(std::optional<SynthesisReservation> reservation, T value) {
    if (reservation && !(reservation->size() == block_layout())) {
      detail::shared_layout_mismatch(reservation->size(), block_layout());
    }
    block_ = new Block{{1}, std::move(value), std::move(reservation)};
  }

  // A clone shares the block; a count that would pass 2^63 - 1 aborts. [any thread]
  SharedBacking(const SharedBacking& other) noexcept : block_(other.block_) {
    if (block_) retain();
  }
  SharedBacking& operator=(const SharedBacking& other) noexcept {
    if (block_ != other.block_) {
      if (other.block_) other.retain();
      drop();
      block_ = other.block_;
    }
    return *this;
  }
  SharedBacking(SharedBacking&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  SharedBacking& operator=(SharedBacking&& other) noexcept {
    if (this != &other) {
      drop();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  // One more strong reference to the same block, as a new handle. [any thread]
  SharedBacking clone() const noexcept { return SharedBacking(*this); }

  // The last holder drops the value, frees the block, then releases the reservation.
  ~SharedBacking() { drop(); }

  const T& operator*() const noexcept { return block_->value; }
  const T* operator->() const noexcept { return &block_->value; }
  std::uint64_t strong_count() const noexcept {
    return block_ ? block_->count.load(std::memory_order_acquire) : 0;
  }

 private:
  friend struct SharedBackingTestAccess;
  static constexpr std::uint64_t kMaxCount = (std::uint64_t{1} << 63) - 1;

  // Sequentially consistent compare-and-swap, retried with the count it observed; it
  // succeeds only while the count is at most 2^63 - 2.
  void retain() const noexcept {
    std::uint64_t count = block_->count.load(std::memory_order_relaxed);
    do {
      if (count > kMaxCount - 1) detail::shared_count_overflow();
    } while (!block_->count.compare_exchange_weak(count, count + 1, std::memory_order_seq_cst));
  }
  void drop() noexcept {
    if (block_ == nullptr) return;
    if (block_->count.fetch_sub(1, std::memory_order_acq_rel) == 1) {
      std::optional<SynthesisReservation> reservation = std::move(block_->reservation);
      delete block_;
      // reservation is released here, after the block it paid for is gone
    }
    block_ = nullptr;
  }

  Block* block_ = nullptr;
};

}  // namespace dsp
