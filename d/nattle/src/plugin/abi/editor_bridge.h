#pragma once
// EditorBridge: the mix-bus editor's road to the component's program and the host,
// one per editor view. The editor reads the published program and queues its
// parameter gestures for the host's IComponentHandler: room for 4096 waiting, the
// oldest pushed out past that (a host tolerates an end without its begin); delivered
// at once in window mode, at the view's flushes while the editor draws into a host
// program's frame surface.
//
// While the host has the component terminated a bridge sends nothing: its gestures
// are dropped and a flush empties the queue without calling the host.
//
// Threads: program and the gestures run on the editor's thread (the host's ui thread
// in window mode, the editor thread in frame-surface mode); flush_edits runs on the
// host's ui thread. The engine lock is never taken here.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "plugin/abi/plugin_component.h"
#include "vst3/abi/editor_edit_road.h"

namespace nattle::plugin {

class EditorBridge;

// What the component shares with the bridges of its views: whether the host has it
// terminated, and the bridges still alive (weakly: a view owns its bridge).
class HostBridges {
 public:
  // [any thread]
  bool terminated() const noexcept { return terminated_.load(std::memory_order_acquire); }
  // Set by terminate, cleared by initialize. [ui thread]
  void set_terminated(bool terminated) noexcept {
    terminated_.store(terminated, std::memory_order_release);
  }
  // Keeps a weak reference to a new view's bridge, forgetting the gone ones. [ui thread]
  void add(const std::shared_ptr<EditorBridge>& bridge);
  // Every live bridge's queued gestures to the host, bridge by bridge; no lock is held
  // while the host is called. [ui thread]
  void flush_edits();

 private:
  std::atomic<bool> terminated_{false};
  std::mutex mutex_;
  std::vector<std::weak_ptr<EditorBridge>> bridges_;  // under mutex_
};

// The road's attach, detach and gesture calls are the bridge's own.
class EditorBridge final : public vst3::abi::EditorEditRoad {
 public:
  static constexpr std::size_t kEditCapacity = kHostEditCapacity;
  static constexpr std::size_t kEditInitialRoom = kHostEditInitialRoom;

  EditorBridge(std::shared_ptr<LockedEngine> engine,
               std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot,
               std::shared_ptr<const HostBridges> host = std::make_shared<HostBridges>());

  // The program's version plus the attaches (wrapping). [any thread]
  std::uint64_t revision() const noexcept;
  // The published program. [ui thread]
  Program program() const noexcept;
  // The instance's shared program cell, listening word and editor slot, kept alive
  // with the engine. [any thread]
  std::shared_ptr<SharedMixState> shared_state() const noexcept {
    return {engine_, &engine_->shared};
  }
  // The audio side's meter data, read by the one open editor. [ui thread]
  std::shared_ptr<MeterChannel> meter_channel() const noexcept {
    return {engine_, &engine_->channel};
  }

  // The road's gestures, dropped while the component is terminated. [ui thread]
  void begin_edit(std::uint32_t id);
  void perform_edit(std::uint32_t id, float value);
  void end_edit(std::uint32_t id);
  void restart_component(vst3::abi::int32 flags);
  void program_chosen(vst3::abi::int32 list, vst3::abi::int32 program);
  void saved_state_changed() noexcept;

  // Every queued gesture in order; without a handler, or while the component is
  // terminated, the rest is dropped unsent. [ui thread]
  void flush_edits();
  std::vector<vst3::abi::HostEdit> queued_edits() const { return queued(); }

 private:
  std::shared_ptr<LockedEngine> engine_;
  std::shared_ptr<const HostBridges> host_;
};

}  // namespace nattle::plugin
