#pragma once
// How the event and sequencing adapters read their inputs: whether a port has a
// source, an input or control past the end of its list (0), and a boolean output.

#include <cstddef>
#include <span>

#include "synth/event_node_adapters.h"

namespace synth::adapter_inputs {

inline bool bound(InputBindings b, std::size_t port) noexcept {
  return port < b.size() && b[port];
}

inline float at(std::span<const float> v, std::size_t i) noexcept {
  return i < v.size() ? v[i] : 0.0f;
}

inline float flag(bool b) noexcept {
  return b ? 1.0f : 0.0f;
}

}  // namespace synth::adapter_inputs
