#pragma once
// PluginComponent: the transcription plug-in's one COM object, audio processor and
// edit controller at once, reached through six faces (IPluginBase, IComponent,
// IAudioProcessor, IEditController, IUnitInfo, IProcessContextRequirements) that
// share one reference count: the shared capture shell over the engine's locked
// processor, with the processor's calls as its hooks.

#include <optional>

#include "dovrel/service/plugin_processor.h"
#include "plugin/abi/class_info.h"
#include "vst3/capture_shell.h"

namespace dovrel::plugin {

class PluginComponent final : public vst3::CaptureShellComponent<PluginComponent, PluginProcessor> {
  friend CaptureShellComponent;

 public:
  static constexpr const vst3::abi::Uid& kClassId = plugin::kClassId;
  static constexpr const char* kUnitName = "Dovrel";

  // The installed conversions unless the caller gives its own. Throws when the
  // processor or its worker cannot be made. [ui thread]
  explicit PluginComponent(std::optional<WorkerConversions> conversions = std::nullopt);

 private:
  // The processor's calls, each under its lock.
  static void set_rate(PluginProcessor& p, std::uint32_t hz) { p.setup_processing(hz); }
  static void stop(PluginProcessor& p) { p.reset_playback(); }
  static bool restore(PluginProcessor& p, std::span<const std::uint8_t> payload) {
    return p.restore_state(payload).has_value();
  }
  // Empty when the project cannot be encoded; a transcription that finished since the
  // editor last looked is saved too.
  static std::vector<std::uint8_t> save(PluginProcessor& p) {
    p.poll_worker();
    return p.serialize_state();
  }
  static float value(PluginProcessor& p, std::uint16_t id) {
    return static_cast<float>(p.get_parameter(id));
  }
  static void set_value(PluginProcessor& p, std::uint16_t id, float v) { p.set_parameter(id, v); }
  static std::size_t render(PluginProcessor& p, const vst3::CaptureBlock& b) {
    return p.process_block(b.in_left, b.in_right, b.out_left, b.out_right, b.midi_in, b.transport,
                           b.midi_out);
  }
  static vst3::abi::IPlugView* open_view(
      const std::shared_ptr<Locked>& processor,
      const std::shared_ptr<vst3::abi::ComponentHandlerSlot>& slot);
};

// The processor and lock the component shares with its editor.
using LockedProcessor = PluginComponent::Locked;

// createInstance's road for the own class id: kResultOk with the only reference in
// *obj, kNoInterface (nothing left) for a face it lacks, kOutOfMemory when the
// processor cannot be made. [ui thread]
vst3::abi::tresult create_component(
    const char* iid, void** obj,
    std::optional<WorkerConversions> conversions = std::nullopt) noexcept;

// A new factory with one reference, or null. [any thread]
vst3::abi::IPluginFactory* create_plugin_factory() noexcept;

}  // namespace dovrel::plugin
