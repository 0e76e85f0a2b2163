/*
 * Queues parameter gestures and hands them to the host's handler, swapping the whole batch out
 * under the lock first, so that a handler which posts again meets a free lock and an empty queue.
 */
#include "plugin/abi/gesture_queue.h"

#include <utility>

namespace ludmark::plugin {

using vst3::abi::ComPtr;
using vst3::abi::IComponentHandler;

GestureQueue::GestureQueue(std::shared_ptr<ComponentHandlerSlot> slot) : slot_(std::move(slot)) {
  pending_.reserve(kInitialRoom);
}

void GestureQueue::post(HostGesture gesture) {
  lock_.with_lock([&] {
    if (pending_.size() < kMaxPending) pending_.push_back(gesture);
  });
  // Clearing the flag sends nothing by itself; waiting gestures leave with the next undeferred
  // post or an explicit flush.
  if (!deferred_.load()) flush();
}

void GestureQueue::flush() {
  std::vector<HostGesture> batch;
  lock_.with_lock([&] { batch.swap(pending_); });
  for (const HostGesture& g : batch) {
    // Read anew for each gesture, so a handler replaced midway receives the rest of the batch.
    const ComPtr<IComponentHandler> handler = slot_->current();
    if (!handler) return;  // no handler: the rest is discarded
    switch (g.kind) {
      case HostGesture::Kind::Begin:
        handler->beginEdit(g.id);
        break;
      case HostGesture::Kind::Perform:
        handler->performEdit(g.id, g.value);
        break;
      case HostGesture::Kind::End:
        handler->endEdit(g.id);
        break;
    }
  }
}

std::size_t GestureQueue::pending() {
  std::size_t n = 0;
  lock_.with_lock([&] { n = pending_.size(); });
  return n;
}

}  // namespace ludmark::plugin
