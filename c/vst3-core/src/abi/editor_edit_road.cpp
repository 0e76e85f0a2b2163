/*
 * Carries parameter edits and the changed-state mark from an editor to the host's component
 * handler. In frame-surface mode both wait for a later flush; otherwise they are delivered at
 * once.
 */
#include "vst3/abi/editor_edit_road.h"

#include <utility>

namespace vst3::abi {

EditorEditRoad::EditorEditRoad(std::shared_ptr<ComponentHandlerSlot> handler_slot,
                               HostEditRules rules)
    : handler_slot_(std::move(handler_slot)), queue_(rules) {}

void EditorEditRoad::push(HostEdit edit) {
  (void)queue_.push(edit);
  if (!frame_surface_mode()) flush();
}

void EditorEditRoad::saved_state_changed() noexcept {
  dirty_.mark();
  if (!frame_surface_mode()) dirty_.deliver(*handler_slot_);
}

void EditorEditRoad::commands_done() noexcept {
  if (!frame_surface_mode()) dirty_.deliver(*handler_slot_);
}

void EditorEditRoad::flush() {
  // The slot's lock is held only while the handler is copied; if locking fails, the queue receives
  // a null handler.
  queue_.flush([&] {
    ComPtr<IComponentHandler> handler;
    bool usable = false;
    try {
      usable = handler_slot_->lock.with_lock([&] { handler = handler_slot_->handler; });
    } catch (...) {
    }
    return usable ? handler : ComPtr<IComponentHandler>{};
  });
  // The mark follows the edits flushed above.
  dirty_.deliver(*handler_slot_);
}

void EditorEditRoad::attached(bool frame_surface) noexcept {
  attach_count_.fetch_add(1, std::memory_order_acq_rel);
  deferred_.store(frame_surface, std::memory_order_release);
}

}  // namespace vst3::abi
