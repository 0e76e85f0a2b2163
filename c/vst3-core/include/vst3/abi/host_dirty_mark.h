#pragma once
// HostDirtyMark: an editor's word that the component's saved state changed (a note
// moved, a preset chosen, a take replaced), kept until it reaches the host as
// IComponentHandler2::setDirty(true). Without that word a host that saves only
// sessions it counts as modified loses every editor edit on quit. Marking is
// cheap and may happen on any thread; the host hears it only on its ui thread, at
// the editor's next delivery. A host whose handler lacks IComponentHandler2 hears
// nothing: the mark is spent all the same.

#include <atomic>

#include "vst3/abi/edit_controller.h"
#include "vst3/abi/handler_slot.h"

namespace vst3::abi {

// setDirty(true) on the handler's IComponentHandler2: the host's answer, or
// kNoInterface when the handler does not offer it. [ui thread]
tresult tell_host_dirty(IComponentHandler& handler) noexcept;

class HostDirtyMark {
 public:
  // The saved state changed since the last delivery. [any thread]
  void mark() noexcept { pending_.store(true, std::memory_order_release); }
  // A mark waits for delivery. [any thread]
  bool pending() const noexcept { return pending_.load(std::memory_order_acquire); }
  // A waiting mark goes to the slot's handler; while the slot has no handler (or
  // its lock is poisoned) the mark keeps waiting. The slot's lock is not held
  // while the host is called. [ui thread]
  void deliver(ComponentHandlerSlot& slot) noexcept;

 private:
  std::atomic<bool> pending_{false};
};

}  // namespace vst3::abi
