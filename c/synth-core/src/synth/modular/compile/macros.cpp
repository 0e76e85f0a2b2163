/*
 * Resolves a patch's macros to node and parameter indexes, and separately adds up work counters
 * for the patch. assemble_macros needs the planned nodes in ascending id order because it finds
 * targets by binary search, and it returns macros sorted by id with routes sorted by target.
 * estimate_work assigns the first three counters before the two helpers add to them, so that order
 * must hold.
 */
#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

#include "synth/program.h"

namespace synth {
namespace {

std::unexpected<CompileError> fail(std::string message) {
  return std::unexpected(CompileError::invalid(std::move(message)));
}

// Float to double is exact, so the range checks give the same answer for both widths.
double widened(const MappingValue& v) {
  return std::visit([](auto x) { return static_cast<double>(x); }, v.value);
}

// Insertion sort up to 20 elements, else a stable merge sort.
template <class T, class Less>
void small_stable_sort(std::vector<T>& items, Less less) {
  if (items.size() > 20) {
    std::stable_sort(items.begin(), items.end(), less);
    return;
  }
  // The comparison must be strict: an item stops as soon as it is not less than its neighbour,
  // which keeps equal items in their authored order.
  for (std::size_t i = 1; i < items.size(); ++i)
    for (std::size_t j = i; j > 0 && less(items[j], items[j - 1]); --j)
      std::swap(items[j], items[j - 1]);
}

}  // namespace

std::expected<std::vector<PlannedMacro>, CompileError> assemble_macros(
    const ModularPatch& patch, const std::vector<PlannedNode>& nodes) {
  std::vector<PlannedMacro> planned;
  planned.reserve(patch.macros.size());
  std::size_t route_total = 0;
  for (std::size_t m = 0; m < patch.macros.size(); ++m) {
    const PatchMacro& macro = patch.macros[m];
    const double value = widened(macro.value);
    // Only earlier macros are searched, so the second of two equal ids is the one that fails.
    const bool repeated = std::any_of(patch.macros.begin(), patch.macros.begin() + static_cast<long>(m),
                                      [&](const PatchMacro& earlier) { return earlier.id == macro.id; });
    // The finite test is needed for NaN, which would slip past both range comparisons. Both 0 and
    // 1 are allowed.
    if (repeated || macro.name.size() > kMaximumMacroNameBytes || !std::isfinite(value) ||
        value < 0.0 || value > 1.0)
      return fail("invalid or duplicate macro " + std::to_string(macro.id));
    // The count runs across macros, so a macro with few routes can fail because of those before
    // it.
    if (route_total + macro.routes.size() > kMaximumMacroRoutes)
      return fail("at most 512 macro routes in total");
    route_total += macro.routes.size();
    PlannedMacro out;
    out.routes.reserve(macro.routes.size());
    for (const MacroRoute& route : macro.routes) {
      // The search yields the first id not below the target, so equality still has to be
      // confirmed.
      const auto found = std::ranges::lower_bound(
          nodes, route.target.node.value, {}, [](const PlannedNode& n) { return n.id.value; });
      std::optional<std::size_t> row;
      if (found != nodes.end() && found->id == route.target.node)
        row = found->kind.parameter_spec(route.target.parameter);
      // A missing node and a parameter its kind lacks both leave the row empty and share this
      // error. Past this point found is a valid node.
      if (!row) return fail("invalid macro target " + debug_text(route.target));
      const double depth = widened(route.depth);
      // Depth may be negative, and a magnitude of exactly 1000000 is still accepted.
      if (!std::isfinite(depth) || std::fabs(depth) > 1000000.0 ||
          found->kind.parameter_specs()[*row].scale == ParameterScale::Stepped)
        return fail("macro depth must be finite, bounded and target a continuous parameter");
      if (latched_at_note_start(route.target.parameter.code))
        return fail("note-start phase cannot be a continuous macro target");
      // Stores the node's position in the sorted list, not its id. The depth keeps its authored
      // width.
      out.routes.push_back(PlannedMacroRoute{route.depth,
                                             static_cast<std::uint64_t>(found - nodes.begin()), *row});
    }
    // Routes to the same parameter end up adjacent, ordered by depth. Repeated targets are kept,
    // not merged.
    small_stable_sort(out.routes, [](const PlannedMacroRoute& a, const PlannedMacroRoute& b) {
      if (a.node_index != b.node_index) return a.node_index < b.node_index;
      if (a.parameter_index != b.parameter_index) return a.parameter_index < b.parameter_index;
      return mapping_less(a.depth, b.depth);
    });
    out.value = macro.value;
    out.id = macro.id;
    planned.push_back(std::move(out));
  }
  small_stable_sort(planned, [](const PlannedMacro& a, const PlannedMacro& b) { return a.id < b.id; });
  // Indexes are given after the sort so that they match positions: macros authored with ids 9 and
  // 4 get indexes 1 and 0.
  for (std::size_t i = 0; i < planned.size(); ++i) planned[i].index = i;
  return planned;
}

// Adds the work that depends on the patch as a whole; several flags can charge the same counter,
// and their terms add up.
void add_patch_work(const ModularPatch& patch, WorkEstimate& estimate) {
  auto& c = estimate.counters;
  std::uint64_t ports = 0;
  std::uint64_t parameters = 0;
  for (const ModularPatchNode& node : patch.nodes) {
    ports += node.kind.input_ports().size() + node.kind.output_ports().size();
    parameters += node.kind.parameter_specs().size();
  }
  const std::uint64_t routes = patch.modulation_routes.size();
  const std::uint64_t cables = patch.cables.size();
  // Routes to the same parameter of the same node count as one target.
  std::set<std::tuple<std::uint32_t, std::uint8_t, std::uint8_t>> targets;
  for (const ModulationRoute& route : patch.modulation_routes) {
    const ParameterKey key = route.target.parameter;
    // The index of a key that is not indexed is replaced by 0, so it cannot split one target into
    // two.
    targets.insert({route.target.node.value, static_cast<std::uint8_t>(key.code),
                    key.indexed() ? key.index : std::uint8_t{0}});
  }
  const std::uint64_t distinct = targets.size();
  std::uint64_t macro_routes = 0;
  for (const PatchMacro& macro : patch.macros) macro_routes += macro.routes.size();
  if (patch.binary64_signals) c[1] += 1 + ports;
  if (patch.binary64_parameters) c[1] += parameters;
  if (patch.binary64_targets) c[1] += parameters;
  // With 2 routes, 3 cables, 1 macro route and 2 distinct targets this adds 15 + 2 + 2 = 19.
  if (patch.binary64_mappings) c[1] += 3 * (routes + cables) + 2 * macro_routes + distinct;
  if (patch.binary64_parameters) c[1] += routes + distinct;
  // Charged whatever the precision flags are.
  c[1] += 4 * distinct;
  c[2] += routes;
  if (patch.monophonic()) c[17] += 1;
}

// A node with both the function and filter flags is charged for its parameters and ports twice.
void add_node_work(const ModularPatchNode& node, WorkEstimate& estimate) {
  auto& c = estimate.counters;
  const std::uint64_t p = node.kind.parameter_specs().size();
  const std::uint64_t ports = node.kind.input_ports().size() + node.kind.output_ports().size();
  c[3] += p;
  if (node.binary64_function) {
    c[1] += p + ports;
    // The size is widened first so that the product is formed in 64 bits; a size of 4 adds 580.
    if (node.kind.code == NodeKindCode::FunctionGenerator) c[1] += 145 * std::uint64_t{node.kind.size};
  }
  if (node.binary64_filter) {
    c[1] += p + ports;
    if (node.kind.code == NodeKindCode::LadderFilter) c[1] += 584;
  }
}

WorkEstimate estimate_work(const ModularPatch& patch) {
  WorkEstimate estimate;
  estimate.counters[0] = 1;
  estimate.counters[1] = patch.nodes.size();
  estimate.counters[2] = patch.cables.size();
  add_patch_work(patch, estimate);
  for (const ModularPatchNode& node : patch.nodes) add_node_work(node, estimate);
  return estimate;
}

}  // namespace synth
