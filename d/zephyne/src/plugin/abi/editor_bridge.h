#pragma once
// EditorBridge: the drum editor's only way to the engine and the host. It shares the
// component's locked processor and handler slot, hands the editor its per-frame
// snapshot and a change count, carries the editor's commands to the engine, and
// turns the editor's parameter gestures into a queue of host edits. The edits reach
// the host's IComponentHandler at once, or, while the editor runs on a thread of its
// own inside a host program's frame surface, only when the view flushes them.
//
// Threads: every operation runs on the editor's thread (the host's ui thread, or the
// editor thread in frame-surface mode); flush_edits calls the host and runs only on
// the host's ui thread. Each engine call takes the engine lock on its own: no lock is
// held across a frame, and none while the host is called.

#include <cstdint>
#include <memory>
#include <string_view>

#include "plugin/abi/plugin_component.h"
#include "vst3/editor_bridge_base.h"

namespace zephyne::plugin {

// What the editor shows while the engine lock is poisoned.
EngineSnapshot default_editor_snapshot();

// Whether the processor saves what the command changes (the score, the analysis
// options, the capture and preview settings, the origin): those commands mark the
// host's session modified. Playing, seeking, auditioning and dismissing do not; a take
// or a transcription replaces the score when its job ends, and is marked when asked for.
bool changes_saved_state(const EngineCommand& command) noexcept;

class EditorBridge : public vst3::EditorBridgeBase<LockedProcessor> {
 public:
  // Gestures kept until a flush; later ones are lost.
  static constexpr std::size_t kEditCapacity = vst3::kEditorGestureRules.capacity;

  EditorBridge(std::shared_ptr<LockedProcessor> processor,
               std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot);

  // The engine's change counter plus the number of attaches; takes no lock.
  std::uint64_t change_count() const noexcept;
  // The same count, under the name the kit's view asks for.
  std::uint64_t revision() const noexcept { return change_count(); }
  // The engine's snapshot under its lock; the default one when the lock is poisoned.
  EngineSnapshot snapshot();
  // Applied under the engine lock; dropped when the lock is poisoned.
  void send(EngineCommand command);
  std::string_view host_kind() const noexcept { return "VST3"; }

  void begin_edit(std::uint16_t id) { edits().begin_edit(id); }
  void perform_edit(std::uint16_t id, double value) {
    edits().perform_edit(id, static_cast<float>(value));
  }
  void end_edit(std::uint16_t id) { edits().end_edit(id); }
  // The frame's commands are carried out: a change of the saved state among them
  // reaches the host now, as one word however many commands it took. [ui thread]
  void commands_done() noexcept { edits().commands_done(); }

  // Whether gestures wait for the view's flushes (a frame surface). [any thread]
  bool deferred() const noexcept { return frame_surface_mode(); }
};

}  // namespace zephyne::plugin
