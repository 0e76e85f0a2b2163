/*
 * Runs the editor's reads and commands on the shared engine. Both snapshot calls end in
 * take_snapshot, which falls back to default_editor_snapshot when the engine can't be read. After
 * a command was applied, send uses the answer of changes_saved_state to decide whether the host
 * hears of it.
 */
#include "plugin/abi/editor_bridge.h"

#include <utility>

#include "base/holds_one_of.h"
#include "vst3/plugin_defaults.h"

namespace brisquel::plugin {

// A new command type that alters saved settings or the score must join this list, or send applies
// it without telling the host.
bool changes_saved_state(const EngineCommand& command) noexcept {
  // A take, a transcription or an import replaces the score when its job ends; the
  // host hears of it when the user asks for it.
  return base::holds_one_of<command::SetInputMode, command::StopCapture, command::RerunLastJob,
                            command::TranscribeAudioFile, command::ImportMidiFile,
                            command::SetMidiOut, command::SetPreviewSynth, command::SetAudioThru,
                            command::SetSynthLevel, command::SelectPreset, command::ResetOrigin,
                            command::ReplaceScore, command::ClearScore>(command);
}

EditorSnapshot default_editor_snapshot() {
  EditorSnapshot s;
  s.preset_id = std::string(PreviewSynth::kDefaultPreset);
  s.title = std::string(kDefaultTitle);
  s.status = vst3::kDefaultSnapshotStatus;
  s.transport_tempo = 120.0;
  s.synth_level = vst3::kDefaultSynthLevel;
  s.numerator = 4;
  s.denominator = 4;
  s.sample_rate = 48000;
  s.input_mode = InputMode::AudioInput;
  s.midi_out_enabled = true;
  s.synth_enabled = false;
  s.audio_thru_enabled = true;
  return s;
}

// The engine pointer has been moved into the base by the time the counter is fetched, hence
// locked() and not the parameter.
EditorBridge::EditorBridge(std::shared_ptr<LockedEngine> engine,
                           std::shared_ptr<HandlerSlot> handler_slot)
    : EditorBridgeBase(std::move(engine), std::move(handler_slot)),
      change_counter_(vst3::change_counter_under_lock(
          locked().lock, [this] { return locked().engine.settings_revision_handle(); })) {}

std::uint64_t EditorBridge::revision() const noexcept {
  return revision_after(change_counter_->load(std::memory_order_acquire));
}

EditorSnapshot EditorBridge::snapshot() {
  return take_snapshot(std::nullopt);
}

EditorSnapshot EditorBridge::snapshot_since(std::uint64_t score_revision) {
  return take_snapshot(score_revision);
}

EditorSnapshot EditorBridge::take_snapshot(std::optional<std::uint64_t> known_revision) {
  MelodyEngine& engine = locked().engine;
  return read_locked_or(
      [&] {
        // Tests whether a revision was given, not its value: a known revision of 0 still goes to
        // snapshot_if_changed.
        return known_revision ? engine.snapshot_if_changed(*known_revision)
                              : engine.snapshot_full();
      },
      default_editor_snapshot);
}

void EditorBridge::send(EngineCommand command) {
  // Asked first, because the next line moves the command away.
  const bool saved_state = changes_saved_state(command);
  const bool applied = run_locked([&] { locked().engine.apply_command(std::move(command)); });
  // A command dropped at the lock changed nothing, so it marks nothing.
  if (applied && saved_state) edits().saved_state_changed();
}

}  // namespace brisquel::plugin
