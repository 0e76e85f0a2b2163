#pragma once
// EditorHostLink: the plug-in build's EditorHost, one per editor view. It shares the
// component's engine record and handler slot, turns the editor's gestures into a
// queue of host edits and delivers that queue to the host's IComponentHandler on the
// host's user-interface thread; it hands the editor its per-frame snapshot and a
// generation that moves whenever something changed, and carries out the editor's
// requests (the file pickers on threads of their own). A request that changes the
// saved session, and a file a picker opened, mark the host's session as modified
// (IComponentHandler2::setDirty) on the edits' road.
//
// Threads: the EditorHost calls come from the editor's thread (the host's ui thread
// when the editor lives in a window of its own; the editor thread when it draws into
// a frame surface). flush_edits calls the host and runs only on the host's ui thread:
// from every push while not in frame-surface mode, else from the view's run-loop
// timer and view calls. Neither the queue's nor the slot's lock is held while the
// host is called.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "plugin/abi/plugin_component.h"
#include "state/editor/editor_host.h"
#include "state/editor/file_pickers.h"
#include "vst3/abi/host_dirty_mark.h"
#include "vst3/abi/host_edit_queue.h"

namespace tamblin::editor {

using HostEdit = vst3::abi::HostEdit;

class EditorHostLink final : public EditorHost {
 public:
  // From this many queued edits on, each new edit first drops the oldest perform.
  static constexpr std::size_t kEvictionThreshold = 4096;

  // `dialog` shows the file pickers; null: every pick is cancelled at once.
  EditorHostLink(SharedPluginEngine engine, std::shared_ptr<plugin::HandlerSlot> handler_slot,
                 std::shared_ptr<FileDialog> dialog = {});
  ~EditorHostLink() override;

  // ----- EditorHost -----
  // Takes over finished worker and restore results, then copies what the editor
  // shows; the engines the audio thread retired are freed after the lock is let go.
  EditorSnapshot snapshot() override;
  // The generation: the engine's change counter plus the number of attaches.
  std::uint64_t revision() override;
  void begin_edit(std::uint16_t id) override;
  void perform_edit(std::uint16_t id, float value) override;
  void end_edit(std::uint16_t id) override;
  void send(EditorRequest request) override;
  std::string_view host_label() override { return "VST3"; }

  // ----- the view's side -----
  // A view attached: the generation moves; `frame_surface` selects timer delivery.
  void attached(bool frame_surface);
  // The view left its parent (or never reached it): edits are delivered at once again.
  void detached();
  bool frame_surface_mode() const noexcept { return frame_surface_.load(); }
  // Delivers the queue in order, then a waiting modified mark; without a handler
  // (or with a poisoned slot) the rest is dropped. [ui thread]
  void flush_edits();
  // A copy of the queue (tests).
  std::vector<HostEdit> queued_edits() const;

 private:
  void push_edit(HostEdit edit);

  SharedPluginEngine engine_;
  StateRevision change_counter_;
  std::shared_ptr<plugin::HandlerSlot> handler_slot_;
  std::shared_ptr<FileDialog> dialog_;
  std::atomic<std::uint64_t> attach_count_{0};
  // Performs of one parameter in a row merge; a full queue makes room from the oldest.
  vst3::abi::HostEditQueue queue_{{.capacity = kEvictionThreshold,
                                   .overflow = vst3::abi::HostEditRules::Overflow::EvictOldest,
                                   .merge_performs = true,
                                   .initial_room = 0}};
  std::atomic<bool> frame_surface_{false};
  // Shared with the picker threads, which may outlive the link.
  std::shared_ptr<vst3::abi::HostDirtyMark> dirty_ = std::make_shared<vst3::abi::HostDirtyMark>();
};

// The snapshot of a locked engine record (the link's body under the lock; also
// what the benchmark measures). `revision` is left to the caller.
EditorSnapshot copy_engine_snapshot(const PluginEngineState& state);

}  // namespace tamblin::editor
