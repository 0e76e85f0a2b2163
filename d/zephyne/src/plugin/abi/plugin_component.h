#pragma once
// PluginComponent: the drum plug-in's one COM object, audio processor and edit
// controller at once, reached through six faces (IPluginBase, IComponent,
// IAudioProcessor, IEditController, IUnitInfo, IProcessContextRequirements) that
// share one reference count. It is the shared capture shell over the drum engine's
// locked processor; what follows names the engine's calls and the shell's texts.

#include "plugin/abi/class_info.h"
#include "vst3/capture_shell.h"
#include "zephyne/service/plugin_processor.h"

namespace zephyne::plugin {

class PluginComponent final : public vst3::CaptureShellComponent<PluginComponent, PluginProcessor> {
  friend CaptureShellComponent;

 public:
  static constexpr const char* kUnitName = "Zephyne";
  static constexpr const vst3::abi::Uid& kClassId = plugin::kClassId;

  // The real job road unless the caller gives its own. Throws when the processor or
  // its worker cannot be made. [ui thread]
  explicit PluginComponent(JobRunner runner = {});

 private:
  static void set_rate(PluginProcessor& p, std::uint32_t hz) { p.set_sample_rate(hz); }
  static void stop(PluginProcessor& p) { p.reset_playback(); }
  static float value(PluginProcessor& p, std::uint16_t id) {
    return static_cast<float>(p.parameter_value(id));
  }
  static void set_value(PluginProcessor& p, std::uint16_t id, float v) { p.set_parameter(id, v); }
  static std::size_t render(PluginProcessor& p, const vst3::CaptureBlock& b) {
    return p.process(b.in_left, b.in_right, b.out_left, b.out_right, b.midi_in, b.transport,
                     b.midi_out);
  }
  // No bytes when the state cannot be written. Results the editor has not yet taken
  // are saved too.
  static std::vector<std::uint8_t> save(PluginProcessor& p) {
    p.drain_results();
    return p.save_state();
  }
  static bool restore(PluginProcessor& p, std::span<const std::uint8_t> state) {
    return p.restore_state(state).has_value();
  }
  // The kit's editor view over a new bridge.
  static vst3::abi::IPlugView* open_view(
      const std::shared_ptr<Locked>& processor,
      const std::shared_ptr<vst3::abi::ComponentHandlerSlot>& slot);
};

// The processor and lock the component shares with its editor.
using LockedProcessor = PluginComponent::Locked;

// createInstance's road for the own class id: kResultOk with the only reference in
// *obj, kNoInterface (nothing left) for a face it lacks, kOutOfMemory when the
// processor cannot be made. [ui thread]
vst3::abi::tresult create_component(const char* iid, void** obj, JobRunner runner = {}) noexcept;

// A new factory with one reference, or null. [any thread]
vst3::abi::IPluginFactory* create_plugin_factory() noexcept;

}  // namespace zephyne::plugin
