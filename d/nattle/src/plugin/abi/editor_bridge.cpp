/*
 * Carries an editor's gestures to the host and drops them while the component is terminated. Each
 * gesture tests the shared flag before it reaches the base class's queue, and flush_edits tests it
 * again, since a gesture queued before termination may still be waiting.
 */
#include "plugin/abi/editor_bridge.h"

#include <utility>

namespace nattle::plugin {

void HostBridges::add(const std::shared_ptr<EditorBridge>& bridge) {
  std::lock_guard lock(mutex_);
  std::erase_if(bridges_, [](const std::weak_ptr<EditorBridge>& b) { return b.expired(); });
  bridges_.push_back(bridge);
}

void HostBridges::flush_edits() {
  std::vector<std::shared_ptr<EditorBridge>> live;
  {
    // The lock covers only the copying of strong references. The mutex is not recursive, so a host
    // that calls back into add during a flush would otherwise deadlock, and the references keep
    // each bridge alive until its flush is done.
    std::lock_guard lock(mutex_);
    for (const auto& weak : bridges_)
      if (auto bridge = weak.lock()) live.push_back(std::move(bridge));
  }
  for (const auto& bridge : live) bridge->flush_edits();
}

EditorBridge::EditorBridge(std::shared_ptr<LockedEngine> engine,
                           std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot,
                           std::shared_ptr<const HostBridges> host)
    : EditorEditRoad(std::move(handler_slot),
                     {.capacity = kEditCapacity,
                      .overflow = vst3::abi::HostEditRules::Overflow::DropOldest,
                      .merge_performs = false,
                      .initial_room = kEditInitialRoom}),
      engine_(std::move(engine)),
      host_(std::move(host)) {}

std::uint64_t EditorBridge::revision() const noexcept {
  // Either count moves the sum: version 7 with 2 attaches gives 9, and a third attach gives 10
  // although the program is unchanged.
  return engine_->shared.mailbox().version() + attach_count();
}

Program EditorBridge::program() const noexcept {
  return engine_->shared.mailbox().read_blocking().program;
}

void EditorBridge::begin_edit(std::uint32_t id) {
  if (!host_->terminated()) EditorEditRoad::begin_edit(id);
}

void EditorBridge::perform_edit(std::uint32_t id, float value) {
  if (!host_->terminated()) EditorEditRoad::perform_edit(id, value);
}

void EditorBridge::end_edit(std::uint32_t id) {
  if (!host_->terminated()) EditorEditRoad::end_edit(id);
}

void EditorBridge::restart_component(vst3::abi::int32 flags) {
  if (!host_->terminated()) EditorEditRoad::restart_component(flags);
}

void EditorBridge::program_chosen(vst3::abi::int32 list, vst3::abi::int32 program) {
  if (!host_->terminated()) EditorEditRoad::program_chosen(list, program);
}

void EditorBridge::saved_state_changed() noexcept {
  if (!host_->terminated()) EditorEditRoad::saved_state_changed();
}

void EditorBridge::flush_edits() {
  if (host_->terminated()) {
    // Emptying the queue here keeps old gestures from reaching the host after a later initialize.
    discard();
  } else {
    flush();
  }
}

}  // namespace nattle::plugin
