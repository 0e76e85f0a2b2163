/*
 * Runs the editor's reads and commands on the shared processor under its lock, and still answers
 * when that lock is unusable. Both snapshot calls go through one locked read, which falls back to
 * a default status. A command runs under the lock and is answered with the project generation it
 * leaves behind; the host is told of a saved-state change only after the lock is released.
 */
#include "plugin/abi/editor_bridge.h"

#include <utility>

#include "base/holds_one_of.h"

namespace dovrel::plugin {

bool changes_saved_state(const ProcessorCommand& command) noexcept {
  return base::holds_one_of<command::SetInputMode, command::FinishCapture, command::Retranscribe,
                            command::OpenAudioFile, command::OpenMidiFile, command::SetMidiOut,
                            command::SetSynth, command::SetAudioThru, command::SetSynthLevel,
                            command::SetSensitivity, command::ResetOrigin, command::ReplaceProject,
                            command::NewProject, command::SetPreviewPatch>(command);
}

// An empty locked call probes the lock once. The result is never refreshed, so a lock that fails
// later does not switch revision to the constant counter.
EditorBridge::EditorBridge(std::shared_ptr<LockedProcessor> processor,
                           std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot)
    : EditorBridgeBase(std::move(processor), std::move(handler_slot)),
      processor_alive_(run_locked([] {})) {}

std::uint64_t EditorBridge::engine_counter() const noexcept {
  // The counter is an atomic of its own: read without the processor lock.
  return processor_alive_ ? locked().processor.change_counter() : 0;
}

std::uint64_t EditorBridge::revision() const noexcept {
  return revision_after(engine_counter());
}

EditorSnapshot EditorBridge::snapshot() {
  return take_snapshot(std::nullopt);
}

EditorSnapshot EditorBridge::snapshot_since(std::uint64_t generation) {
  return take_snapshot(generation);
}

EditorSnapshot EditorBridge::take_snapshot(std::optional<std::uint64_t> generation) {
  PluginProcessor& processor = locked().processor;
  return read_locked_or(
      [&] {
        // Polled before the status is read, so a job that has just finished shows in this same
        // snapshot.
        processor.poll_worker();
        // A generation no project has (0 is skipped) asks for the whole project.
        return processor.status(generation ? *generation : 0);
      },
      fallback_snapshot);
}

std::optional<std::uint64_t> EditorBridge::post_command(ProcessorCommand command) {
  const bool saved_state = changes_saved_state(command);
  PluginProcessor& processor = locked().processor;
  std::optional<std::uint64_t> generation;
  if (!run_locked([&] {
        processor.handle_command(std::move(command));
        generation = processor.generation();
      })) {
    // The lock is poisoned now: this command is lost, as every later one.
    generation.reset();
  }
  // A Seek returns a generation but marks nothing; a lost SetSynth has no generation, so it marks
  // nothing either.
  if (generation && saved_state) edits().saved_state_changed_in_frame();
  return generation;
}

}  // namespace dovrel::plugin
