#pragma once
// A handler slot holding a counting host handler, as the host's setComponentHandler
// leaves the slot an editor bridge reads; going away empties the slot (even a
// poisoned one) and releases the handler.

#include <memory>

#include "testing/plugin_fakes.h"
#include "vst3/abi/com_ptr.h"
#include "vst3/abi/handler_slot.h"

namespace plugin_testing {

struct CountingHandlerSlot {
  CountingHandlerSlot() { install(); }
  ~CountingHandlerSlot() {
    slot->lock.with_lock_even_if_poisoned([&] { slot->handler.reset(); });
    handler->release();
  }
  CountingHandlerSlot(const CountingHandlerSlot&) = delete;
  CountingHandlerSlot& operator=(const CountingHandlerSlot&) = delete;

  // Puts the handler (back) into the slot. [ui thread]
  void install() {
    slot->lock.with_lock([&] {
      slot->handler = vst3::abi::ComPtr<vst3::abi::IComponentHandler>::share(handler->handler());
    });
  }

  std::shared_ptr<vst3::abi::ComponentHandlerSlot> slot =
      std::make_shared<vst3::abi::ComponentHandlerSlot>();
  plugin_fakes::CountingHandler* handler = new plugin_fakes::CountingHandler;
};

}  // namespace plugin_testing
