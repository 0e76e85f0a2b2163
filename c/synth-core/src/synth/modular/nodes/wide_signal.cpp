/*
 * Decides whether a node handles its signals in binary64 and creates the sample slots that carry
 * such signals. wide_signal_class combines the node's precision flags with what its kind supports,
 * and plan_node_storage uses the result to choose adapters and parameter lanes.
 */
#include "synth/wide_signal.h"

#include <string>

#include "synth/numeric.h"

namespace synth {
namespace {

// The first group can always run wide; the later kinds only when their own precision flag or clock
// law allows it.
bool wide_kind(const ExecutableNode& node) noexcept {
  switch (node.kind.code) {
    case NodeKindCode::Performance:
    case NodeKindCode::Mixer:
    case NodeKindCode::Math:
    case NodeKindCode::Constant:
    case NodeKindCode::Output:
    case NodeKindCode::Vca:
    case NodeKindCode::Slew:
    case NodeKindCode::SampleHold:
    case NodeKindCode::SampleHoldBank:
    case NodeKindCode::SequentialSwitch:
    case NodeKindCode::UnitDelay:
      return true;
    case NodeKindCode::Oscillator:
      return tunes_in_binary64(node.clock_law);
    case NodeKindCode::FmOperator:
      return node.binary64_fm;
    case NodeKindCode::StateVariableFilter:
    case NodeKindCode::LadderFilter:
      return node.binary64_filter;
    case NodeKindCode::FunctionGenerator:
      return node.binary64_function;
    default:
      return false;
  }
}

}  // namespace

WideSignalClass wide_signal_class(const ExecutableNode& node) noexcept {
  WideSignalClass c;
  c.wide_signals = node.binary64_signals;
  c.wide_parameters = node.binary64_parameters;
  // Needs both conditions, so a node may have wide_signals set and still not run wide, such as an
  // FM operator without binary64_fm.
  c.node_wide = node.binary64_signals && wide_kind(node);
  c.node_wide_copy = c.node_wide;
  c.wide_parameter_domain = c.node_wide && node.binary64_parameters;
  // Three states: 2 for anything but an oscillator, 1 for one under the WideOscillator law, 0 for
  // other oscillators.
  c.binary64_oscillator = node.kind.code == NodeKindCode::Oscillator
                              ? (node.clock_law == ClockLaw::WideOscillator ? 1 : 0)
                              : 2;
  return c;
}

WideTransport WideTransport::create(std::uint64_t plan_slots, std::uint64_t plan_nodes,
                                    std::uint64_t slot_count, std::uint64_t node_count) {
  // Checked before the slots are allocated, so a size mismatch with the plan never yields a
  // transport.
  if (slot_count != plan_slots || node_count != plan_nodes)
    invariant_failure("wide transport: requested " + std::to_string(slot_count) + " slots and " +
                      std::to_string(node_count) + " nodes, the plan has " +
                      std::to_string(plan_slots) + " and " + std::to_string(plan_nodes));
  WideTransport t;
  t.slots.assign(slot_count, 0.0);
  t.last_node = node_count - 1;  // all ones without nodes
  return t;
}

}  // namespace synth
