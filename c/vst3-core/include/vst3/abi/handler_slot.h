#pragma once
// The host's component handler as a plug-in component keeps it, shared with
// the editor side that reports gestures through it. The lock is held only to
// swap or copy the pointer, never while the host is called.

#include "base/poison_mutex.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/edit_controller.h"

namespace vst3::abi {

struct ComponentHandlerSlot {
  base::PoisonMutex lock;
  ComPtr<IComponentHandler> handler;  // under `lock`

  // A new reference to the handler; null when there is none or the lock is
  // poisoned. [ui thread]
  ComPtr<IComponentHandler> current() {
    ComPtr<IComponentHandler> copy;
    lock.with_lock([&] { copy = handler; });
    return copy;
  }
};

}  // namespace vst3::abi
