#pragma once
// Three small rules of the patch compiler that the runtime relies on: the delay split
// (unit delays leave the evaluation order and become the delay list, so a feedback cycle
// breaks exactly at its delay), the latency a node's inputs are aligned to, and the dense
// per-node parameter lanes a compiled node starts from. [worker]

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "synth/node_kind.h"
#include "synth/patch_parameters.h"

namespace synth {

// Moves every unit delay of `order` (indices into `kinds`) to the returned delay list,
// keeping the relative order of both. An index beyond `kinds` is a broken invariant.
std::vector<std::size_t> split_delay_nodes(std::vector<std::size_t>& order,
                                           std::span<const NodeKindCode> kinds);

// How many of a node's leading input ports are aligned in time: all of them for the
// mixing and control-combining kinds, the audio input of the processors, none for
// sources.
std::size_t aligned_input_count(NodeKindCode kind, std::size_t inputs) noexcept;

// One input port: the source output lanes of its cable terms.
using InputPortTerms = std::vector<std::size_t>;

// The greatest latency word (1/32 frame units) among the sources of the node's aligned
// input ports, or nothing when no aligned port has a cable. A source lane beyond
// `latency` is a broken invariant.
std::optional<std::uint32_t> aligned_input_latency(NodeKindCode kind,
                                                   std::span<const InputPortTerms> inputs,
                                                   std::span<const std::uint32_t> latency);

// One value per row, in row order: the authored value (rounded to binary32 or widened
// exactly) or the row's default. Allocates once.
std::vector<float> parameter_lane_binary32(std::span<const ParameterSpec> rows,
                                           const PatchParameters& authored);
std::vector<double> parameter_lane_binary64(std::span<const ParameterSpec> rows,
                                            const PatchParameters& authored);

}  // namespace synth
