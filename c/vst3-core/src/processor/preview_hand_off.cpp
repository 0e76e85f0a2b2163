/*
 * Passes shared preview sequences between a side that may wait and one that must not. publish
 * replaces the pending sequence and take collects it; retire parks a used one in a slot until
 * free_retired releases it. take and retire only try their locks, while the other methods block,
 * and old sequences are let go outside the lock so that it is held briefly.
 */
#include "vst3/preview_hand_off.h"

#include <algorithm>
#include <utility>

namespace vst3 {

void PreviewHandOff::publish(SharedPreviewSequence sequence) {
  SharedPreviewSequence older;  // released after the lock
  std::lock_guard lock(pending_mutex_);
  older = std::exchange(pending_, std::move(sequence));
}

SharedPreviewSequence PreviewHandOff::take() noexcept {
  std::unique_lock lock(pending_mutex_, std::try_to_lock);
  // A busy lock looks like nothing pending; the sequence stays and a later call can collect it.
  if (!lock.owns_lock()) return nullptr;
  return std::exchange(pending_, nullptr);
}

void PreviewHandOff::retire(SharedPreviewSequence sequence) noexcept {
  if (!sequence) return;
  std::unique_lock lock(retire_mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;  // released here: the list is busy
  for (SharedPreviewSequence& slot : retired_) {
    if (!slot) {
      slot = std::move(sequence);
      return;
    }
  }
}

void PreviewHandOff::free_retired() {
  // Declared before the lock, so it is destroyed after the unlock.
  std::array<SharedPreviewSequence, kRetireSlots> freed;
  std::lock_guard lock(retire_mutex_);
  freed.swap(retired_);
}

void PreviewHandOff::drop_pending() {
  SharedPreviewSequence older;
  std::lock_guard lock(pending_mutex_);
  older = std::exchange(pending_, nullptr);
}

std::size_t PreviewHandOff::retired_count() {
  std::lock_guard lock(retire_mutex_);
  return static_cast<std::size_t>(
      std::count_if(retired_.begin(), retired_.end(),
                    [](const SharedPreviewSequence& s) { return s != nullptr; }));
}

}  // namespace vst3
