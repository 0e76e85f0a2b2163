/*
 * Checks the nodes of a patch and builds planned records in ascending id order, with dense
 * parameter values, bound assets and consecutive output slots. Identity and comb history are
 * checked first, then assets are planned, and then each node passes its shape, law and value
 * checks before its asset is bound and its record built. Any failure ends planning with that error
 * and no partial plan. The output node is located last, by binary search over the sorted records.
 */
#include "synth/node_plan.h"

#include <algorithm>
#include <cmath>

#include "synth/compile_passes.h"
#include "synth/numeric.h"
#include "synth/patch_validation.h"
#include "synth/shape_limits.h"

namespace synth {
namespace {

using Result = std::expected<void, CompileError>;

Result fail(std::string message) {
  return std::unexpected(CompileError::invalid(std::move(message)));
}

// Empty when the patch does not set the parameter. A float is widened exactly, so callers can
// compare in double whatever the stored width.
std::optional<double> authored(const ModularPatchNode& node, ParameterKey key) {
  const std::optional<ParameterValue> value = node.parameters.get(key.code, key.index);
  if (!value) return std::nullopt;
  if (const float* f = std::get_if<float>(&value->value)) return *f;
  return std::get<double>(value->value);
}

// The fallback comes from the caller and no row is looked up, unlike value_or_default, which takes
// the row's own default.
double authored_or(const ModularPatchNode& node, ParameterKeyCode key, double fallback) {
  return authored(node, ParameterKey{key, 0}).value_or(fallback);
}

// The dense values of the kind's rows: authored, else the row's default.
ParameterValueList resolved_values(const ModularPatchNode& node, bool binary64) {
  const auto rows = node.kind.parameter_specs();
  // The whole lane has one width, chosen by the caller, whatever width the values were authored
  // in.
  if (binary64) return {parameter_lane_binary64(rows, node.parameters)};
  return {parameter_lane_binary32(rows, node.parameters)};
}

template <class T>
bool value_in_row(T value, const ParameterSpec& row) {
  if (!std::isfinite(value)) return false;
  if (value < static_cast<T>(row.minimum) || value > static_cast<T>(row.maximum)) return false;
  return row.scale != ParameterScale::Stepped || std::trunc(value) == value;
}

// Rule 11: every authored value a row of the kind, finite, in range, whole when stepped.
Result check_authored_values(const ModularPatchNode& node) {
  // One generic check serves both widths; the entry's type decides which error alternative carries
  // the value back unchanged.
  auto check = [&node](const auto& entries) -> Result {
    for (const auto& entry : entries) {
      const ParameterKey key{entry.key, entry.slot};
      const ParameterAddress address{node.id, key};
      const std::optional<std::size_t> row = node.kind.parameter_spec(key);
      if (!row) return fail("unsupported parameter " + debug_text(address));
      const ParameterSpec& spec = node.kind.parameter_specs()[*row];
      // Values out of range are refused, never clamped.
      if (value_in_row(entry.value, spec)) continue;
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(entry.value)>, float>)
        return std::unexpected(CompileError{CompileError::InvalidValue32{address, entry.value}});
      else
        return std::unexpected(CompileError{CompileError::InvalidValue64{address, entry.value}});
    }
    return {};
  };
  // Only the list that is present is checked, and a node with neither passes.
  if (const auto* entries = node.parameters.binary32()) return check(*entries);
  if (const auto* entries = node.parameters.binary64()) return check(*entries);
  return {};
}

// Accurate phase may stand alone or with binary64 tuning, but tuning alone is refused. The
// binary64 oscillator needs both, and is tested first because the later branches ignore its flag.
std::expected<ClockLaw, CompileError> clock_law(const ModularPatchNode& node) {
  if (node.binary64_oscillator) {
    if (!(node.accurate_phase && node.binary64_tuning))
      return std::unexpected(CompileError::invalid(
          "invalid ordinary oscillator clock, tuning or precision combination"));
    return ClockLaw::WideOscillator;
  }
  if (node.accurate_phase)
    return node.binary64_tuning ? ClockLaw::AccuratePhaseWideTuning : ClockLaw::AccuratePhase;
  if (node.binary64_tuning)
    return std::unexpected(
        CompileError::invalid("binary64 oscillator tuning requires the accurate phase law"));
  return ClockLaw::Ordinary;
}

// Rules 2 to 10 of one node.
Result check_laws(const ModularPatchNode& node) {
  const NodeKindCode code = node.kind.code;
  // Each reconstruction law belongs to a single kind: Reconstructed20 to FmOperator and Moment20
  // to Wavetable.
  if ((node.phase_source_law == PhaseSourceLaw::Reconstructed20 &&
       code != NodeKindCode::FmOperator) ||
      (node.phase_source_law == PhaseSourceLaw::Moment20 && code != NodeKindCode::Wavetable))
    return fail("phase-source reconstruction law does not support this module kind");
  if (node.accurate_lfo_phase && code != NodeKindCode::Lfo)
    return fail("accurate LFO phase law requires an LFO module");
  if (node.accurate_phase && code != NodeKindCode::Oscillator)
    return fail("accurate oscillator phase law requires an ordinary Oscillator module");
  if (node.binary64_tuning && code != NodeKindCode::Oscillator)
    return fail("binary64 tuning law requires an ordinary Oscillator module");
  // Only the error matters here; plan_nodes asks for the law again when it fills the record. The
  // two kind checks above also confine the binary64 oscillator to Oscillator, since it needs both
  // of their flags.
  if (auto law = clock_law(node); !law) return std::unexpected(law.error());
  if (node.accurate_adsr && code != NodeKindCode::Envelope)
    return fail("accurate ADSR envelope law requires an Envelope module");
  if (node.source_filter_law && code != NodeKindCode::SyncOscillator &&
      code != NodeKindCode::MultiWaveOscillator)
    return fail("source-filter law requires a Sync or MultiWave oscillator");
  // Authored values have not been range checked yet, so the negated comparison also refuses NaN.
  // Equal ends fail too: a low cutoff of 20000 with no authored high cutoff is refused.
  if (code == NodeKindCode::ColoredNoise || code == NodeKindCode::PhysicalNoise) {
    const double start = authored_or(node, ParameterKeyCode::LowCutoff, 20.0);
    const double end = authored_or(node, ParameterKeyCode::HighCutoff, 20000.0);
    if (!(end > start)) return fail("noise approximation range start must precede end");
  }
  // The loop points matter only when looping is on, and equal points are allowed. A NaN passes
  // this comparison but is refused afterwards by check_authored_values.
  if (code == NodeKindCode::FunctionGenerator &&
      value_or_default(node, node.kind, ParameterKeyCode::LoopMode) != 0.0) {
    if (value_or_default(node, node.kind, ParameterKeyCode::LoopStart) >
        value_or_default(node, node.kind, ParameterKeyCode::LoopEnd))
      return fail("function loop start must not follow its end");
  }
  return {};
}

// The first match wins if an id is repeated.
template <class Bank>
std::optional<std::size_t> position_of(const std::vector<Bank>& banks, std::uint32_t id) {
  for (std::size_t i = 0; i < banks.size(); ++i)
    if (banks[i].id == id) return i;
  return std::nullopt;
}

// Rule 12: the node's bank among the planned banks (the patch's lists, in order).
std::expected<std::optional<std::size_t>, CompileError> bind_asset(const ModularPatch& patch,
                                                                   const ModularPatchNode& node) {
  const std::uint32_t id = node.kind.asset;
  switch (node.kind.code) {
    case NodeKindCode::SamplePlayer:
    case NodeKindCode::Granular: {
      const double start = authored_or(node, ParameterKeyCode::SampleStart, 0.0);
      const double end = authored_or(node, ParameterKeyCode::SampleEnd, 1.0);
      // Equal points are refused, so the played range is never empty. Unset points give the range
      // 0 to 1.
      if (!(end > start))
        return std::unexpected(CompileError::invalid("sample start must precede sample end"));
      const auto position = position_of(patch.sample_banks, id);
      if (!position)
        return std::unexpected(CompileError::invalid("missing sample bank " + std::to_string(id)));
      return position;
    }
    case NodeKindCode::SpectralMorph: {
      const auto position = position_of(patch.spectral_banks, id);
      if (!position)
        return std::unexpected(
            CompileError::invalid("missing spectral bank " + std::to_string(id)));
      const auto& frames = patch.spectral_banks[*position].frames;
      // Only the first frame is measured, and a bank without frames counts as zero partials.
      const std::size_t partials = frames.empty() ? 0 : frames.front().size();
      if (node.kind.size != partials)
        return std::unexpected(CompileError::invalid("spectral partial count does not match bank " +
                                                     std::to_string(id)));
      return position;
    }
    case NodeKindCode::Wavetable: {
      const auto position = position_of(patch.wavetable_banks, id);
      if (!position)
        return std::unexpected(
            CompileError::invalid("missing wavetable bank " + std::to_string(id)));
      return position;
    }
    // Success with an empty position, which callers must tell apart from an error.
    default:
      return std::optional<std::size_t>{};
  }
}

}  // namespace

