#pragma once
// The node plan: every node of a validated patch checked against its kind (shape, numeric
// laws, authored values, bank bindings) and turned into a planned record, in ascending
// NodeId order, with its parameter values resolved against the catalog at the patch's
// target precision and its first output signal slot. Later stages address nodes by their
// index in this plan. [worker]

#include <cstdint>
#include <expected>
#include <vector>

#include "synth/asset_plan.h"
#include "synth/clock_law.h"
#include "synth/compile_error.h"
#include "synth/modular_patch.h"
#include "synth/parameter_value_list.h"

namespace synth {

// One cable into an input (filled by the wiring stage): the runtime adds
// scale x signal[source_slot] + offset of every connection of a port, in list order.
struct PlannedConnection {
  MappingValue scale{1.0f};
  MappingValue offset{0.0f};
  std::uint64_t source_slot = 0;
};
// A modulation term has the same shape.
using ModulationTerm = PlannedConnection;

struct PlannedInput {
  std::vector<PlannedConnection> connections;
  std::uint8_t unconnected = 0;     // the port's fallback
  std::uint8_t fallback_input = 0;  // with the Input fallback
};

// One term, or a sum of two or more.
struct ModulationExpression {
  std::vector<ModulationTerm> terms;
};
struct SlotExpression {
  std::uint64_t slot = 0;  // parameter slot (catalog row)
  std::uint64_t expression = 0;
  friend bool operator==(const SlotExpression&, const SlotExpression&) = default;
};
// Consecutive parameter slots from `first_slot`, one expression number each.
struct DenseRun {
  std::uint64_t first_slot = 0;
  std::vector<std::uint64_t> expressions;
  friend bool operator==(const DenseRun&, const DenseRun&) = default;
};

// The node's modulation binding (filled by the wiring stage): its distinct expressions
// numbered by first use, and the slot map, sparse or dense.
struct PlannedModulation {
  std::vector<ModulationExpression> expressions;
  std::vector<SlotExpression> sparse;
  std::vector<DenseRun> dense;
  bool is_dense = false;
  bool binary64_mappings = false;
};

struct PlannedNode {
  ParameterValueList parameters;
  bool asset_bound = false;
  std::uint64_t asset_index = 0;
  std::vector<PlannedInput> inputs;
  PlannedModulation modulation;
  NodeKind kind;
  std::uint64_t first_output = 0;
  std::uint64_t output_count = 0;
  NodeId id;
  std::uint32_t stochastic_origin = 0;
  std::uint8_t source_filter = 0;
  bool accurate_lfo_phase = false;
  bool binary64_signals = false;
  bool binary64_parameters = false;
  bool accurate_adsr = false;
  bool binary64_filter = false;
  bool binary64_function = false;
  bool binary64_fm = false;
  bool clock_connected = false;
  bool trigonometric_outputs_used = false;
  bool oscillator_outputs_used = false;  // a unison node's per-oscillator outputs (2 on)
  PhaseSourceLaw phase_source_law = PhaseSourceLaw::LegacyPoint;
  ClockLaw clock_law = ClockLaw::Ordinary;
};

struct NodePlan {
  std::vector<PlannedNode> nodes;
  PlannedAssets assets;
  std::uint64_t output_slots = 0;
  std::uint64_t output_index = 0;
};

// The node's authored value of a plain key widened to 64 bits, else the row's default.
// A key that is not a row of the kind is a broken invariant.
double value_or_default(const ModularPatchNode& node, const NodeKind& kind, ParameterKeyCode key);

// With a credit the credit-aware asset planner, else the plain one.
std::expected<NodePlan, CompileError> plan_nodes(const ModularPatch& patch,
                                                 const AssetReuseSource* previous,
                                                 const dsp::ResourceCredit* credit,
                                                 const AssetPreparers& preparers);

}  // namespace synth
