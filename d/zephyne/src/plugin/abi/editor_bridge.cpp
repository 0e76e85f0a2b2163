#include "plugin/abi/editor_bridge.h"

#include <type_traits>
#include <utility>
#include <variant>

#include "vst3/plugin_defaults.h"

namespace zephyne::plugin {

namespace {

template <class T, class... Of>
constexpr bool is_one_of = (std::is_same_v<T, Of> || ...);

}  // namespace

bool changes_saved_state(const EngineCommand& command) noexcept {
  return std::visit(
      [](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        return is_one_of<C, command::SetInputMode, command::StopCapture, command::Retranscribe,
                         command::SetMidiOut, command::SetSynth, command::SetAudioThru,
                         command::SetSynthLevel, command::ResetOrigin, command::ReplaceScore,
                         command::ClearScore, command::SetOptions>;
      },
      command);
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
    : processor_(std::move(processor)),
      edits_(std::move(handler_slot), {.capacity = kEditCapacity,
                                       .overflow = vst3::abi::HostEditRules::Overflow::DropNewest,
                                       .merge_performs = false,
                                       .initial_room = 64}) {}

std::uint64_t EditorBridge::change_count() const noexcept {
  return processor_->processor.change_counter() + edits_.attach_count();
}

EngineSnapshot EditorBridge::snapshot() {
  EngineSnapshot s;
  bool ran = false;
  try {
    ran = processor_->lock.with_lock([&] {
      s = processor_->processor.snapshot();
      // Without a score the meter is the host's, as the tempo is.
      if (!s.score) {
        const vst3::TransportSnapshot host = processor_->processor.transport().sanitized();
        s.time_signature = {static_cast<std::uint8_t>(host.numerator),
                            static_cast<std::uint8_t>(host.denominator)};
      }
    });
  } catch (...) {
    ran = false;  // the lock is poisoned now
  }
  return ran ? s : default_editor_snapshot();
}

void EditorBridge::send(EngineCommand command) {
  const bool saved_state = changes_saved_state(command);
  bool applied = false;
  try {
    applied = processor_->lock.with_lock([&] { processor_->processor.apply(std::move(command)); });
  } catch (...) {
    // The lock is poisoned now: this command is lost, as every later one.
  }
  if (applied && saved_state) edits_.saved_state_changed_in_frame();
}

}  // namespace zephyne::plugin
