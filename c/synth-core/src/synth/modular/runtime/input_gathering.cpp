/*
 * Turns a node's input bindings into input values: a wired input gets the sum of its cables, each
 * a lane times a scale plus an offset, and an unwired one gets a default. The direct gatherers
 * walk the bindings on each call, in float, in double, or in double with delayed cables read from
 * a ring. For the planned road, append_wide_inputs flattens bindings into steps and terms once,
 * and gather_planned_wide then runs those steps. Inputs are filled in ascending order on the
 * direct roads, because a default may repeat an earlier input of the same node.
 */
#include "synth/input_gathering.h"

#include <algorithm>
#include <cmath>

#include "cable_sums.h"
#include "synth/numeric.h"
#include "synth/voice_storage_plan.h"

namespace synth {

void accumulate_double_double(DoubleDoubleValue& acc, DoubleDoubleValue add) noexcept {
  add_double_double(acc, add);
}

DoubleDoubleValue compensated_cable_sum(std::size_t n, std::span<const PlannedConnection> terms,
                                        std::span<const double> lanes) noexcept {
  // Checked before the span is cut, since first(n) with n past the end is undefined.
  if (n > terms.size()) invariant_failure("compensated cable sum: more terms than the cable has");
  const std::span<const PlannedConnection> first = terms.first(n);
  return exact_sum(first, [&](std::size_t t) { return at(lanes, first[t].source_slot); });
}

void gather_inputs(std::span<const ExecutableInput> bindings, std::span<const float> lanes,
                   float frequency, float gate, std::span<float> destination) noexcept {
  check_room(bindings.size(), destination.size());
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const ExecutableInput& input = bindings[i];
    if (input.connections.empty()) {
      destination[i] = default_value<float>(input, i, destination, frequency, gate);
      continue;
    }
    // Negative zero is the value that adds without a trace: -0.0 + x is x even for x = -0.0, where
    // a start of +0.0 would turn that into +0.0.
    float s = -0.0f;
    for (const PlannedConnection& c : input.connections)
      s = s + (as_f32(c.scale) * at(lanes, c.source_slot) + as_f32(c.offset));
    destination[i] = finished(s);
  }
}

void gather_inputs_wide(std::span<const ExecutableInput> bindings, std::span<const double> lanes,
                        double frequency, double gate, std::span<double> destination,
                        bool exact) noexcept {
  check_room(bindings.size(), destination.size());
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const ExecutableInput& input = bindings[i];
    if (input.connections.empty()) {
      destination[i] = default_value<double>(input, i, destination, frequency, gate);
      continue;
    }
    const std::span<const PlannedConnection> terms = input.connections;
    destination[i] =
        wide_sum(terms, exact, [&](std::size_t t) { return at(lanes, terms[t].source_slot); });
  }
}

namespace {

// An unwired input whose default does not change from frame to frame (0 or 1).
bool steady_default(const ExecutableInput& input) noexcept {
  // Code 2 follows the gate and code 4 repeats another input, so these, like code 1, must be
  // gathered every frame.
  return input.connections.empty() && input.unconnected != 1 && input.unconnected != 2 &&
         input.unconnected != 4;
}

}  // namespace

// Counts what append_wide_inputs pushes for the same bindings. An unwired input of code 3, an
// unwired one of code 2 and one with two cables give 3 values, 2 steps and 2 terms.
WideInputCounts wide_input_counts(std::span<const ExecutableInput> bindings) noexcept {
  WideInputCounts n;
  n.values = bindings.size();
  for (const ExecutableInput& input : bindings) {
    if (!steady_default(input)) ++n.steps;
    n.terms += input.connections.size();
  }
  return n;
}

