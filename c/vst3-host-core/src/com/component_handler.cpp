/*
 * Queues the parameter edits a plug-in reports and records its restart requests. Edits enter at
 * the back in performEdit and leave from the front, either moved out by take_edits or dropped by
 * discard_edits, all under one lock. Restart flags and generation counters are atomics outside
 * that lock, so they keep working when it is unusable.
 */
#include "com/component_handler.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vst3host {

using namespace vst3::abi;

ComponentHandler::ComponentHandler() : ComObject({&kTable}) {
  edits_.reserve(kReservedEdits);
}

ComPtr<IComponentHandler> ComponentHandler::create() {
  auto* handler = new ComponentHandler();
  return ComPtr<IComponentHandler>::adopt(handler->face_as<IComponentHandler, 0>());
}

tresult ComponentHandler::performEdit(ParamID id, ParamValue value) noexcept {
  // Must come before the clamp: NaN compares false with both bounds and would pass through
  // std::clamp unchanged.
  if (!std::isfinite(value)) return kInvalidArgument;
  try {
    lock_.with_lock([&] {
      if (edits_.size() < kMaxQueuedEdits)
        edits_.push_back(HostEdit{std::clamp(value, 0.0, 1.0), id, 0});
    });
  } catch (...) {
    // The lock is now unusable; the edit is lost like one beyond the queue's room.
  }
  parameter_values_.fetch_add(1);
  return kResultOk;
}

tresult ComponentHandler::restartComponent(int32 flags) noexcept {
  const auto f = static_cast<std::uint32_t>(flags);
  if (f & kParamValuesChanged) parameter_values_.fetch_add(1);
  if (f & (kReloadComponent | kIoChanged)) io_.fetch_add(1);
  if (f & (kReloadComponent | kIoChanged | kMidiCCAssignmentChanged)) midi_mapping_.fetch_add(1);
  // Set after the counters, so a thread that sees a flag here also sees the generations already
  // moved.
  pending_.fetch_or(f);
  return kResultOk;
}

std::size_t ComponentHandler::queued_edit_count() {
  std::size_t n = 0;
  lock_.with_lock([&] { n = edits_.size(); });
  return n;
}

void ComponentHandler::discard_edits(std::size_t n) {
  lock_.with_lock([&] {
    // The count may be stale, since take_edits can run after queued_edit_count: asked to drop 5
    // with 3 left, this drops 3.
    edits_.erase(edits_.begin(),
                 edits_.begin() + static_cast<std::ptrdiff_t>(std::min(n, edits_.size())));
  });
}

void ComponentHandler::take_edits(std::vector<HostEdit>& pending, std::size_t room) noexcept {
  if (room == 0) return;
  lock_.try_with_lock([&] {
    const std::size_t n = std::min(room, edits_.size());
    pending.insert(pending.end(), edits_.begin(), edits_.begin() + static_cast<std::ptrdiff_t>(n));
    edits_.erase(edits_.begin(), edits_.begin() + static_cast<std::ptrdiff_t>(n));
  });
}

}  // namespace vst3host
