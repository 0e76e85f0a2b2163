#include <cmath>

#include "synth/numeric.h"
#include "synth/performance_signals.h"

namespace synth {

double SignalSmoother::step() noexcept {
  if (coefficient == 1.0) {
    current = target;
  } else {
    const double d = target - current;
    current = std::isfinite(d) ? current + coefficient * d
                               : target * coefficient + (1.0 - coefficient) * current;
  }
  return current;
}

double PerformanceSignals::next(std::size_t signal) noexcept {
  if (signal >= 4) invariant_failure("performance signal index above 3");
  const double a = layers[0][signal].step();
  double sum = a;
  if (layered) {
    const double b = layers[1][signal].step();
    const double c = third_layer ? layers[2][signal].step() : 0.0;
    if (a != 0.0 || b != 0.0 || c != 0.0) {
      const TwoSum ab = two_sum(a, b);
      const TwoSum abc = two_sum(ab.sum, c);
      sum = abc.sum + (ab.error + abc.error);
    } else {
      sum = a + b + c;
    }
  }
  if (signal == 0) return sum;
  return clamp_keep_nan(sum, 0.0, 1.0);
}

float ParameterConstruction::initial_value(const Program& program, std::uint64_t node,
                                           std::uint64_t parameter, float sample_rate,
                                           const MacroValues& macros) {
  const std::vector<ExecutableNode>& nodes = program.layout.nodes;
  if (node >= nodes.size()) invariant_failure("parameter construction: node index out of range");
  const ExecutableNode& n = nodes[node];
  const std::span<const ParameterSpec> specs = n.kind.parameter_specs();
  if (parameter >= specs.size() || parameter >= n.parameters.size())
    invariant_failure("parameter construction: parameter index out of range");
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
