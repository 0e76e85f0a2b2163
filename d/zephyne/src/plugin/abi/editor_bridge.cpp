/*
 * Runs the drum editor's calls against the processor it shares with the component. Snapshots go
 * through read_locked_or and commands through run_locked, so each call takes and releases the
 * engine lock by itself, while change_count reads its counter without it. A command that alters
 * saved state is reported onward after the locked call has returned.
 */
#include "plugin/abi/editor_bridge.h"

#include <utility>

#include "base/holds_one_of.h"
#include "vst3/plugin_defaults.h"

namespace zephyne::plugin {

bool changes_saved_state(const EngineCommand& command) noexcept {
  return base::holds_one_of<command::SetInputMode, command::StopCapture, command::Retranscribe,
                            command::SetMidiOut, command::SetSynth, command::SetAudioThru,
                            command::SetSynthLevel, command::ResetOrigin, command::ReplaceScore,
                            command::ClearScore, command::SetOptions>(command);
}

EngineSnapshot default_editor_snapshot() {
  EngineSnapshot s;
  s.status = vst3::kDefaultSnapshotStatus;
  s.tempo = 120.0;
  s.sample_rate = 48000;
  s.synth_level = vst3::kDefaultSynthLevel;
  s.midi_out = true;
  s.audio_thru = true;
  s.synth_on = false;
  return s;
}

EditorBridge::EditorBridge(std::shared_ptr<LockedProcessor> processor,
                           std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot)
    : EditorBridgeBase(std::move(processor), std::move(handler_slot)) {}

std::uint64_t EditorBridge::change_count() const noexcept {
  return revision_after(locked().processor.change_counter());
}

EngineSnapshot EditorBridge::snapshot() {
  PluginProcessor& processor = locked().processor;
  return read_locked_or(
      [&] {
        EngineSnapshot s = processor.snapshot();
        // Without a score the meter is the host's, as the tempo is.
        if (!s.score) {
          // Both numbers are narrowed to a byte, so they are taken from the sanitized transport
          // and not from the raw one.
          const vst3::TransportSnapshot host = processor.transport().sanitized();
          s.time_signature = {static_cast<std::uint8_t>(host.numerator),
                              static_cast<std::uint8_t>(host.denominator)};
        }
        return s;
      },
      default_editor_snapshot);
}

void EditorBridge::send(EngineCommand command) {
  // Classified before the command is moved into apply; afterwards its content can no longer be
  // relied on.
  const bool saved_state = changes_saved_state(command);
  const bool applied = run_locked([&] { locked().processor.apply(std::move(command)); });
  // A command dropped at the lock changed nothing, so the session is not marked modified for it.
  if (applied && saved_state) edits().saved_state_changed_in_frame();
}

}  // namespace zephyne::plugin
