/*
 * Computes what a parameter is worth under the current macros. The entry point checks the node and
 * slot indices, widens the base to binary64, adds depth times macro value for each route aimed at
 * that slot, and lets the parameter's spec resolve the total. The document's binary64_mappings
 * flag picks between a compensated sum of binary64 products and a plain sum over binary32
 * operands. The program and the macro values are only read.
 */
#include "synth/control_law.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "synth/numeric.h"

namespace synth {
namespace {

double widen(const MappingValue& value) noexcept {
  if (const double* d = std::get_if<double>(&value.value)) return *d;
  return static_cast<double>(std::get<float>(value.value));
}

float narrow_to_binary32(const MappingValue& value) noexcept {
  if (const double* d = std::get_if<double>(&value.value)) return static_cast<float>(*d);
  return std::get<float>(value.value);
}

// Orders rows by node, then by slot. The binary searches in binary64_sum need each macro's routes
// sorted this way; binary32_sum scans them all and does not.
bool before(const PlannedMacroRoute& row, std::uint64_t node, std::uint64_t slot) noexcept {
  return row.node_index < node || (row.node_index == node && row.parameter_index < slot);
}

// A double-double sum: the rounded total in `high`, its exact remainder in `low`.
struct DoubleDouble {
  double high = 0.0;
  double low = 0.0;

  // Adds the pair p + e. The high and low parts are summed apart with their errors kept, then two
  // more steps fold those errors back in, so that low again holds what high could not.
  void add(double p, double e) noexcept {
    const TwoSum s = two_sum(high, p);
    const TwoSum t = two_sum(low, e);
    const TwoSum u = two_sum(s.sum, s.error + t.sum);
    const TwoSum v = two_sum(u.sum, u.error + t.error);
    high = v.sum;
    low = v.error;
  }
};

double binary64_sum(const Program& program, double base, const MacroValues& macros,
                    std::uint64_t node, std::uint64_t slot) noexcept {
  DoubleDouble sum{base, 0.0};
  for (const ExecutableMacro& macro : program.layout.macros) {
    const double value = macros.at(macro.slot);
    const std::span<const PlannedMacroRoute> rows(macro.routes);
    const auto first = std::partition_point(
        rows.begin(), rows.end(), [&](const auto& row) { return before(row, node, slot); });
    const auto last = std::partition_point(first, rows.end(), [&](const auto& row) {
      return row.node_index == node && row.parameter_index == slot;
    });
    // Several rows of one macro may share the same node and slot; each of them adds its own depth.
    for (auto row = first; row != last; ++row) {
      const double depth = widen(row->depth);
      const double p = value * depth;
      double e = 0.0;
      // The fused step recovers the rounding error of p, so p + e carries the full product. With a
      // zero factor there is no error to recover and e stays 0.
      if (value != 0.0 && depth != 0.0) e = std::fma(value, depth, -p);
      const TwoSum product = two_sum(p, e);
      sum.add(product.sum, product.error);
    }
  }
  // Adding a low of +0.0 would turn a total of -0.0 into +0.0, so a zero low is left out.
  return sum.low == 0.0 ? sum.high : sum.high + sum.low;
}

double binary32_sum(const Program& program, double base, const MacroValues& macros,
                    std::uint64_t node, std::uint64_t slot) noexcept {
  double sum = base;
  for (const ExecutableMacro& macro : program.layout.macros) {
    const double value = static_cast<double>(static_cast<float>(macros.at(macro.slot)));
    for (const PlannedMacroRoute& row : macro.routes) {
      if (row.node_index != node || row.parameter_index != slot) continue;
      // Both factors have at most 24 significant bits, so their product is exact in a double and
      // only the addition rounds.
      sum += static_cast<double>(narrow_to_binary32(row.depth)) * value;
    }
  }
  return sum;
}

}  // namespace

double MacroValues::at(std::uint64_t slot) const noexcept {
  if (slot >= kMacroSlots) invariant_failure("macro values: slot index above 7");
  if (const auto* wide = std::get_if<std::array<double, kMacroSlots>>(&values))
    return (*wide)[slot];
  return static_cast<double>(std::get<std::array<float, kMacroSlots>>(values)[slot]);
}

ParameterValue ControlLaw::effective_value(const Program& program, ParameterValue base,
                                           const MacroValues& macros, float sample_rate,
                                           std::uint64_t node_index, std::uint64_t parameter_slot) {
  if (node_index >= program.layout.nodes.size())
    invariant_failure("control law: node index outside the program");
  const std::span<const ParameterSpec> rows =
      program.layout.nodes[node_index].kind.parameter_specs();
  if (parameter_slot >= rows.size())
    invariant_failure("control law: parameter slot outside the node's catalog");
  const ParameterSpec& row = rows[parameter_slot];
  const bool wide_base = std::holds_alternative<double>(base.value);
  const double start = widen(base);
  const double sum = program.document.binary64_mappings
                         ? binary64_sum(program, start, macros, node_index, parameter_slot)
                         : binary32_sum(program, start, macros, node_index, parameter_slot);
  // A binary32 base keeps binary32 arithmetic from here on, in both laws.
  const ParameterValue total =
      wide_base ? ParameterValue{sum} : ParameterValue{static_cast<float>(sum)};
  return row.resolve_value(total, sample_rate);
}

}  // namespace synth
