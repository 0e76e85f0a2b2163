/*
 * Works out how long each cable must be held back so that the aligned inputs of a node meet at one
 * epoch. Slot epochs are raised by repeated passes over the nodes until a pass changes nothing,
 * then checked, and only then compared cable by cable. A source earlier than its consumer gets a
 * delay line shared by its cables. Ring offsets are filled in last, because the ring size depends
 * on the longest delay. When no node has a latency class or source filter, the plan is returned as
 * constructed, with no checks run.
 */
#include "synth/binding_timing.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

#include "synth/compile_passes.h"
#include "synth/numeric.h"

namespace synth {

namespace {

// Latency class is tested first and applies to every output. The source filter delays only output
// 0 of a SyncOscillator and outputs 0 to 3 of a MultiWaveOscillator, so the outputs of one node
// can have different epochs.
std::uint32_t intrinsic_latency(const TimingNode& node, std::size_t output) {
  if (node.latency_class == 1) return 56 * kEpochUnitsPerSample;
  if (node.latency_class == 2) return 57 * kEpochUnitsPerSample;
  if (node.source_filter) {
    if (node.kind.code == NodeKindCode::SyncOscillator && output == 0) return kEpochUnitsPerSample;
    if (node.kind.code == NodeKindCode::MultiWaveOscillator && output < 4)
      return kEpochUnitsPerSample;
  }
  return 0;
}

// Ports at or past this count get neither a delay nor a lateness check in the cable loop.
std::size_t aligned_ports(const TimingNode& node) {
  return aligned_input_count(node.kind.code, node.inputs.size());
}

// The epoch a node's aligned inputs meet at: their latest source, 0 without a cable.
std::uint64_t input_epoch(const TimingNode& node, std::span<const std::uint32_t> epochs) {
  return aligned_input_latency(node.kind.code, node.inputs, epochs).value_or(0);
}

// Units are epoch units, and zero passes. The upper bound is exclusive, so exactly
// kMaximumDelaySamples samples is already too long. A value that is both fractional and too long
// is reported as fractional.
std::optional<TimingError> whole_and_short(std::uint64_t units) {
  if (units % kEpochUnitsPerSample != 0)
    return TimingError{TimingErrorKind::FractionalDelay, units};
  if (units >= std::uint64_t{kMaximumDelaySamples} * kEpochUnitsPerSample)
    return TimingError{TimingErrorKind::DelayTooLong, units};
  return std::nullopt;
}

}  // namespace

std::string to_string(const TimingError& error) {
  switch (error.kind) {
    case TimingErrorKind::EpochOverflow:
      return "source transport epoch overflows";
    case TimingErrorKind::SourceLaterThanConsumer:
      return "source transport epoch is later than its consumer";
    case TimingErrorKind::FractionalDelay:
      return "source transport delay is not whole samples: " + std::to_string(error.value);
    case TimingErrorKind::DelayTooLong:
      // The value is in epoch units when it comes from whole_and_short, but is a ring size in
      // samples when the total storage would overflow.
      return "source transport delay is too long: " + std::to_string(error.value);
    case TimingErrorKind::NotConverging:
      return "source transport epochs do not converge";
  }
  return "source transport error";
}

std::expected<TimingPlan, TimingError> plan_binding_timing(std::span<const TimingNode> nodes,
                                                           std::size_t slot_count,
                                                           std::size_t output_node) {
  TimingPlan plan;
  const bool needed = std::ranges::any_of(
      nodes, [](const TimingNode& n) { return n.latency_class != 0 || n.source_filter; });
  if (!needed) return plan;
  // Bad indexes are broken invariants of the caller, not user errors, and are caught before any of
  // them is used to index the epochs.
  if (output_node >= nodes.size()) invariant_failure("timing output node beyond the patch");
  for (const TimingNode& node : nodes) {
    if (node.first_slot + node.slot_count > slot_count)
      invariant_failure("timing node slots beyond the slot table");
    for (const auto& port : node.inputs)
      for (std::size_t slot : port)
        if (slot >= slot_count) invariant_failure("timing cable source beyond the slot table");
  }
  plan.required = true;
  std::vector<std::uint32_t>& epochs = plan.slot_epochs;
  epochs.assign(slot_count, 0);

  // A cycle through a late source grows its epochs on every pass; one pass per node is
  // enough for any acyclic order to settle.
  for (std::size_t passes = 0;; ++passes) {
    // Three nodes may run passes 0 to 3: three to settle and one to see no change. A fourth
    // counted pass means the epochs are still growing.
    if (passes > nodes.size()) return std::unexpected(TimingError{TimingErrorKind::NotConverging});
    bool changed = false;
    for (const TimingNode& node : nodes) {
      // Epochs are updated in place, so a node listed after its sources sees their new values
      // within the same pass.
      const std::uint64_t h = input_epoch(node, epochs);
      for (std::size_t output = 0; output < node.slot_count; ++output) {
        const std::uint64_t epoch = h + intrinsic_latency(node, output);
        // The sum is held in 64 bits so that it can be compared before it is narrowed.
        if (epoch > UINT32_MAX) return std::unexpected(TimingError{TimingErrorKind::EpochOverflow});
        std::uint32_t& slot = epochs[node.first_slot + output];
        if (slot != epoch) {
          slot = static_cast<std::uint32_t>(epoch);
          changed = true;
        }
      }
    }
    if (!changed) break;
  }
  for (std::uint32_t epoch : epochs)
    if (auto error = whole_and_short(epoch)) return std::unexpected(*error);

  // Maps a source slot to its line, so a slot feeding consumers at 1 and 57 samples takes one line
  // and two cable entries.
  std::unordered_map<std::size_t, std::size_t> line_of_slot;
  std::vector<std::size_t> cable_lines;
  std::uint64_t largest = 0;
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const TimingNode& node = nodes[index];
    const std::uint64_t s = input_epoch(node, epochs);
    const auto catalog = node.kind.input_ports();
    for (std::size_t port = 0; port < aligned_ports(node); ++port) {
      const auto& terms = node.inputs[port];
      // There is no cable to delay here, so the note gate itself is delayed by the full input
      // epoch.
      if (terms.empty() && s > 0 && port < catalog.size() &&
          catalog[port].unconnected == PortFallback::NoteGate) {
        const auto samples = static_cast<std::uint32_t>(s / kEpochUnitsPerSample);
        plan.note_gate_delays.push_back({index, samples});
        largest = std::max<std::uint64_t>(largest, samples);
      }
      for (std::size_t term = 0; term < terms.size(); ++term) {
        const std::uint64_t y = epochs[terms[term]];
        // Must precede the subtraction below, which is unsigned and would wrap.
        if (y > s) return std::unexpected(TimingError{TimingErrorKind::SourceLaterThanConsumer});
        if (y == s) continue;
        if (auto error = whole_and_short(s - y)) return std::unexpected(*error);
        auto [line, created] = line_of_slot.try_emplace(terms[term], plan.line_sources.size());
        if (created) plan.line_sources.push_back(terms[term]);
        const auto samples = static_cast<std::uint32_t>((s - y) / kEpochUnitsPerSample);
        // The ring offset stays 0 until the ring size is known; cable_lines runs parallel to
        // plan.cables and remembers the line.
        plan.cables.push_back({index, port, term, samples, 0});
        cable_lines.push_back(line->second);
        largest = std::max<std::uint64_t>(largest, samples);
      }
    }
  }
  // One extra place keeps the current sample beside the oldest: a longest delay of 57 needs 58 and
  // rounds up to 64. Note gate delays count too, even when there are no lines.
  plan.ring_size = std::bit_ceil(largest + 1);
  const std::uint64_t lines = plan.line_sources.size();
  // Dividing tests the product without overflowing it, and the zero test guards the division.
  if (lines != 0 && plan.ring_size > UINT64_MAX / lines)
    return std::unexpected(TimingError{TimingErrorKind::DelayTooLong, plan.ring_size});
  plan.ring_storage = plan.ring_size * lines;
  for (std::size_t i = 0; i < plan.cables.size(); ++i)
    plan.cables[i].ring_offset = cable_lines[i] * plan.ring_size;

  const TimingNode& output = nodes[output_node];
  // Only the first output slot counts, and a node without outputs has no latency.
  const std::uint32_t latency = output.slot_count == 0 ? 0 : epochs[output.first_slot];
  if (auto error = whole_and_short(latency)) return std::unexpected(*error);
  plan.output_latency_samples = latency / kEpochUnitsPerSample;
  return plan;
}

// The index is the rank of the id, not its place in the list: in {7, 3, 5} the id 5 gives 1. An
// undeclared id gives nothing.
std::optional<std::size_t> bank_index(std::span<const std::uint32_t> declared, std::uint32_t id) {
  if (std::ranges::find(declared, id) == declared.end()) return std::nullopt;
  return static_cast<std::size_t>(
      std::ranges::count_if(declared, [id](std::uint32_t d) { return d < id; }));
}

}  // namespace synth
