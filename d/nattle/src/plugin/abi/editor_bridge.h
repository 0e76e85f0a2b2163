#pragma once
// EditorBridge: the mix-bus editor's road to the component's program and the host,
// one per editor view. The editor reads the published program and queues its
// parameter gestures for the host's IComponentHandler: room for 4096 waiting, the
// oldest pushed out past that (a host tolerates an end without its begin); delivered
// at once in window mode, at the view's flushes while the editor draws into a host
// program's frame surface.
//
// Threads: program and the gestures run on the editor's thread (the host's ui thread
// in window mode, the editor thread in frame-surface mode); flush_edits runs on the
// host's ui thread. The engine lock is never taken here.

#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/abi/plugin_component.h"
#include "vst3/abi/editor_edit_road.h"

namespace nattle::plugin {

// The road's attach, detach and gesture calls are the bridge's own.
class EditorBridge final : public vst3::abi::EditorEditRoad {
 public:
  static constexpr std::size_t kEditCapacity = 4096;
  static constexpr std::size_t kEditInitialRoom = 64;

  EditorBridge(std::shared_ptr<LockedEngine> engine,
               std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot);

  // The program's version plus the attaches (wrapping). [any thread]
  std::uint64_t revision() const noexcept;
  // The published program. [editor thread]
  Program program() const noexcept;

  // Every queued gesture in order; without a handler the rest is dropped. [ui thread]
  void flush_edits() { flush(); }
  std::vector<vst3::abi::HostEdit> queued_edits() const { return queued(); }

 private:
  std::shared_ptr<LockedEngine> engine_;
};

}  // namespace nattle::plugin
