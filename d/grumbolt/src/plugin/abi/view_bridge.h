#pragma once
// ViewBridge: the bass editor's road to the component's processor and the host, one
// per editor view. It hands out the per-frame snapshot, carries commands to the
// processor under its lock, and queues the editor's parameter gestures for the host's
// IComponentHandler (vst3::kEditorGestureRules: one past the limit is lost): delivered at
// once in window mode, at the view's flushes while the editor draws into a host
// program's frame surface.
//
// Threads: snapshot and post wait for the processor lock and run on the editor's
// thread; flush_edits runs on the host's ui thread. The processor lock is never held
// while the queue or the handler slot is taken.

#include <cstdint>
#include <memory>

#include "plugin/abi/plugin_component.h"
#include "state/editor/editor_state.h"
#include "vst3/editor_bridge_base.h"

namespace grumbolt::plugin {

// Whether the processor saves what the command changes (notes, tuning, grid, tempo,
// the capture and preview settings, the origin): those commands mark the host's
// session modified. Playing, seeking, auditioning and dismissing do not; a take or a
// transcription replaces the notes when its job ends, and is marked when asked for.
bool changes_saved_state(const EngineCommand& command) noexcept;

class ViewBridge final : public grumbolt::EditorBridge,
                         public vst3::EditorBridgeBase<LockedProcessor> {
 public:
  static constexpr std::size_t kEditCapacity = vst3::kEditorGestureRules.capacity;

  ViewBridge(std::shared_ptr<LockedProcessor> processor,
             std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot);

  // The engine's change counter plus the attaches (wrapping). [any thread]
  std::uint64_t change_counter() const override;
  std::uint64_t revision() const noexcept { return change_counter(); }
  EditorSnapshot snapshot() override;
  void post(EngineCommand command) override;
  void begin_edit(std::uint16_t id) override { edits().begin_edit(id); }
  void perform_edit(std::uint16_t id, float value) override { edits().perform_edit(id, value); }
  void end_edit(std::uint16_t id) override { edits().end_edit(id); }
  void commands_done() override { edits().commands_done(); }

 private:
  // The engine's own counter, read without the lock; one of the bridge's own that never
  // moves when the lock was already dead when the view was made.
  vst3::SharedChangeCounter engine_changes_;
};

}  // namespace grumbolt::plugin
