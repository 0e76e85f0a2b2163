#pragma once
// EditorBridge: the transcription editor's road to the component's processor and the
// host, one per editor view. It hands out the per-frame snapshot, carries commands to
// the processor under its lock, and queues the editor's parameter gestures for the
// host's IComponentHandler (vst3::kEditorGestureRules: one past the limit is lost):
// delivered at once in window mode, at the view's flushes while the editor draws into
// a host program's frame surface.
//
// Threads: snapshot and post_command wait for the processor lock and run on the
// editor's thread (the host's ui thread in window mode, the editor thread in
// frame-surface mode); flush_edits runs on the host's ui thread. The processor lock is
// never held while the queue or the handler slot is taken.

#include <cstdint>
#include <memory>

#include "plugin/abi/plugin_component.h"
#include "state/bridge_operations.h"
#include "vst3/editor_bridge_base.h"

namespace dovrel::plugin {

// Whether the processor saves what the command changes (the project, the capture and
// preview settings, the origin): those commands mark the host's session modified.
// Playing, seeking, auditioning and dismissing do not; a capture or a transcription
// replaces the project when its job ends, and is marked when the user asks for it.
bool changes_saved_state(const ProcessorCommand& command) noexcept;

class EditorBridge final : public BridgeOperations, public vst3::EditorBridgeBase<LockedProcessor> {
 public:
  static constexpr std::size_t kEditCapacity = vst3::kEditorGestureRules.capacity;

  EditorBridge(std::shared_ptr<LockedProcessor> processor,
               std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot);

  // The processor's change counter plus the attaches (wrapping). [any thread]
  std::uint64_t revision() const noexcept override;
  EditorSnapshot snapshot() override;
  EditorSnapshot snapshot_since(std::uint64_t generation) override;
  std::optional<std::uint64_t> post_command(ProcessorCommand command) override;
  std::string_view host_kind() const noexcept override { return "VST3"; }
  void begin_edit(std::uint16_t id) override { edits().begin_edit(id); }
  void perform_edit(std::uint16_t id, float value) override { edits().perform_edit(id, value); }
  void end_edit(std::uint16_t id) override { edits().end_edit(id); }
  void commands_done() override { edits().commands_done(); }

 private:
  EditorSnapshot take_snapshot(std::optional<std::uint64_t> generation);
  std::uint64_t engine_counter() const noexcept;

  // Whether the processor's lock was usable when the view was made; a dead one
  // gets a counter of its own that never moves.
  bool processor_alive_ = false;
};

}  // namespace dovrel::plugin
