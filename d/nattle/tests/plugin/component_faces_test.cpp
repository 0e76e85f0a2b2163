// The checks every component on the VST3 layer passes
// (testing/plugin/component_checks.h), on the mix-bus component: seven faces, the
// factory sounds as one program list, and the program outside the engine's lock.

#include <gtest/gtest.h>

#include "fx/mixbus/param_table.h"
#include "plugin/abi/plugin_component.h"
#include "testing/plugin/component_checks.h"

namespace nattle::plugin {
namespace {

plugin_testing::ComponentCase nattle_component() {
  return plugin_testing::with_probes<PluginComponent>({
      .label = "Nattle",
      .create = [](const char* iid, void** obj) { return create_component(iid, obj); },
      .class_id = std::string(16, '\0'),
      .audio_in = "Stereo",
      .audio_out = "Stereo",
      .unit_names = {"Nattle", "Tone", "Dynamic EQ", "Dynamics", "Colour", "Stereo", "Limiter"},
      .max_state_bytes = kMaxStateBytes,
      .state_parameters = {{fx::mixbus::kInput, 0.625}, {fx::mixbus::kBypass, 1.0}},
      .program_data = true,
      .program_count = int32_t(fx::mixbus::kFactoryCount),
      .audio_in_mono = "Mono",
      .input_bus_required = true,
      .max_block_frames = kMaxBlockFrames,
      .latency = 384,
      .tail_at_48k = 24384,
      .names_controller_class = false,
      .parameters_under_engine_lock = false,
      .poison_engine =
          [](vst3::abi::IComponent* c) {
            plugin_testing::poison(PluginComponent::from_face<1>(c)->engine()->lock);
          },
      .engine_rate =
          [](vst3::abi::IComponent* c) {
            return PluginComponent::from_face<1>(c)->engine()->channel.sample_rate();
          },
  });
}

}  // namespace
}  // namespace nattle::plugin

INSTANTIATE_TEST_SUITE_P(Nattle, ComponentFaces,
                         plugin_testing::component_cases(nattle::plugin::nattle_component()),
                         plugin_testing::component_case_name);
