#include "plugin/abi/editor_bridge.h"

#include <utility>

namespace nattle::plugin {

EditorBridge::EditorBridge(std::shared_ptr<LockedEngine> engine,
                           std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot)
    : EditorEditRoad(
          std::move(handler_slot),
          {kEditCapacity, vst3::abi::HostEditRules::Overflow::DropOldest, false, kEditInitialRoom}),
      engine_(std::move(engine)) {}

std::uint64_t EditorBridge::revision() const noexcept {
  return engine_->shared.mailbox().version() + attach_count();
}

Program EditorBridge::program() const noexcept {
  return engine_->shared.mailbox().read_blocking().program;
}

}  // namespace nattle::plugin
