#pragma once
// EditorBridge: the melody editor's only way to the engine and the host. It shares
// the component's engine and handler slot, hands the editor its per-frame snapshot
// and a change counter, carries the editor's commands to the engine, and turns the
// editor's parameter gestures into a queue of host edits that reach the host's
// IComponentHandler at once, or only at the view's flushes while the editor draws
// into a host program's frame surface. A command that changes the saved state
// marks the host's session as modified (IComponentHandler2::setDirty) on the same
// road.
//
// Threads: every operation runs on the editor's thread (the host's ui thread, or the
// editor thread in frame-surface mode); flush_edits calls the host and runs only on
// the host's ui thread. Each engine call takes the engine lock on its own: no lock
// is held across a frame, and none while the host is called.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "plugin/abi/plugin_component.h"
#include "vst3/editor_bridge_base.h"

namespace brisquel::plugin {

class EditorBridge : public vst3::EditorBridgeBase<LockedEngine> {
 public:
  // Gestures kept until a flush; the one after the limit is lost.
  static constexpr std::size_t kEditCapacity = vst3::kEditorGestureRules.capacity;

  EditorBridge(std::shared_ptr<LockedEngine> engine, std::shared_ptr<HandlerSlot> handler_slot);

  // The engine's change counter plus the number of attaches: it moves whenever
  // anything the editor shows changed, and on every new attach. Takes no lock.
  std::uint64_t revision() const noexcept;
  // The engine's finished worker results taken over first; the score always.
  EditorSnapshot snapshot();
  // As snapshot, with the score only when its revision differs from `score_revision`.
  EditorSnapshot snapshot_since(std::uint64_t score_revision);
  // Applied under the engine lock; dropped when the lock is poisoned. One that
  // changes the saved state marks the host's session modified: at once, or at the
  // next flush in frame-surface mode.
  void send(EngineCommand command);
  std::string_view format_name() const noexcept { return "VST3"; }

  void begin_edit(std::uint16_t id) { edits().begin_edit(id); }
  void perform_edit(std::uint16_t id, float value) { edits().perform_edit(id, value); }
  void end_edit(std::uint16_t id) { edits().end_edit(id); }

 private:
  EditorSnapshot take_snapshot(std::optional<std::uint64_t> known_revision);

  SharedCounter change_counter_;
};

// Whether a command changes what the component saves (settings, score), now or
// when the job it starts ends.
bool changes_saved_state(const EngineCommand& command) noexcept;

// What the editor shows while the engine cannot be reached (its lock is poisoned):
// the settings a fresh plug-in starts with.
EditorSnapshot default_editor_snapshot();

}  // namespace brisquel::plugin
