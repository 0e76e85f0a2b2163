#include "vst3/abi/host_dirty_mark.h"

#include "vst3/abi/com_ptr.h"

namespace vst3::abi {

tresult tell_host_dirty(IComponentHandler& handler) noexcept {
  const auto extension = ComPtr<IComponentHandler>::share(&handler).query<IComponentHandler2>();
  if (!extension) return kNoInterface;
  return (*extension)->setDirty(1);
}

void HostDirtyMark::deliver(ComponentHandlerSlot& slot) noexcept {
  if (!pending()) return;
  ComPtr<IComponentHandler> handler;
  try {
    handler = slot.current();
  } catch (...) {
  }
  if (!handler) return;
  // Cleared before the call: a mark made while the host is being told waits for the
  // next delivery instead of being swallowed.
  if (!pending_.exchange(false, std::memory_order_acq_rel)) return;
  (void)tell_host_dirty(*handler.get());
}

}  // namespace vst3::abi