// The kind supplies the row and its default, while the node supplies the authored value. Asking
// for a parameter the kind lacks is a broken invariant, not a patch error, so callers test the
// kind first.
double value_or_default(const ModularPatchNode& node, const NodeKind& kind, ParameterKeyCode key) {
  const std::optional<std::size_t> row = kind.parameter_spec(ParameterKey{key, 0});
  if (!row) invariant_failure("node parameter row of its kind");
  return authored(node, ParameterKey{key, 0}).value_or(kind.parameter_specs()[*row].default_value);
}

std::expected<NodePlan, CompileError> plan_nodes(const ModularPatch& patch,
                                                 const AssetReuseSource* previous,
                                                 const dsp::ResourceCredit* credit,
                                                 const AssetPreparers& preparers) {
  // Sorting pointers leaves the patch in its authored order and avoids copying nodes; the patch
  // must stay unchanged while they are in use.
  std::vector<const ModularPatchNode*> order;
  order.reserve(patch.nodes.size());
  for (const ModularPatchNode& node : patch.nodes) order.push_back(&node);
  sort_by_node_id(order);
  // Unique ids are what let the later binary searches identify a single node.
  if (has_duplicate_node_ids(order))
    return std::unexpected(CompileError::invalid("duplicate node identity"));
  if (auto r = check_comb_history_budget(patch); !r)
    return std::unexpected(CompileError::invalid(r.error()));

  NodePlan plan;
  // A null credit selects the planner that takes no resource limit.
  if (credit != nullptr) {
    auto assets = plan_assets_limited(patch, previous, *credit, preparers);
    if (!assets) return std::unexpected(assets.error());
    plan.assets = std::move(*assets);
  } else {
    auto assets = plan_assets(patch, previous, preparers);
    if (!assets) return std::unexpected(assets.error());
    plan.assets = std::move(*assets);
  }

  plan.nodes.reserve(order.size());
  for (const ModularPatchNode* node : order) {
    // Runs before the steps below read the kind's ports and parameter rows.
    if (auto r = validate_shape(node->kind); !r)
      return std::unexpected(CompileError::invalid(r.error()));
    if (Result r = check_laws(*node); !r) return std::unexpected(r.error());
    if (Result r = check_authored_values(*node); !r) return std::unexpected(r.error());
    auto asset = bind_asset(patch, *node);
    if (!asset) return std::unexpected(asset.error());

    PlannedNode record;
    // The width of the resolved values follows binary64_targets; binary64_parameters is only
    // copied into the record.
    record.parameters = resolved_values(*node, patch.binary64_targets);
    record.asset_bound = asset->has_value();
    // Index 0 is also a real position, so asset_bound must be tested before this is used.
    record.asset_index = asset->value_or(0);
    const auto inputs = node->kind.input_ports();
    record.inputs.reserve(inputs.size());
    // Each input starts with its first field empty and carries only what the port does without a
    // cable.
    for (const PortSpec& port : inputs)
      record.inputs.push_back(
          PlannedInput{{}, static_cast<std::uint8_t>(port.unconnected), port.fallback_input});
    record.kind = node->kind;
    // Must be read before the total grows below: nodes with 2, 1 and 3 outputs start at slots 0, 2
    // and 3, for 6 slots in all.
    record.first_output = plan.output_slots;
    record.output_count = node->kind.output_ports().size();
    record.id = node->id;
    // Without an authored origin the node's own id is used, so such nodes have distinct origins
    // among themselves.
    record.stochastic_origin = node->stochastic_origin.value_or(node->id.value);
    // An absent law is stored as 0.
    record.source_filter = node->source_filter_law.value_or(0);
    record.accurate_lfo_phase = node->accurate_lfo_phase;
    record.binary64_signals = patch.binary64_signals;
    record.binary64_parameters = patch.binary64_parameters;
    record.accurate_adsr = node->accurate_adsr;
    record.binary64_filter = node->binary64_filter;
    record.binary64_function = node->binary64_function;
    record.binary64_fm = node->binary64_fm;
    record.phase_source_law = node->phase_source_law;
    // Dereferencing is valid because check_laws has already returned on every combination that has
    // no law.
    record.clock_law = *clock_law(*node);
    plan.output_slots += record.output_count;
    plan.nodes.push_back(std::move(record));
  }

  // The records were added in id order, which this search depends on.
  const auto found = std::ranges::lower_bound(plan.nodes, patch.output_node.value, {},
                                              [](const PlannedNode& n) { return n.id.value; });
  if (found == plan.nodes.end() || !(found->id == patch.output_node))
    return std::unexpected(
        CompileError::invalid("missing node " + std::to_string(patch.output_node.value)));
  const auto outputs = std::ranges::count_if(
      plan.nodes, [](const PlannedNode& n) { return n.kind.code == NodeKindCode::Output; });
  // The selected node must be an Output and the only one, so an extra Output that is not selected
  // is refused as well.
  if (found->kind.code != NodeKindCode::Output || outputs != 1)
    return std::unexpected(CompileError::invalid("exactly one selected Output node is required"));
  // A position in plan.nodes, not a node id.
  plan.output_index = static_cast<std::uint64_t>(found - plan.nodes.begin());
  return plan;
}

}  // namespace synth
