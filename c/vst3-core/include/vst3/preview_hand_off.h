#pragma once
// The preview sequences a plug-in's worker passes to the audio thread, and the
// replaced ones passed back so that the audio thread releases nothing in the
// normal case: one pending slot and 16 retired slots, each behind its own lock
// that the audio thread only tries.

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>

#include "vst3/preview_player.h"

namespace vst3 {

using SharedPreviewSequence = std::shared_ptr<const PreviewSequence>;

class PreviewHandOff {
 public:
  static constexpr std::size_t kRetireSlots = 16;
  // Replaces (and releases) an older pending sequence. [worker]
  void publish(SharedPreviewSequence sequence);
  // The pending sequence, or none when the slot is busy or empty. [audio thread]
  SharedPreviewSequence take() noexcept;
  // Stores the replaced sequence for the worker to release; when the list is busy
  // or full the reference is released here. [audio thread]
  void retire(SharedPreviewSequence sequence) noexcept;
  // Releases every retired sequence. [worker, ui thread]
  void free_retired();
  // Releases a pending sequence not yet taken. [worker, ui thread]
  void drop_pending();
  // How many retired slots are in use. [any thread]
  std::size_t retired_count();

 private:
  std::mutex pending_mutex_;
  SharedPreviewSequence pending_;  // guarded by pending_mutex_
  std::mutex retire_mutex_;
  std::array<SharedPreviewSequence, kRetireSlots> retired_{};  // guarded by retire_mutex_
};

}  // namespace vst3
