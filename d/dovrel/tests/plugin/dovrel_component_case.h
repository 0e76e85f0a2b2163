#pragma once
// The transcription component as the shared component checks and this folder's
// tests make it: with conversions that fail at once, so that no job reads a model
// or a file and every started job is still visible as the processor's source.

#include <string>

#include "plugin/abi/plugin_component.h"
#include "testing/plugin/component_checks.h"

namespace dovrel::plugin {

inline WorkerConversions refusing_conversions() {
  WorkerConversions c;
  const auto refuse = [] { return std::expected<Project, std::string>(std::unexpect, "refused"); };
  c.captured_audio = [refuse](const AudioTake&, std::uint8_t, float, const pcm::CancelToken&,
                              vst3::JobProgress&) { return refuse(); };
  c.captured_midi = [refuse](const MidiTake&, std::uint8_t) { return refuse(); };
  c.audio_file = [refuse](const std::filesystem::path&, std::uint8_t, float, std::optional<float>,
                          const pcm::CancelToken&, vst3::JobProgress&) { return refuse(); };
  c.midi_file = [refuse](const std::filesystem::path&) { return refuse(); };
  return c;
}

inline plugin_testing::ComponentCase dovrel_component() {
  return plugin_testing::with_probes<PluginComponent>({
      .label = "Dovrel",
      .create = [](const char* iid,
                   void** obj) { return create_component(iid, obj, refusing_conversions()); },
      .class_id = "rvoDleiPano1VST3",
      .audio_in = "Audio In",
      .audio_out = "Audio Out",
      .midi = true,
      .context_requirements = 1220,
      .unit_names = {"Dovrel"},
      .max_state_bytes = PluginComponent::kMaxStateBytes,
      .state_parameters = {{5, 0.25}, {2, 0.0}},
      .poison_engine =
          [](vst3::abi::IComponent* c) {
            plugin_testing::poison(PluginComponent::from_face<1>(c)->processor()->lock);
          },
      .engine_rate =
          [](vst3::abi::IComponent* c) {
            LockedProcessor& locked = *PluginComponent::from_face<1>(c)->processor();
            std::uint32_t rate = 0;
            (void)locked.lock.with_lock([&] { rate = locked.processor.status(0).sample_rate; });
            return rate;
          },
  });
}

}  // namespace dovrel::plugin
