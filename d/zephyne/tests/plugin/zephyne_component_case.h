#pragma once
// The drum component as the shared component checks and this folder's tests make
// it: with a job road that fails at once, so that no job reads a file and every
// started job is still visible as the processor's source.

#include <optional>
#include <string>

#include "plugin/abi/plugin_component.h"
#include "testing/plugin/component_checks.h"

namespace zephyne::plugin {

inline JobRunner refusing_jobs() {
  return
      [](const TranscriptionRequest&, const AnalysisOptions&, vst3::JobProgress&, std::uint64_t) {
        return std::optional<JobResult>(JobResult{JobFailure{"refused"}, {}});
      };
}

inline plugin_testing::ComponentCase zephyne_component() {
  return plugin_testing::with_probes<PluginComponent>({
      .label = "Zephyne",
      .create = [](const char* iid,
                   void** obj) { return create_component(iid, obj, refusing_jobs()); },
      .class_id = "hpeZnyDerumsVST3",
      .audio_in = "Audio In",
      .audio_out = "Audio Out",
      .midi = true,
      .context_requirements = 1220,
      .unit_names = {"Zephyne"},
      .max_state_bytes = PluginComponent::kMaxStateBytes,
      .state_parameters = {{5, 0.25}, {2, 0.0}, {3, 1.0}},
      .poison_engine =
          [](vst3::abi::IComponent* c) {
            plugin_testing::poison(PluginComponent::from_face<1>(c)->processor()->lock);
          },
      .engine_rate =
          [](vst3::abi::IComponent* c) {
            LockedProcessor& locked = *PluginComponent::from_face<1>(c)->processor();
            std::uint32_t rate = 0;
            (void)locked.lock.with_lock([&] { rate = locked.processor.snapshot().sample_rate; });
            return rate;
          },
  });
}

}  // namespace zephyne::plugin
