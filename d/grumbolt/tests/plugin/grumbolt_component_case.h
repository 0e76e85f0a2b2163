/*
 * Gives the shared component and capture suites one description of the bass component to run from.
 * refusing_steps() fills the job slots with functions that return the same error, and
 * grumbolt_component() passes a new set to create_component() for each instance. Its probes go
 * behind the COM interface with from_face<1> to the processor and its lock, so the pointer they
 * get must be the IComponent face of a PluginComponent.
 */
#pragma once
// The bass component as the shared component checks and this folder's tests make
// it: with job steps that fail at once, so that no job reads a model or a file.

#include <string>

#include "plugin/abi/plugin_component.h"
#include "testing/plugin/component_checks.h"

namespace grumbolt::plugin {

inline BassJobSteps refusing_steps() {
  BassJobSteps s;
  // Builds the outcome directly in its error state. Each step holds its own copy of this lambda,
  // so the steps stay valid after the function returns.
  const auto refuse = [] { return StepOutcome(std::unexpect, "refused"); };
  s.captured_audio = [refuse](const vst3::CapturedAudio&, Tuning, const pcm::CancelToken&,
                              vst3::JobProgress&) { return refuse(); };
  s.captured_midi = [refuse](const vst3::CapturedMidi&, Tuning) { return refuse(); };
  s.audio_file = [refuse](const std::filesystem::path&, Tuning, double, const pcm::CancelToken&,
                          vst3::JobProgress&) { return refuse(); };
  s.midi_file = [refuse](const std::filesystem::path&, Tuning) { return refuse(); };
  return s;
}

inline plugin_testing::ComponentCase grumbolt_component() {
  return plugin_testing::with_probes<PluginComponent>({
      .label = "Grumbolt",
      .create = [](const char* iid,
                   void** obj) { return create_component(iid, obj, refusing_steps()); },
      .class_id = "murGobtlBassVST3",
      .audio_in = "Audio In",
      .audio_out = "Audio Out",
      .midi = true,
      .context_requirements = 1220,
      .unit_names = {"Grumbolt"},
      .max_state_bytes = PluginComponent::kMaxStateBytes,
      .state_parameters = {{5, 0.25}, {2, 0.0}},
      .poison_engine =
          [](vst3::abi::IComponent* c) {
            plugin_testing::poison(PluginComponent::from_face<1>(c)->processor()->lock);
          },
      .engine_rate =
          [](vst3::abi::IComponent* c) {
            LockedProcessor& locked = *PluginComponent::from_face<1>(c)->processor();
            // Stays 0 if the lock refuses, for instance after the poison probe has run.
            std::uint32_t rate = 0;
            (void)locked.lock.with_lock([&] { rate = locked.processor.snapshot().sample_rate; });
            return rate;
          },
  });
}

}  // namespace grumbolt::plugin
