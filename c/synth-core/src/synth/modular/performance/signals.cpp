/*
 * Advances smoothed control signals, sums them over up to three layers, and works out the starting
 * value of a parameter. next and step_four both go through signal_value, which moves the smoothers
 * held in layers, so reading a signal twice advances it twice. step_four also records whether its
 * step left that state unchanged. initial_value uses none of this state and works from a program
 * and its macro values.
 */
#include <cmath>
#include <cstring>

#include "synth/numeric.h"
#include "synth/performance_signals.h"

namespace synth {

namespace {

[[gnu::always_inline]] inline double smoothed(SignalSmoother& s) noexcept {
  // Assigning the target lands on it exactly, with no rounding from the subtraction and addition
  // below.
  if (s.coefficient == 1.0) {
    s.current = s.target;
  } else {
    const double d = s.target - s.current;
    // The difference of two large finite values can overflow, as with 1e308 and -1e308. The
    // weighted form scales each side first and so stays finite.
    s.current = std::isfinite(d) ? s.current + s.coefficient * d
                                 : s.target * s.coefficient + (1.0 - s.coefficient) * s.current;
  }
  return s.current;
}

// Layers that are switched off are not advanced, so their smoothers keep their place until the
// flags change.
[[gnu::always_inline]] inline double signal_value(PerformanceSignals& p,
                                                  std::size_t signal) noexcept {
  const double a = smoothed(p.layers[0][signal]);
  double sum = a;
  if (p.layered) {
    const double b = smoothed(p.layers[1][signal]);
    const double c = p.third_layer ? smoothed(p.layers[2][signal]) : 0.0;
    if (a != 0.0 || b != 0.0 || c != 0.0) {
      // Carries the rounding errors along: 1e16, 1 and -1e16 sum to 1, where plain addition gives
      // 0.
      const TwoSum ab = two_sum(a, b);
      const TwoSum abc = two_sum(ab.sum, c);
      sum = abc.sum + (ab.error + abc.error);
    } else {
      // Plain addition of zeros keeps the sign when all three are -0.0.
      sum = a + b + c;
    }
  }
  // Signal 0 may leave 0..1; signals 1 to 3 are clamped to it.
  if (signal == 0) return sum;
  return clamp_keep_nan(sum, 0.0, 1.0);
}

}  // namespace

double SignalSmoother::step() noexcept {
  return smoothed(*this);
}

double PerformanceSignals::next(std::size_t signal) noexcept {
  if (signal >= 4) invariant_failure("performance signal index above 3");
  return signal_value(*this, signal);
}

// The settled state is compared byte for byte, which needs smoothers without padding.
static_assert(sizeof(SignalSmoother) == 3 * sizeof(double));

// A step counts as settled when no used byte of the smoothers changed. With coefficient 1, current
// 0 and target 1, the first call moves current and is not settled; the second is.
std::array<double, 4> PerformanceSignals::step_four() noexcept {
  const std::size_t used = used_bytes();
  Layers before;
  // The copy has to be taken before signal_value runs, since that call changes layers.
  std::memcpy(&before, &layers, used);
  const std::array<double, 4> values = {signal_value(*this, 0), signal_value(*this, 1),
                                        signal_value(*this, 2), signal_value(*this, 3)};
  settled = std::memcmp(&layers, &before, used) == 0;
  if (settled) {
    // The settled_ copies are refreshed only on a settled step and otherwise keep older contents,
    // so read settled first.
    std::memcpy(&settled_layers, &layers, used);
    settled_values = values;
    settled_layered = layered;
    settled_third_layer = third_layer;
  }
  return values;
}

// The stored value is resolved by its spec, then passed with the macros through ControlLaw.
float ParameterConstruction::initial_value(const Program& program, std::uint64_t node,
                                           std::uint64_t parameter, float sample_rate,
                                           const MacroValues& macros) {
  const std::vector<ExecutableNode>& nodes = program.layout.nodes;
  if (node >= nodes.size()) invariant_failure("parameter construction: node index out of range");
  const ExecutableNode& n = nodes[node];
  const std::span<const ParameterSpec> specs = n.kind.parameter_specs();
  // The index is used on both the specs and the stored values, so it must fit both.
  if (parameter >= specs.size() || parameter >= n.parameters.size())
    invariant_failure("parameter construction: parameter index out of range");
  // Keeps the stored precision through both steps, so a binary64 value is narrowed just once, at
  // the return.
  ParameterValue stored;
  if (const auto* wide = std::get_if<std::vector<double>>(&n.parameters.values))
    stored = {(*wide)[parameter]};
  else
    stored = {std::get<std::vector<float>>(n.parameters.values)[parameter]};
  const ParameterValue resolved = specs[parameter].resolve_value(stored, sample_rate);
  const ParameterValue effective =
      ControlLaw::effective_value(program, resolved, macros, sample_rate, node, parameter);
  if (const double* d = std::get_if<double>(&effective.value)) return static_cast<float>(*d);
  return std::get<float>(effective.value);
}

}  // namespace synth
