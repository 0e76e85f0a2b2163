#pragma once
// A compiled node as the runtime sees it, built without the compiler: a kind at its
// catalog defaults with one unwired input per port (each with its catalog fallback) and
// its storage row.

#include <cstdint>
#include <vector>

#include "synth/node_storage.h"
#include "synth/program.h"

namespace synth::testing_node {

inline ExecutableNode node_of(NodeKind kind, bool binary64_parameters = false) {
  ExecutableNode n;
  n.kind = kind;
  std::vector<double> values;
  for (const ParameterSpec& spec : kind.parameter_specs()) values.push_back(spec.default_value);
  if (binary64_parameters) {
    n.parameters.values = values;
  } else {
    n.parameters.values = std::vector<float>(values.begin(), values.end());
  }
  n.binary64_parameters = binary64_parameters;
  for (const PortSpec& port : kind.input_ports()) {
    ExecutableInput input;
    input.unconnected = static_cast<std::uint8_t>(port.unconnected);
    input.fallback_input = port.fallback_input;
    n.inputs.push_back(input);
  }
  n.output_count = kind.output_ports().size();
  return n;
}

inline NodeStorageRow row_of(const ExecutableNode& node, float rate = 48000.0f,
                             bool binary64_smoothing = false) {
  auto row = plan_node_storage(node, rate, binary64_smoothing);
  if (!row) std::abort();
  return *row;
}

}  // namespace synth::testing_node
