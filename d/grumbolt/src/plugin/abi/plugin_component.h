#pragma once
// PluginComponent: the bass plug-in's one COM object, audio processor and edit
// controller at once, reached through six faces (IPluginBase, IComponent,
// IAudioProcessor, IEditController, IUnitInfo, IProcessContextRequirements) that
// share one reference count. The shared capture shell holds the engine's locked
// processor; the bass engine's calls are its hooks.

#include <optional>

#include "grumbolt/service/plugin/plugin_processor.h"
#include "plugin/abi/class_info.h"
#include "vst3/capture_shell.h"

namespace grumbolt::plugin {

class PluginComponent final : public vst3::CaptureShellComponent<PluginComponent, PluginProcessor> {
  friend CaptureShellComponent;

 public:
  static constexpr const vst3::abi::Uid& kClassId = plugin::kClassId;
  static constexpr const char* kUnitName = "Grumbolt";

  // The installed job steps unless the caller gives its own. Throws when the
  // processor or its worker cannot be made. [ui thread]
  explicit PluginComponent(std::optional<BassJobSteps> steps = std::nullopt);

 private:
  // Under the processor's lock. The save first takes a finished transcription into
  // the session; an empty state is one that could not be written.
  static std::size_t render(PluginProcessor& p, const vst3::CaptureBlock& b) {
    return p.process_block(BlockIo{b.in_left, b.in_right, b.out_left, b.out_right, b.midi_in,
                                   b.transport, b.midi_out});
  }
  static std::vector<std::uint8_t> save(PluginProcessor& p) {
    (void)p.snapshot();
    return p.serialize_state();
  }
  static bool restore(PluginProcessor& p, std::span<const std::uint8_t> bytes) {
    return p.restore_state(bytes).has_value();
  }
  static void set_value(PluginProcessor& p, std::uint16_t id, float v) { p.set_parameter(id, v); }
  static float value(PluginProcessor& p, std::uint16_t id) { return p.parameter_value(id); }
  static void stop(PluginProcessor& p) { p.reset_processing(); }
  static void set_rate(PluginProcessor& p, std::uint32_t hz) { p.set_sample_rate(hz); }
  static vst3::abi::IPlugView* open_view(
      const std::shared_ptr<Locked>& processor,
      const std::shared_ptr<vst3::abi::ComponentHandlerSlot>& slot);
};

// The processor and lock the component shares with its editor.
using LockedProcessor = PluginComponent::Locked;

// createInstance's road for the own class id: kResultOk with the only reference in
// *obj, kNoInterface (nothing left) for a face it lacks, kOutOfMemory when the
// processor cannot be made. [ui thread]
vst3::abi::tresult create_component(const char* iid, void** obj,
                                    std::optional<BassJobSteps> steps = std::nullopt) noexcept;

// A new factory with one reference, or null. [any thread]
vst3::abi::IPluginFactory* create_plugin_factory() noexcept;

}  // namespace grumbolt::plugin
