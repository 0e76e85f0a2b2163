#pragma once
// EditorBridgeBase: what every product's editor bridge shares, so that a product's
// bridge holds only its own calls (the snapshot it reads, the command it applies, which
// commands change the saved state). It keeps the engine that sits behind its poison
// lock and the road of the editor's host edits, answers the kit's plug-in view
// (attached, detached, frame_surface_mode, flush_edits) and the tests (queued_edits),
// and runs the product's calls under the lock, where a failure poisons the lock and
// costs that call and every later one, never the editor.
//
// `Locked` is the engine with its lock: a `base::PoisonMutex lock` member beside the
// engine it guards.
//
// Threads: the lock calls wait for the engine lock (the audio thread only ever tries it)
// and run on the editor's thread; gestures and marks are queued there; flush_edits calls
// the host and runs only on the host's ui thread. No lock is held while the host is
// called.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/poison_mutex.h"
#include "vst3/abi/editor_edit_road.h"

namespace vst3 {

// The host edit queue of an editor bridge: room for 64 gestures up front, at most 2048
// waiting; one more is lost.
inline constexpr abi::HostEditRules kEditorGestureRules{
    .capacity = 2048,
    .overflow = abi::HostEditRules::Overflow::DropNewest,
    .merge_performs = false,
    .initial_room = 64};

// `f()` under `lock`; whether it ran. A failure escaping `f` poisons the lock and ends
// here: this call is lost, as every later one. [any thread but the audio thread]
template <class F>
bool run_under_lock(base::PoisonMutex& lock, F&& f) noexcept {
  try {
    return lock.with_lock(std::forward<F>(f));
  } catch (...) {
    return false;  // the lock is poisoned now
  }
}

// What `read()` answers under `lock`; what `fallback()` answers while the lock is
// poisoned, or when `read` fails and poisons it. [any thread but the audio thread]
template <class Read, class Fallback>
std::invoke_result_t<Read&> read_under_lock_or(base::PoisonMutex& lock, Read&& read,
                                               Fallback&& fallback) {
  std::optional<std::invoke_result_t<Read&>> taken;
  if (!run_under_lock(lock, [&] { taken.emplace(read()); })) return fallback();
  return std::move(*taken);
}

// An engine's change counter, shared with the bridge so that it is read without the lock.
using SharedChangeCounter = std::shared_ptr<std::atomic<std::uint64_t>>;

// The counter `get()` hands out under `lock`; a dead engine (its lock poisoned, or no
// counter) gets one of its own that never moves. [any thread but the audio thread]
template <class Get>
SharedChangeCounter change_counter_under_lock(base::PoisonMutex& lock, Get&& get) {
  SharedChangeCounter counter;
  (void)run_under_lock(lock, [&] { counter = get(); });
  return counter ? counter : std::make_shared<std::atomic<std::uint64_t>>(0);
}

template <class Locked>
class EditorBridgeBase {
 public:
  EditorBridgeBase(const EditorBridgeBase&) = delete;
  EditorBridgeBase& operator=(const EditorBridgeBase&) = delete;

  // Every queued gesture in order (without a handler the rest of the batch is dropped),
  // then a waiting modified mark. [ui thread]
  void flush_edits() { edits_.flush(); }
  // A view attached (the revision moves): to a host program's frame surface (gestures
  // wait for flushes) or to a host window (delivered at once). [ui thread]
  void attached(bool frame_surface) noexcept { edits_.attached(frame_surface); }
  // The view left its parent: gestures are delivered at once again. [ui thread]
  void detached() noexcept { edits_.detached(); }
  bool frame_surface_mode() const noexcept { return edits_.frame_surface_mode(); }
  // A copy of the waiting gestures (tests and diagnostics). [any thread]
  std::vector<abi::HostEdit> queued_edits() const { return edits_.queued(); }

 protected:
  EditorBridgeBase(std::shared_ptr<Locked> locked,
                   std::shared_ptr<abi::ComponentHandlerSlot> handler_slot,
                   abi::HostEditRules rules = kEditorGestureRules)
      : locked_(std::move(locked)), edits_(std::move(handler_slot), rules) {}
  ~EditorBridgeBase() = default;

  Locked& locked() const noexcept { return *locked_; }
  abi::EditorEditRoad& edits() noexcept { return edits_; }
  const abi::EditorEditRoad& edits() const noexcept { return edits_; }

  // The engine's change count plus the attaches (wrapping), so that every attach of a
  // view reads as a new revision. [any thread]
  std::uint64_t revision_after(std::uint64_t engine_changes) const noexcept {
    return engine_changes + edits_.attach_count();
  }

  // `f()` under the engine lock; whether it ran (see run_under_lock). [ui thread]
  template <class F>
  bool run_locked(F&& f) noexcept {
    return run_under_lock(locked_->lock, std::forward<F>(f));
  }
  // `read()` under the engine lock, `fallback()` while it is poisoned. [ui thread]
  template <class Read, class Fallback>
  std::invoke_result_t<Read&> read_locked_or(Read&& read, Fallback&& fallback) {
    return read_under_lock_or(locked_->lock, std::forward<Read>(read),
                              std::forward<Fallback>(fallback));
  }

 private:
  std::shared_ptr<Locked> locked_;
  abi::EditorEditRoad edits_;
};

}  // namespace vst3