bool append_wide_inputs(WideInputPlan& plan, std::span<const ExecutableInput> bindings,
                        std::size_t lane_count) {
  // Everything is checked before the first push, so a refusal leaves the plan as it was. A
  // fallback must name an earlier input: a later one would not yet hold this frame's value.
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const ExecutableInput& input = bindings[i];
    for (const PlannedConnection& c : input.connections)
      if (c.source_slot >= lane_count) return false;
    if (input.connections.empty() && input.unconnected == 4 && input.fallback_input >= i)
      return false;
  }
  // The plan holds several nodes' inputs end to end, so a node's own indices are shifted by what
  // is already there. With 5 values present, input 2 falling back on input 0 becomes destination 7
  // and fallback 5. Lane numbers are not shifted.
  const std::size_t base = plan.values.size();
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const ExecutableInput& input = bindings[i];
    const bool steady = steady_default(input);
    // A steady default is written once here; the frames gather only the others.
    plan.values.push_back(steady && input.unconnected == 3 ? 1.0 : 0.0);
    if (steady) continue;
    WideInputStep step;
    step.destination = static_cast<std::uint32_t>(base + i);
    // Taken before this input's cables are pushed, so it is the index of the first of them; a
    // count of 0 marks an unwired input.
    step.first = static_cast<std::uint32_t>(plan.terms.size());
    step.count = static_cast<std::uint32_t>(input.connections.size());
    step.unconnected = input.unconnected;
    step.fallback_input = static_cast<std::uint32_t>(base + input.fallback_input);
    for (const PlannedConnection& c : input.connections)
      plan.terms.push_back({as_f64(c.scale), as_f64(c.offset), c.source_slot});
    plan.inputs.push_back(step);
  }
  return true;
}

// The steps' destinations index the whole plan, so `values` must be the plan's full table, not one
// node's part.
void gather_planned_wide(std::span<const WideInputStep> steps, std::span<const WideTerm> terms,
                         std::span<const double> lanes, double frequency, double gate,
                         std::span<double> values, bool exact) noexcept {
  gather_planned(steps, terms, lanes, frequency, gate, values, exact);
}

void gather_planned_wide_voices(std::span<const WideInputStep> steps,
                                std::span<const WideTerm> terms,
                                std::span<const VoiceGathering> voices, bool exact) noexcept {
  gather_planned_voices(steps, terms, voices, exact);
}

void gather_inputs_with_history(std::span<const ExecutableInput> bindings,
                                std::span<const double> lanes, double frequency, double gate,
                                std::span<double> destination, const HistoryRing* history,
                                std::span<const InputDelays> delays,
                                std::optional<std::uint64_t> gate_base, bool exact,
                                const HistoryRing* gate_ring) noexcept {
  check_room(bindings.size(), destination.size());
  for (std::size_t i = 0; i < bindings.size(); ++i) {
    const ExecutableInput& input = bindings[i];
    const bool wired = !input.connections.empty();
    // A null history is accepted only for a node with no cables and no gate default, even if every
    // delay is 0.
    if (history == nullptr && (wired || input.unconnected == 2))
      invariant_failure("compiled wide transport");
    if (!wired) {
      std::uint16_t g = 0;
      if (input.unconnected == 2) {
        if (i >= delays.size()) invariant_failure("node input: no delay entry");
        g = delays[i].gate_delay;
      }
      // No delay, or a default other than the gate, takes the current frame's value.
      if (g == 0) {
        destination[i] = default_value<double>(input, i, destination, frequency, gate);
        continue;
      }
      // A gate ring of its own takes precedence and needs no base; otherwise the gate's past lies
      // in the shared history from gate_base on.
      if (gate_ring != nullptr) {
        destination[i] = at(gate_ring->values, (gate_ring->head - g) & gate_ring->mask);
        continue;
      }
      if (!gate_base) invariant_failure("gate history");
      const std::uint64_t k = *gate_base + ((history->head - g) & history->mask);
      destination[i] = at(history->values, k);
      continue;
    }
    if (i >= delays.size() || delays[i].taps.size() < input.connections.size())
      invariant_failure("node input: delay entries shorter than the cables");
    const std::span<const PlannedConnection> terms = input.connections;
    const std::span<const DelayTap> taps = delays[i].taps;
    // Taps pair with cables by position. A delay of 0 reads this frame's lane; any other reads
    // back from the head, the mask wrapping the index: with head 2, delay 3, mask 7 and base 16,
    // (2 - 3) & 7 is 7, so entry 23.
    destination[i] = wide_sum(terms, exact, [&](std::size_t t) {
      const DelayTap& tap = taps[t];
      if (tap.delay == 0) return at(lanes, terms[t].source_slot);
      return at(history->values, tap.base + ((history->head - tap.delay) & history->mask));
    });
  }
}

}  // namespace synth
