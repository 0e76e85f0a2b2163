/*
 * Queues the editor's parameter gestures and replays them to the host's component handler. Each
 * gesture goes through push, which flushes at once in a host window and otherwise leaves the queue
 * for the view's next flush_edits.
 */
#include "shell/editor/view_bridge.h"

#include <utility>

namespace brisquel::editor {

using namespace vst3::abi;

ViewBridge::ViewBridge(std::shared_ptr<plugin::HandlerSlot> handler_slot)
    : handler_slot_(std::move(handler_slot)) {}

void ViewBridge::begin_edit(std::uint16_t id) {
  push({ParamEdit::Kind::Begin, id, 0.0});
}
void ViewBridge::perform_edit(std::uint16_t id, float value) {
  push({ParamEdit::Kind::Perform, id, static_cast<double>(value)});
}
void ViewBridge::end_edit(std::uint16_t id) {
  push({ParamEdit::Kind::End, id, 0.0});
}

void ViewBridge::push(ParamEdit edit) {
  (void)queue_lock_.with_lock([&] {
    if (queue_.size() < kEditCapacity) queue_.push_back(edit);
  });
  // Comes after the lock is released, because flush_edits takes the same lock.
  if (!embedded()) flush_edits();
}

void ViewBridge::flush_edits() {
  std::deque<ParamEdit> batch;
  // Takes the whole queue in one step, so gestures pushed during the host calls land in a fresh
  // queue.
  if (!queue_lock_.with_lock([&] { batch = std::exchange(queue_, {}); })) return;
  for (const ParamEdit& edit : batch) {
    // The handler is fetched again for each edit, so one replaced or removed during a host call is
    // noticed at the next edit. The local ComPtr keeps it alive once the slot's lock is released.
    ComPtr<IComponentHandler> handler;
    (void)handler_slot_->lock.with_lock([&] { handler = handler_slot_->handler; });
    if (!handler) return;  // the rest of the batch goes with it
    switch (edit.kind) {
      case ParamEdit::Kind::Begin:
        (void)handler->beginEdit(edit.id);
        break;
      case ParamEdit::Kind::Perform:
        (void)handler->performEdit(edit.id, edit.value);
        break;
      case ParamEdit::Kind::End:
        (void)handler->endEdit(edit.id);
        break;
    }
  }
}

void ViewBridge::attached(bool embedded) noexcept {
  attach_count_.fetch_add(1);
  embedded_.store(embedded);
}

std::vector<ParamEdit> ViewBridge::queued_edits() {
  std::vector<ParamEdit> copy;
  (void)queue_lock_.with_lock([&] { copy.assign(queue_.begin(), queue_.end()); });
  return copy;
}

}  // namespace brisquel::editor
