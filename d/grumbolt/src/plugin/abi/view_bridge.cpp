/*
 * Carries the editor's traffic to the processor it shares with the component. Snapshots and
 * commands go through the processor's lock, while change_counter only loads an atomic whose
 * pointer was fetched at construction. post also reports the commands that alter the saved state.
 */
#include "plugin/abi/view_bridge.h"

#include <utility>

#include "base/holds_one_of.h"

namespace grumbolt::plugin {

// A new command that alters the saved state has to be listed here, or post applies it without
// reporting a change.
bool changes_saved_state(const EngineCommand& command) noexcept {
  return base::holds_one_of<command::SetInputMode, command::StopCapture, command::RetryLastInput,
                            command::TranscribeAudioFile, command::ImportMidiFile,
                            command::SetMidiOut, command::SetPreviewSynth, command::SetAudioThru,
                            command::SetSynthLevel, command::ResetOrigin, command::SetTuning,
                            command::SetQuantizeGrid, command::SetTempo, command::ReplaceNotes,
                            command::ClearNotes>(command);
}

ViewBridge::ViewBridge(std::shared_ptr<LockedProcessor> processor,
                       std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot)
    : EditorBridgeBase(std::move(processor), std::move(handler_slot)),
      engine_changes_(vst3::change_counter_under_lock(
          locked().lock, [this] { return locked().processor.change_counter(); })) {}

std::uint64_t ViewBridge::change_counter() const {
  return revision_after(engine_changes_->load(std::memory_order_acquire));
}

EditorSnapshot ViewBridge::snapshot() {
  // The default snapshot while the lock is poisoned.
  return read_locked_or([this] { return build_editor_snapshot(locked().processor.snapshot()); },
                        [] { return EditorSnapshot{}; });
}

void ViewBridge::post(EngineCommand command) {
  // Asked first, because the lambda below moves the command away.
  const bool saved_state = changes_saved_state(command);
  const bool applied = run_locked([&] { locked().processor.apply_command(std::move(command)); });
  // A command that was not applied reports nothing.
  if (applied && saved_state) edits().saved_state_changed_in_frame();
}

}  // namespace grumbolt::plugin
