/*
 * Connects planned nodes to each other from a patch's cables and modulation routes, and works out
 * the order in which they are evaluated. bind_wiring_and_modulation runs cables, then routes, then
 * ordering; the first two count and list dependencies in one shared DependencyGraph, and the last
 * uses those counts up. Nodes must come in sorted by ascending id, with outputs and inputs already
 * laid out, because ids are found by binary search and ports are checked against those counts.
 * Accepted cables and routes are sorted by a full key, so their order in the patch does not affect
 * the result.
 */
#include "synth/wiring.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <tuple>

#include "synth/compile_passes.h"

namespace synth {
namespace {

using Result = std::expected<WiringResult, CompileError>;

std::unexpected<CompileError> fail(std::string message) {
  return std::unexpected(CompileError::invalid(std::move(message)));
}

// (precision, total-order key): a key whose unsigned order is the IEEE total order.
std::pair<int, std::uint64_t> order_key(const MappingValue& v) noexcept {
  if (const float* f = std::get_if<float>(&v.value)) {
    // -1.0f has the bits 0xBF800000 and becomes 0x407FFFFF; 1.0f has 0x3F800000 and becomes
    // 0xBF800000. Inverting negatives makes larger magnitudes sort lower, and setting the top bit
    // of positives puts them above. -0.0 gives 0x7FFFFFFF, just below 0x80000000 for 0.0. The
    // leading 0 sorts floats ahead of doubles.
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(*f);
    return {0, (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u)};
  }
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(std::get<double>(v.value));
  const std::uint64_t sign = std::uint64_t{1} << 63;
  return {1, (bits & sign) ? ~bits : (bits | sign)};
}

bool within_mapping_limit(const MappingValue& v) noexcept {
  const double x = std::visit([](auto value) { return static_cast<double>(value); }, v.value);
  return std::isfinite(x) && std::fabs(x) <= 1000000.0;
}

std::optional<std::size_t> index_of(const std::vector<PlannedNode>& nodes, NodeId id) {
  // lower_bound stops at the first id not below the wanted one, so with ids 2, 5, 9 a search for 4
  // lands on 5. The equality test turns that into nothing found, and the end test must come first.
  const auto found = std::ranges::lower_bound(nodes, id.value, {},
                                              [](const PlannedNode& n) { return n.id.value; });
  if (found == nodes.end() || !(found->id == id)) return std::nullopt;
  return static_cast<std::size_t>(found - nodes.begin());
}

// The outputs a node computes or widens only while a cable or a route reads them.
void mark_trigonometric(PlannedNode& source, std::uint32_t port) {
  if (source.kind.code == NodeKindCode::MusicalClock && (port == 2 || port == 3))
    source.trigonometric_outputs_used = true;
  if (source.kind.code == NodeKindCode::Unison && port >= 2) source.oscillator_outputs_used = true;
}

struct AcceptedCable {
  std::size_t from;
  std::size_t to;
  const Cable* cable;
};

struct AcceptedRoute {
  std::size_t source;
  std::size_t target;
  std::uint64_t slot;
  const ModulationRoute* route;
};

// The ordered map's key order of expressions: lexicographic over their terms.
struct ExpressionLess {
  bool operator()(const ModulationExpression& a, const ModulationExpression& b) const {
    return std::lexicographical_compare(
        a.terms.begin(), a.terms.end(), b.terms.begin(), b.terms.end(),
        [](const ModulationTerm& x, const ModulationTerm& y) {
          // order_key stands in for a plain float comparison so that -0.0 and 0.0 stay different
          // expressions and build_binding does not merge them.
          return std::tuple(x.source_slot, order_key(x.scale), order_key(x.offset)) <
                 std::tuple(y.source_slot, order_key(y.scale), order_key(y.offset));
        });
  }
};

struct PendingEntry {
  std::uint64_t slot;
  ModulationExpression expression;
};

// Needs entries in ascending slot order with one entry per slot. Equal expressions are stored
// once: slots 2, 3, 5 with A, B, A give the list A, B and the pairs (2, 0), (3, 1), (5, 0).
void build_binding(PlannedNode& node, const std::vector<PendingEntry>& pending, bool binary64) {
  PlannedModulation binding;
  std::map<ModulationExpression, std::uint64_t, ExpressionLess> numbers;
  std::vector<SlotExpression> pairs;
  for (const PendingEntry& entry : pending) {
    auto [it, inserted] = numbers.try_emplace(entry.expression, binding.expressions.size());
    if (inserted) binding.expressions.push_back(entry.expression);
    pairs.push_back(SlotExpression{entry.slot, it->second});
  }
  std::vector<DenseRun> runs;
  for (const SlotExpression& pair : pairs) {
    // A slot that follows directly on the last run extends it; a gap starts a new one. Slots 2, 3,
    // 5 make two runs.
    if (runs.empty() || runs.back().first_slot + runs.back().expressions.size() != pair.slot)
      runs.push_back(DenseRun{pair.slot, {}});
    runs.back().expressions.push_back(pair.expression);
  }
  // The dense form is used when runs hold four slots or more on average. Slots 0 to 3 are 4 pairs
  // in 1 run and go dense; 3 pairs in 2 runs stay sparse, as 3 is less than 8.
  if (!pairs.empty() && pairs.size() >= 4 * runs.size()) {
    binding.is_dense = true;
    binding.dense = std::move(runs);
  } else {
    binding.sparse = std::move(pairs);
  }
  binding.binary64_mappings = binary64;
  node.modulation = std::move(binding);
}

using Status = std::expected<void, CompileError>;

// The evaluation dependencies: each node's count of zero-delay inputs and the nodes that
// wait on it. A cable into a unit delay does not count: that breaks a feedback cycle.
struct DependencyGraph {
  // Counts connections, not distinct sources: two cables between the same nodes add 2 here and two
  // entries in successors, so the decrements in order_nodes come out even.
  std::vector<std::uint64_t> in_degree;
  std::vector<std::vector<std::size_t>> successors;
};

// Cables: checked, in a total order of their ends and mappings, connected to their input
// ports. [worker]
Status wire_cables(const ModularPatch& patch, std::vector<PlannedNode>& nodes,
                   DependencyGraph& graph) {
  std::vector<AcceptedCable> cables;
  cables.reserve(patch.cables.size());
  for (const Cable& cable : patch.cables) {
    if (!within_mapping_limit(cable.scale) || !within_mapping_limit(cable.offset))
      return fail("cable scale/offset must be finite and within +/-1000000");
    const auto from = index_of(nodes, cable.from.node);
    if (!from) return fail("missing node " + std::to_string(cable.from.node.value));
    const auto to = index_of(nodes, cable.to.node);
    if (!to) return fail("missing node " + std::to_string(cable.to.node.value));
    if (cable.from.port >= nodes[*from].output_count || cable.to.port >= nodes[*to].inputs.size())
      return fail("invalid cable port: " + debug_text(cable));
    cables.push_back(AcceptedCable{*from, *to, &cable});
  }
  std::ranges::stable_sort(cables, [](const AcceptedCable& a, const AcceptedCable& b) {
    return std::tuple(a.to, a.cable->to.port, a.from, a.cable->from.port, order_key(a.cable->scale),
                      order_key(a.cable->offset)) <
           std::tuple(b.to, b.cable->to.port, b.from, b.cable->from.port, order_key(b.cable->scale),
                      order_key(b.cable->offset));
  });
  for (const AcceptedCable& c : cables) {
    PlannedNode& source = nodes[c.from];
    mark_trigonometric(source, c.cable->from.port);
    nodes[c.to].inputs[c.cable->to.port].connections.push_back(PlannedConnection{
        c.cable->scale, c.cable->offset, source.first_output + c.cable->from.port});
    if (nodes[c.to].kind.code != NodeKindCode::UnitDelay) {
      ++graph.in_degree[c.to];
      graph.successors[c.from].push_back(c.to);
    }
  }
  // Must wait until the cables are in. Only input 0 of a StepSequencer counts; other kinds get
  // false.
  for (PlannedNode& node : nodes)
    node.clock_connected = node.kind.code == NodeKindCode::StepSequencer && !node.inputs.empty() &&
                           !node.inputs[0].connections.empty();
  return {};
}

// Parameter modulation routes: checked, ordered like the cables and summed per target
// parameter into each node's modulation binding. [worker]
Status bind_modulation(const ModularPatch& patch, std::vector<PlannedNode>& nodes,
                       DependencyGraph& graph) {
  const std::size_t n = nodes.size();
  if (patch.modulation_routes.size() > kMaximumModulationRoutes)
    return fail("at most 2048 parameter modulation routes");
  std::vector<AcceptedRoute> routes;
  routes.reserve(patch.modulation_routes.size());
  for (const ModulationRoute& route : patch.modulation_routes) {
    const auto source = index_of(nodes, route.source.node);
    const auto target = source ? index_of(nodes, route.target.node) : std::nullopt;
    if (!source || !target) return fail("unknown parameter modulation node");
    if (route.source.port >= nodes[*source].output_count)
      return fail("unknown parameter modulation source port");
    const auto slot = nodes[*target].kind.parameter_spec(route.target.parameter);
    if (!slot) return fail("unknown parameter modulation target");
    const ParameterSpec& row = nodes[*target].kind.parameter_specs()[*slot];
    if (row.scale == ParameterScale::Stepped || latched_at_note_start(route.target.parameter.code))
      return fail("parameter modulation requires a continuous, non-latched target");
    if (!within_mapping_limit(route.scale) || !within_mapping_limit(route.offset))
      return fail("parameter modulation mapping must be finite and within +/-1000000");
    routes.push_back(AcceptedRoute{*source, *target, *slot, &route});
  }
  std::ranges::stable_sort(routes, [](const AcceptedRoute& a, const AcceptedRoute& b) {
    return std::tuple(a.target, a.slot, a.source, a.route->source.port, order_key(a.route->scale),
                      order_key(a.route->offset)) <
           std::tuple(b.target, b.slot, b.source, b.route->source.port, order_key(b.route->scale),
                      order_key(b.route->offset));
  });
  std::vector<std::vector<PendingEntry>> pending(n);
  for (const AcceptedRoute& r : routes) {
    PlannedNode& source = nodes[r.source];
    mark_trigonometric(source, r.route->source.port);
    const ModulationTerm term{r.route->scale, r.route->offset,
                              source.first_output + r.route->source.port};
    std::vector<PendingEntry>& entries = pending[r.target];
    // The sort put routes for one target and slot next to each other, so looking at the last entry
    // is enough. Slots 1, 1, 4 give one entry with two terms and one with a single term.
    if (!entries.empty() && entries.back().slot == r.slot)
      entries.back().expression.terms.push_back(term);
    else
      entries.push_back(PendingEntry{r.slot, ModulationExpression{{term}}});
    // Unlike a cable, a route counts as a dependency whatever the target's kind, a UnitDelay
    // included, so a route does not break a cycle.
    ++graph.in_degree[r.target];
    graph.successors[r.source].push_back(r.target);
  }
  for (std::size_t i = 0; i < n; ++i) {
    // A node without routes gets a fresh empty binding, which replaces whatever was there and
    // still carries the patch's mapping law.
    if (pending[i].empty()) {
      nodes[i].modulation = PlannedModulation{};
      nodes[i].modulation.binary64_mappings = patch.binary64_mappings;
      continue;
    }
    build_binding(nodes[i], pending[i], patch.binary64_mappings);
  }
  return {};
}

// The smallest topological order by node index, with the unit delays split off. [worker]
Result order_nodes(const std::vector<PlannedNode>& nodes, DependencyGraph& graph) {
  const std::size_t n = nodes.size();
  std::vector<bool> placed(n, false);
  std::vector<std::uint64_t> order;
  order.reserve(n);
  for (;;) {
    // Scanning from 0 each time picks the lowest ready index. With three nodes where 0 waits on 2,
    // the order is 1, 2, 0.
    std::size_t next = n;
    for (std::size_t i = 0; i < n; ++i)
      if (!placed[i] && graph.in_degree[i] == 0) {
        next = i;
        break;
      }
    // No ready node means either that all are placed or that the rest sit in or behind a cycle;
    // the size test after the loop tells the two apart.
    if (next == n) break;
    placed[next] = true;
    order.push_back(next);
    for (std::size_t s : graph.successors[next]) --graph.in_degree[s];
  }
  if (order.size() < n)
    return fail("zero-delay feedback; insert UnitDelay in every feedback cycle");
  std::vector<NodeKindCode> kinds;
  kinds.reserve(n);
  for (const PlannedNode& node : nodes) kinds.push_back(node.kind.code);
  WiringResult result;
  result.unit_delays = split_delay_nodes(order, kinds);
  result.order = std::move(order);
  return result;
}

}  // namespace

bool mapping_less(const MappingValue& a, const MappingValue& b) noexcept {
  return order_key(a) < order_key(b);
}

// Compares precision and bits, so 0.0 and -0.0 differ, as do 1.0f and 1.0, while a NaN equals
// itself when the bits match.
bool same_mapping(const MappingValue& a, const MappingValue& b) noexcept {
  return order_key(a) == order_key(b);
}

std::string debug_text(const Cable& cable) {
  return "Cable { from: " + debug_text(cable.from) + ", to: " + debug_text(cable.to) +
         ", scale: " + to_string(cable.scale) + ", offset: " + to_string(cable.offset) + " }";
}

// Lists the parameters that bind_modulation refuses as route targets; a key not listed can be
// modulated unless its scale is stepped.
bool latched_at_note_start(ParameterKeyCode key) noexcept {
  switch (key) {
    case ParameterKeyCode::Phase:
    case ParameterKeyCode::SampleOffset:
    case ParameterKeyCode::UnisonPhaseSpread:
    case ParameterKeyCode::InitialValue:
    case ParameterKeyCode::FollowerPhase:
    case ParameterKeyCode::SyncClockPhase:
    case ParameterKeyCode::UnisonPhase:
      return true;
    default:
      return false;
  }
}

// Connections are appended, so nodes must arrive with empty ones and must not be passed twice. On
// an error the nodes may be left partly wired.
Result bind_wiring_and_modulation(const ModularPatch& patch, std::vector<PlannedNode>& nodes) {
  DependencyGraph graph{std::vector<std::uint64_t>(nodes.size(), 0),
                        std::vector<std::vector<std::size_t>>(nodes.size())};
  if (const Status wired = wire_cables(patch, nodes, graph); !wired)
    return std::unexpected(wired.error());
  if (const Status bound = bind_modulation(patch, nodes, graph); !bound)
    return std::unexpected(bound.error());
  return order_nodes(nodes, graph);
}

}  // namespace synth
