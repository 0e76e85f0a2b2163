/*
 * Helper passes for compiling a patch: taking the unit delays out of the evaluation order, finding
 * the latency that a node's aligned inputs arrive with, and turning authored parameters into dense
 * value lists. They share no state. The latency pass builds on the count of aligned inputs, and
 * both parameter passes run one template at different widths.
 */
#include <algorithm>

#include "synth/compile_passes.h"
#include "synth/numeric.h"

namespace synth {

// Both lists keep their relative order: {2, 0, 1} with node 0 a unit delay leaves {2, 1} in place
// and returns {0}.
std::vector<std::size_t> split_delay_nodes(std::vector<std::size_t>& order,
                                           std::span<const NodeKindCode> kinds) {
  std::vector<std::size_t> delays;
  delays.reserve(4);
  for (std::size_t index : order) {
    if (index >= kinds.size()) invariant_failure("evaluation order names a node beyond the patch");
    if (kinds[index] == NodeKindCode::UnitDelay) delays.push_back(index);
  }
  // The loop above has checked each index against kinds, so this lookup needs no check of its own.
  std::erase_if(order, [&](std::size_t index) { return kinds[index] == NodeKindCode::UnitDelay; });
  return delays;
}

// Aligned inputs are counted from port 0, so 1 means the first port alone.
std::size_t aligned_input_count(NodeKindCode kind, std::size_t inputs) noexcept {
  std::size_t aligned = 0;
  switch (kind) {
    case NodeKindCode::Mixer:
    case NodeKindCode::Vca:
    case NodeKindCode::Math:
    case NodeKindCode::SampleHold:
    case NodeKindCode::SampleHoldBank:
    case NodeKindCode::Slew:
    case NodeKindCode::SequentialSwitch:
    case NodeKindCode::UnitDelay:
    case NodeKindCode::Output:
      aligned = inputs;
      break;
    case NodeKindCode::Wavefolder:
    case NodeKindCode::CombResonator:
    case NodeKindCode::Filter:
    case NodeKindCode::StateVariableFilter:
    case NodeKindCode::LadderFilter:
    case NodeKindCode::FilterBank:
      aligned = std::min<std::size_t>(inputs, 1);  // the audio input
      break;
    default:
      aligned = 0;
  }
  return aligned;
}

// No cable on an aligned port gives nullopt, which is distinct from a latency of 0. Sources at 3,
// 7 and 5 give 7.
std::optional<std::uint32_t> aligned_input_latency(NodeKindCode kind,
                                                   std::span<const InputPortTerms> inputs,
                                                   std::span<const std::uint32_t> latency) {
  const std::size_t aligned = aligned_input_count(kind, inputs.size());
  std::optional<std::uint32_t> greatest;
  for (std::size_t port = 0; port < aligned; ++port) {
    for (std::size_t lane : inputs[port]) {
      if (lane >= latency.size()) invariant_failure("cable source lane beyond the latency table");
      if (!greatest || latency[lane] > *greatest) greatest = latency[lane];
    }
  }
  return greatest;
}

namespace {

// Slot n of the result belongs to row n, because a parameter the patch leaves out still gets its
// row's default.
template <typename T>
std::vector<T> lane(std::span<const ParameterSpec> rows, const PatchParameters& authored) {
  std::vector<T> out;
  out.reserve(rows.size());
  for (const ParameterSpec& row : rows) {
    const std::optional<ParameterValue> v = authored.get(row.key.code, row.key.index);
    if (v) {
      out.push_back(std::visit([](auto x) { return static_cast<T>(x); }, v->value));
    } else {
      out.push_back(static_cast<T>(row.default_value));
    }
  }
  return out;
}

}  // namespace

std::vector<float> parameter_lane_binary32(std::span<const ParameterSpec> rows,
                                           const PatchParameters& authored) {
  return lane<float>(rows, authored);
}

std::vector<double> parameter_lane_binary64(std::span<const ParameterSpec> rows,
                                            const PatchParameters& authored) {
  return lane<double>(rows, authored);
}

}  // namespace synth
