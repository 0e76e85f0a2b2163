#pragma once
// The construction steps every factory patch builder shares: nodes with their authored
// values, cables addressed by port name, macro and modulation routes, and the in-place
// edits a derived patch makes to the base patch.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "synth/factory_patches.h"

namespace synth::presets {

// One authored value: a key, its lane (0 for the plain keys) and the binary32 value.
struct Value {
  ParameterKeyCode key;
  float value;
  std::uint8_t lane = 0;
};

inline NodeKind kind(NodeKindCode code, std::uint8_t size = 0, std::uint16_t extra = 0,
                     std::uint32_t asset = 0) {
  return NodeKind{code, size, extra, asset};
}

// A node with the common defaults and the values written in the order given.
ModularPatchNode node(std::uint32_t id, NodeKind kind, std::initializer_list<Value> values = {});
void write(ModularPatchNode& node, ParameterKeyCode key, float value, std::uint8_t lane = 0);

// The node with `id`; a builder asking for a node it did not make is a broken invariant.
ModularPatchNode& node_of(ModularPatch& patch, std::uint32_t id);
// Puts `replacement` in the place of the node with the same id.
void replace_node(ModularPatch& patch, ModularPatchNode replacement);
// Drops the node whose id is 2 and every cable from or to it; the rest keep their order.
void remove_node_two(ModularPatch& patch);

// from "output" -> to "input" x scale + offset, the ports looked up in the catalogs of
// the two nodes' kinds (an unknown name is a broken invariant).
Cable cable(const ModularPatch& patch, std::uint32_t from, std::string_view output,
            std::uint32_t to, std::string_view input, float scale = 1.0f, float offset = 0.0f);
ModulationRoute modulation(const ModularPatch& patch, std::uint32_t from, std::string_view output,
                           std::uint32_t node, ParameterKeyCode key, float scale,
                           std::uint8_t lane = 0);

MacroRoute route(std::uint32_t node, ParameterKeyCode key, float depth, std::uint8_t lane = 0);
PatchMacro macro(std::uint32_t id, std::string name, std::vector<MacroRoute> routes,
                 float value = 0.0f);

// The base patch's macro 0.
PatchMacro brightness_macro();

// attack, decay, sustain, release, velocity amount, gain.
PatchVoiceSettings voice(float attack_ms, float decay_ms, float sustain, float release_ms,
                         float velocity_amount = 1.0f, float gain = 0.5f);

}  // namespace synth::presets
