#include "plugin/abi/editor_bridge.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "vst3/plugin_defaults.h"

namespace brisquel::plugin {

namespace {

template <class T, class... Of>
constexpr bool is_one_of = (std::is_same_v<T, Of> || ...);

SharedCounter counter_of(LockedEngine& locked) {
  SharedCounter counter;
  try {
    (void)locked.lock.with_lock([&] { counter = locked.engine.settings_revision_handle(); });
  } catch (...) {
  }
  // A dead engine gets a counter of its own that never moves.
  return counter ? counter : std::make_shared<std::atomic<std::uint64_t>>(0);
}

}  // namespace

bool changes_saved_state(const EngineCommand& command) noexcept {
  return std::visit(
      [](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        // A take, a transcription or an import replaces the score when its job
        // ends; the host hears of it when the user asks for it.
        return is_one_of<C, command::SetInputMode, command::StopCapture, command::RerunLastJob,
                         command::TranscribeAudioFile, command::ImportMidiFile, command::SetMidiOut,
                         command::SetPreviewSynth, command::SetAudioThru, command::SetSynthLevel,
                         command::SelectPreset, command::ResetOrigin, command::ReplaceScore,
                         command::ClearScore>;
      },
      command);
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

EditorBridge::EditorBridge(std::shared_ptr<LockedEngine> engine,
                           std::shared_ptr<HandlerSlot> handler_slot)
    : engine_(std::move(engine)),
      change_counter_(counter_of(*engine_)),
      edits_(std::move(handler_slot), {.capacity = kEditCapacity,
                                       .overflow = vst3::abi::HostEditRules::Overflow::DropNewest,
                                       .merge_performs = false,
                                       .initial_room = 64}) {}

std::uint64_t EditorBridge::revision() const noexcept {
  return change_counter_->load(std::memory_order_acquire) + edits_.attach_count();
}

EditorSnapshot EditorBridge::snapshot() {
  return take_snapshot(std::nullopt);
}

EditorSnapshot EditorBridge::snapshot_since(std::uint64_t score_revision) {
  return take_snapshot(score_revision);
}

EditorSnapshot EditorBridge::take_snapshot(std::optional<std::uint64_t> known_revision) {
  EditorSnapshot snapshot;
  bool ran = false;
  try {
    ran = engine_->lock.with_lock([&] {
      snapshot = known_revision ? engine_->engine.snapshot_if_changed(*known_revision)
                                : engine_->engine.snapshot_full();
    });
  } catch (...) {
    ran = false;  // the lock is poisoned now
  }
  return ran ? snapshot : default_editor_snapshot();
}

void EditorBridge::send(EngineCommand command) {
  const bool saved_state = changes_saved_state(command);
  bool applied = false;
  try {
    applied = engine_->lock.with_lock([&] { engine_->engine.apply_command(std::move(command)); });
  } catch (...) {
    // The lock is poisoned now: the command is lost, as every later one.
  }
  if (applied && saved_state) edits_.saved_state_changed();
}

}  // namespace brisquel::plugin
