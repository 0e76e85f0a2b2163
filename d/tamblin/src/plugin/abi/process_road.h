#pragma once
// The stem player's side of one processing block: its block limit, and the
// parameter points a block hands to its engine. The bus view, the output silence
// and the held changes are the VST3 layer's.

#include <cstdint>

#include "tamblin/host_parameters.h"
#include "vst3/abi/block_road.h"

namespace tamblin {
class PluginEngineState;
}

namespace tamblin::plugin {

// Largest block the component accepts, and the length of its input copies.
inline constexpr std::int32_t kMaxBlockFrames = 8192;

using vst3::abi::BlockBuses;
using vst3::abi::build_block_buses;
using vst3::abi::clear_block_output;
using vst3::abi::mark_silent_channels;
using vst3::abi::narrow_to_float;

// One held value per host parameter (ids 0..25).
using HeldParameterChanges = vst3::abi::HeldParameterChanges<kHostParameterCount>;

// The block's parameter changes into the engine (engine lock held). [audio thread]
void apply_parameter_changes(PluginEngineState& engine, vst3::abi::IParameterChanges* changes);

// The held values into the engine, each cleared (engine lock held). [audio thread]
void apply_held_changes(PluginEngineState& engine, HeldParameterChanges& held);

}  // namespace tamblin::plugin
