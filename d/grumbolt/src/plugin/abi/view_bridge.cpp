#include "plugin/abi/view_bridge.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace grumbolt::plugin {

namespace {

std::shared_ptr<std::atomic<std::uint64_t>> engine_changes(LockedProcessor& locked) {
  std::shared_ptr<std::atomic<std::uint64_t>> changes;
  try {
    (void)locked.lock.with_lock([&] { changes = locked.processor.change_counter(); });
  } catch (...) {
    changes.reset();
  }
  return changes;
}

template <class T, class... Of>
constexpr bool is_one_of = (std::is_same_v<T, Of> || ...);

}  // namespace

bool changes_saved_state(const EngineCommand& command) noexcept {
  return std::visit(
      [](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        return is_one_of<C, command::SetInputMode, command::StopCapture, command::RetryLastInput,
                         command::TranscribeAudioFile, command::ImportMidiFile, command::SetMidiOut,
                         command::SetPreviewSynth, command::SetAudioThru, command::SetSynthLevel,
                         command::ResetOrigin, command::SetTuning, command::SetQuantizeGrid,
                         command::SetTempo, command::ReplaceNotes, command::ClearNotes>;
      },
      command);
}

ViewBridge::ViewBridge(std::shared_ptr<LockedProcessor> processor,
                       std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot)
    : processor_(std::move(processor)),
      engine_changes_(engine_changes(*processor_)),
      edits_(std::move(handler_slot), {.capacity = kEditCapacity,
                                       .overflow = vst3::abi::HostEditRules::Overflow::DropNewest,
                                       .merge_performs = false,
                                       .initial_room = kEditInitialRoom}) {}

std::uint64_t ViewBridge::change_counter() const {
  const std::uint64_t engine =
      engine_changes_ ? engine_changes_->load(std::memory_order_acquire) : 0;
  return engine + edits_.attach_count();
}

EditorSnapshot ViewBridge::snapshot() {
  EditorSnapshot snapshot;
  try {
    (void)processor_->lock.with_lock(
        [&] { snapshot = build_editor_snapshot(processor_->processor.snapshot()); });
  } catch (...) {
    snapshot = EditorSnapshot{};  // the lock is poisoned now: the default snapshot
  }
  return snapshot;
}

void ViewBridge::post(EngineCommand command) {
  const bool saved_state = changes_saved_state(command);
  bool applied = false;
  try {
    applied = processor_->lock.with_lock(
        [&] { processor_->processor.apply_command(std::move(command)); });
  } catch (...) {
    // The lock is poisoned now: this command is lost, as every later one.
  }
  if (applied && saved_state) edits_.saved_state_changed_in_frame();
}

}  // namespace grumbolt::plugin
