/*
 * Feeds a block's own parameter points and the held values into the engine through the same call.
 */
#include "plugin/abi/process_road.h"

#include "tamblin/plugin_engine_state.h"

namespace tamblin::plugin {

void apply_parameter_changes(PluginEngineState& engine, vst3::abi::IParameterChanges* changes) {
  vst3::abi::for_each_last_point(changes, kHostParameterCount, [&](std::uint16_t id, float value) {
    engine.apply_host_change(id, value);
  });
}

// Runs before apply_parameter_changes, so a block's own point for the same id overrides the held
// value.
void apply_held_changes(PluginEngineState& engine, HeldParameterChanges& held) {
  held.apply([&](std::uint16_t id, float value) { engine.apply_host_change(id, value); });
}

}  // namespace tamblin::plugin
