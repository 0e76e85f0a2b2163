#include "plugin/abi/editor_bridge.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace dovrel::plugin {

namespace {

bool lock_usable(LockedProcessor& locked) {
  try {
    return locked.lock.with_lock([] {});
  } catch (...) {
    return false;
  }
}

template <class T, class... Of>
constexpr bool is_one_of = (std::is_same_v<T, Of> || ...);

}  // namespace

bool changes_saved_state(const ProcessorCommand& command) noexcept {
  return std::visit(
      [](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        return is_one_of<C, command::SetInputMode, command::FinishCapture, command::Retranscribe,
                         command::OpenAudioFile, command::OpenMidiFile, command::SetMidiOut,
                         command::SetSynth, command::SetAudioThru, command::SetSynthLevel,
                         command::SetSensitivity, command::ResetOrigin, command::ReplaceProject,
                         command::NewProject, command::SetPreviewPatch>;
      },
      command);
}

EditorBridge::EditorBridge(std::shared_ptr<LockedProcessor> processor,
                           std::shared_ptr<vst3::abi::ComponentHandlerSlot> handler_slot)
    : processor_(std::move(processor)),
      processor_alive_(lock_usable(*processor_)),
      edits_(std::move(handler_slot), {.capacity = kEditCapacity,
                                       .overflow = vst3::abi::HostEditRules::Overflow::DropNewest,
                                       .merge_performs = false,
                                       .initial_room = kEditInitialRoom}) {}

std::uint64_t EditorBridge::engine_counter() const noexcept {
  // The counter is an atomic of its own: read without the processor lock.
  return processor_alive_ ? processor_->processor.change_counter() : 0;
}

std::uint64_t EditorBridge::revision() const noexcept {
  return engine_counter() + edits_.attach_count();
}

EditorSnapshot EditorBridge::snapshot() {
  return take_snapshot(std::nullopt);
}

EditorSnapshot EditorBridge::snapshot_since(std::uint64_t generation) {
  return take_snapshot(generation);
}

EditorSnapshot EditorBridge::take_snapshot(std::optional<std::uint64_t> generation) {
  EditorSnapshot snapshot;
  bool ran = false;
  try {
    ran = processor_->lock.with_lock([&] {
      PluginProcessor& processor = processor_->processor;
      processor.poll_worker();
      // A generation no project has (0 is skipped) asks for the whole project.
      snapshot = processor.status(generation ? *generation : 0);
    });
  } catch (...) {
    ran = false;  // the lock is poisoned now
  }
  return ran ? snapshot : fallback_snapshot();
}

std::optional<std::uint64_t> EditorBridge::post_command(ProcessorCommand command) {
  const bool saved_state = changes_saved_state(command);
  std::optional<std::uint64_t> generation;
  try {
    (void)processor_->lock.with_lock([&] {
      processor_->processor.handle_command(std::move(command));
      generation = processor_->processor.generation();
    });
  } catch (...) {
    // The lock is poisoned now: this command is lost, as every later one.
    generation.reset();
  }
  if (generation && saved_state) edits_.saved_state_changed_in_frame();
  return generation;
}

}  // namespace dovrel::plugin
