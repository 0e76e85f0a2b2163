#pragma once
// CommandSlot: newest-value-wins hand-over of boxed control records from a
// control thread to the audio thread. The control thread boxes each value and
// posts it into `latest`; the audio thread takes it, copies its fields into its
// own state and gives the used box back through a return ring, so that only the
// control thread ever allocates or frees boxes (at its next post).
//
// PendingSender: the audio thread's sending end of that return ring. When the
// ring is full or busy it holds one box back, flags `held_back`, and pauses the
// channel until the box has gone in.
//
// Both sides share one CommandSlot through std::shared_ptr.

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "sync/invariant.h"
#include "sync/spsc_ring.h"

namespace channel {

template <class T>
class PendingSender;

template <class T>
class CommandSlot {
 public:
  using Box = std::unique_ptr<T>;
  static_assert(std::atomic<T*>::is_always_lock_free);

  // Return-ring capacity used by the renderer's own channels.
  static constexpr std::uint64_t kDefaultReturnCapacity = 8;

  // Empty `latest`, empty return ring of `return_capacity` boxes (a power of
  // two), nothing held back. [ui thread]
  explicit CommandSlot(std::uint64_t return_capacity = kDefaultReturnCapacity)
      : ring_(return_capacity) {}
  CommandSlot(const CommandSlot&) = delete;
  CommandSlot& operator=(const CommandSlot&) = delete;

  // The box still in `latest` goes first, then every box still queued in the
  // return ring, then the ring's slot array.
  ~CommandSlot() {
    delete latest_.exchange(nullptr, std::memory_order_acquire);
    ring_.drain_and_free();
  }

  // Boxes `value`, frees every box the audio thread has returned so far, and
  // makes the new box the latest value. A value posted earlier and never taken
  // is freed here: intermediate values are never applied. [ui thread]
  void post(T value) {
    Box box = std::make_unique<T>(std::move(value));
    ring_.drain_and_free();
    delete latest_.exchange(box.release(), std::memory_order_acq_rel);
  }

  // Makes an already filled box the latest value and hands back the one it
  // replaced when the audio thread never took it. A control side that refills
  // the boxes it gets back (here and from the return ring) allocates and frees
  // nothing, so it may post from the audio thread's own lock too.
  // [any thread] one control thread at a time
  Box exchange(Box box) noexcept {
    return Box(latest_.exchange(box.release(), std::memory_order_acq_rel));
  }

  // Takes the newest posted value, or null when none is waiting. The caller
  // owns the box and must give it back through its PendingSender, never free
  // it. [audio thread]
  Box take() noexcept { return Box(latest_.exchange(nullptr, std::memory_order_acq_rel)); }

  // True while the audio thread holds a used box back. [any thread]
  bool held_back() const noexcept { return held_back_.load(std::memory_order_acquire) != 0; }

  // The return path; the audio thread writes it, the control thread reads it.
  SpscRing<Box>& return_ring() noexcept { return ring_; }

 private:
  friend class PendingSender<T>;

  SpscRing<Box> ring_;
  alignas(kCacheLineBytes) std::atomic<T*> latest_{nullptr};
  alignas(kCacheLineBytes) std::atomic<std::uint64_t> held_back_{0};
};

template <class T>
class PendingSender {
 public:
  using Box = typename CommandSlot<T>::Box;

  // [ui thread, while the renderer is built]
  explicit PendingSender(std::shared_ptr<CommandSlot<T>> slot) : slot_(std::move(slot)) {
    if (!slot_) fail_invariant("pending sender without a command slot");
  }
  PendingSender(PendingSender&&) noexcept = default;
  PendingSender& operator=(PendingSender&&) = delete;
  PendingSender(const PendingSender&) = delete;
  PendingSender& operator=(const PendingSender&) = delete;

  // Tries once more to return the held-back box; when the ring still refuses
  // it, the box is freed here and `held_back` cleared. Runs when the renderer
  // is torn down, not during a block.
  ~PendingSender() {
    if (!slot_ || !pending_) return;
    if (!try_flush()) {
      pending_.reset();
      slot_->held_back_.store(0, std::memory_order_release);
    }
  }

  // True when nothing is held back afterwards. [audio thread]
  bool try_flush() noexcept {
    if (!pending_) return true;
    if (!slot_->ring_.push(std::move(pending_))) return false;
    pending_ = nullptr;
    slot_->held_back_.store(0, std::memory_order_release);
    return true;
  }

  // Returns a used box through the ring, or holds it back (and flags
  // `held_back`) when the ring is busy or full. Call only with nothing held
  // back; a second held box would have nowhere to go. [audio thread]
  void send_or_hold(Box box) noexcept {
    if (!box) return;
    if (pending_) fail_invariant("a second box held back on one command channel");
    if (slot_->ring_.push(std::move(box))) return;
    pending_ = std::move(box);
    slot_->held_back_.store(1, std::memory_order_release);
  }

  // The per-block intake of this channel: flush a held-back box (if the ring
  // still refuses it, the channel is skipped this block and `latest` is left
  // alone), take the newest value, pass it to `apply` as `const T&` (which
  // copies its fields), and return the box. True when a value was applied.
  // [audio thread]
  template <class Apply>
  bool intake(Apply&& apply) noexcept {
    if (!try_flush()) return false;
    Box box = slot_->take();
    if (!box) return false;
    std::forward<Apply>(apply)(static_cast<const T&>(*box));
    send_or_hold(std::move(box));
    return true;
  }

  bool holds_box() const noexcept { return pending_ != nullptr; }
  CommandSlot<T>& slot() noexcept { return *slot_; }

 private:
  std::shared_ptr<CommandSlot<T>> slot_;
  Box pending_;
};

}  // namespace channel
