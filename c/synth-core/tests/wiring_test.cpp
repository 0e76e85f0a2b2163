// Wiring and modulation binding: the one cycle rule, canonical order of cables and routes,
// expression sharing and the dense or sparse slot map.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "patch_builders.h"
#include "synth/node_plan.h"
#include "synth/wiring.h"

namespace synth {
namespace {

using testing_patch::node_of;

// Oscillator 1, Ladder filter 2, Output 3, Unit delay 4, Vca 5, Musical clock 6, step
// sequencer 7.
ModularPatch graph() {
  // Node ids run 1 to 7 in list order, and the tests rely on it: planned nodes are read by index,
  // so id n sits at index n - 1 (the ladder filter, id 2, is `w.nodes[1]`). Append new nodes at
  // the end, since inserting one earlier would shift those indices.
  ModularPatch patch;
  patch.nodes = {node_of(1, NodeKindCode::Oscillator),     node_of(2, NodeKindCode::LadderFilter),
                 node_of(3, NodeKindCode::Output),         node_of(4, NodeKindCode::UnitDelay),
                 node_of(5, NodeKindCode::Vca),            node_of(6, NodeKindCode::MusicalClock),
                 node_of(7, NodeKindCode::StepSequencer, 1)};
  patch.output_node = NodeId{3};
  return patch;
}

// The type of the literal matters for the mappings: `{2.0f}` makes a binary32 value and `{2.0}` a
// binary64 one, and the tests use both. The defaults, scale 1 and offset 0, leave the signal
// unchanged.
Cable cable(std::uint32_t from, std::uint32_t from_port, std::uint32_t to, std::uint32_t to_port,
            MappingValue scale = {1.0f}, MappingValue offset = {0.0f}) {
  return Cable{{NodeId{from}, from_port}, {NodeId{to}, to_port}, scale, offset};
}

// The source port is fixed at 0, so a test that routes from another port has to build its
// ModulationRoute by hand.
ModulationRoute route(std::uint32_t from, std::uint32_t target, ParameterKey key,
                      MappingValue scale = {1.0f}, MappingValue offset = {0.0f}) {
  return ModulationRoute{{NodeId{from}, 0}, {NodeId{target}, key}, scale, offset};
}

// Turns a slot number into the key at that position of the kind's parameter specs, so tests can
// speak of slots 3, 4, 5 without naming parameters. The slot must be below the number of specs, as
// the index is not checked.
ParameterKey slot_key(NodeKindCode code, std::size_t slot) {
  return NodeKind{code}.parameter_specs()[slot].key;
}

// Binding reports in two places: per-node data (connections, modulation, usage flags) is written
// into `nodes`, while the evaluation order or the error comes back in `result`. Tests need both,
// so they travel together.
struct Wired {
  std::vector<PlannedNode> nodes;
  std::expected<WiringResult, CompileError> result;
};

Wired wire(const ModularPatch& patch) {
  auto plan = plan_nodes(patch, nullptr, nullptr, AssetPreparers::standard());
  EXPECT_TRUE(plan) << debug_text(plan.error());
  // The planned nodes move into `w` before binding, so what the binder writes lands in the nodes
  // the caller receives. The empty WiringResult only fills the member until the next line replaces
  // it.
  Wired w{std::move(plan->nodes), WiringResult{}};
  w.result = bind_wiring_and_modulation(patch, w.nodes);
  return w;
}

// `edit` changes a fresh copy of the base graph, and `message` is compared in full, so rewording
// an error in the binder means updating its row here.
struct Case {
  const char* what;
  std::function<void(ModularPatch&)> edit;
  const char* message;  // empty: wires
};

TEST(Wiring, CablesThenRoutesThenTheCycleRule) {
  const Case cases[] = {
      {"no cables", [](ModularPatch&) {}, ""},
      {"feedback through a unit delay",
       [](ModularPatch& p) {
         // The loop 1 -> 4 -> 1 passes through the unit delay, so it is accepted; the same shape
         // through the ladder filter is refused below.
         p.cables = {cable(1, 0, 4, 0), cable(4, 0, 1, 0)};
       },
       ""},
      {"unit delay into itself", [](ModularPatch& p) { p.cables = {cable(4, 0, 4, 0)}; }, ""},
      {"zero-delay feedback",
       [](ModularPatch& p) { p.cables = {cable(1, 0, 2, 0), cable(2, 0, 1, 0)}; },
       "zero-delay feedback; insert UnitDelay in every feedback cycle"},
      {"route into its own parameter",
       [](ModularPatch& p) { p.modulation_routes = {route(2, 2, slot_key(NodeKindCode::LadderFilter, 0))}; },
       "zero-delay feedback; insert UnitDelay in every feedback cycle"},
      {"bad cable before the cycle",
       [](ModularPatch& p) {
         // The first two cables close a zero-delay loop and the third names port 9. Expecting the
         // port error shows that cables are validated before the cycle rule runs, even when the
         // bad one comes last.
         p.cables = {cable(1, 0, 2, 0), cable(2, 0, 1, 0), cable(1, 9, 2, 0)};
       },
       "invalid cable port: Cable { from: Endpoint { node: NodeId(1), port: 9 }, to: Endpoint { "
       "node: NodeId(2), port: 0 }, scale: Binary32(1.0), offset: Binary32(0.0) }"},
      {"missing cable node", [](ModularPatch& p) { p.cables = {cable(1, 0, 40, 0)}; }, "missing node 40"},
      {"cable scale bound",
       [](ModularPatch& p) { p.cables = {cable(1, 0, 2, 0, {1000000.0f})}; }, ""},
      {"cable scale beyond",
       [](ModularPatch& p) { p.cables = {cable(1, 0, 2, 0, {1000000.1})}; },
       "cable scale/offset must be finite and within +/-1000000"},
      {"route to a unit delay",
       [](ModularPatch& p) { p.modulation_routes = {route(1, 4, {ParameterKeyCode::Level, 0})}; },
       "unknown parameter modulation target"},
      {"route from a missing node",
       [](ModularPatch& p) { p.modulation_routes = {route(40, 2, slot_key(NodeKindCode::LadderFilter, 0))}; },
       "unknown parameter modulation node"},
      {"route to a latched phase",
       [](ModularPatch& p) { p.modulation_routes = {route(5, 1, {ParameterKeyCode::Phase, 0})}; },
       "parameter modulation requires a continuous, non-latched target"},
      {"route scale exactly the bound",
       [](ModularPatch& p) {
         p.modulation_routes = {route(1, 2, slot_key(NodeKindCode::LadderFilter, 0), {1000000.0f})};
       },
       ""},
      {"route scale beyond the bound",
       [](ModularPatch& p) {
         // Written as a double so that the value is held as binary64 and lies just past the bound.
         p.modulation_routes = {route(1, 2, slot_key(NodeKindCode::LadderFilter, 0), {1000000.1})};
       },
       "parameter modulation mapping must be finite and within +/-1000000"},
      {"route NaN offset",
       [](ModularPatch& p) {
         // The scale is valid here, so the refusal can only come from the offset.
         p.modulation_routes = {route(1, 2, slot_key(NodeKindCode::LadderFilter, 0), {1.0f}, {NAN})};
       },
       "parameter modulation mapping must be finite and within +/-1000000"},
      {"2049 routes before any is read",
       [](ModularPatch& p) { p.modulation_routes.assign(2049, route(40, 40, {})); },
       "at most 2048 parameter modulation routes"},
      {"2048 routes",
       [](ModularPatch& p) {
         // The limit is inclusive, and identical routes are not refused as duplicates. In the case
         // above, 2049 routes name the missing node 40, yet the count error is the one expected,
         // so the count is checked first.
         p.modulation_routes.assign(2048, route(1, 2, slot_key(NodeKindCode::LadderFilter, 0)));
       },
       ""},
  };
  for (const Case& c : cases) {
    ModularPatch patch = graph();
    c.edit(patch);
    const Wired w = wire(patch);
    // Success is mapped to the empty string, which lets one comparison cover both accepted and
    // refused patches.
    EXPECT_EQ(w.result ? std::string() : std::string(w.result.error().message()), c.message)
        << c.what;
  }
}

TEST(Wiring, OrderIsTheSmallestTopologicalOrderWithUnitDelaysApart) {
  ModularPatch patch = graph();
  // These cables form the loop 2 -> 1 -> 4 -> 2. The cable into the delay puts no constraint on
  // the order, which leaves index 3 before 1 and 1 before 0. Taking the smallest ready index each
  // time gives 2, 3, 1, 0, then 4, 5, 6.
  patch.cables = {cable(2, 0, 1, 0), cable(1, 0, 4, 0), cable(4, 0, 2, 0)};
  const Wired w = wire(patch);
  ASSERT_TRUE(w.result);
  // Node indices: 0 osc, 1 ladder, 2 output, 3 delay, 4 vca, 5 clock, 6 sequencer. Full
  // order 2, 3, 1, 0, 4, 5, 6: the delay frees the ladder, the ladder the oscillator.
  EXPECT_EQ(w.result->order, (std::vector<std::uint64_t>{2, 1, 0, 4, 5, 6}));
  // The delay takes its place in the full order while sorting, but is reported here instead of in
  // `order`.
  EXPECT_EQ(w.result->unit_delays, (std::vector<std::uint64_t>{3}));
}

TEST(Wiring, ConnectionListsDoNotDependOnPatchOrder) {
  // Three cables share source and target and differ only in scale. Since -0.0f == 0.0f, a sort
  // using plain `<` would leave that pair in patch order, and the reversed patch would then give a
  // different list.
  const std::vector<Cable> cables = {cable(5, 0, 2, 0, {0.5f}), cable(1, 0, 2, 0, {2.0}),
                                     cable(1, 0, 2, 0, {-0.0f}), cable(1, 0, 2, 0, {0.0f})};
  ModularPatch forward = graph();
  forward.cables = cables;
  ModularPatch backward = graph();
  backward.cables.assign(cables.rbegin(), cables.rend());
  const Wired a = wire(forward);
  const Wired b = wire(backward);
  ASSERT_TRUE(a.result && b.result);
  const auto& list_a = a.nodes[1].inputs[0].connections;
  const auto& list_b = b.nodes[1].inputs[0].connections;
  ASSERT_EQ(list_a.size(), 4u);
  ASSERT_EQ(list_b.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(same_mapping(list_a[i].scale, list_b[i].scale)) << i;
    EXPECT_EQ(list_a[i].source_slot, list_b[i].source_slot) << i;
  }
  // Source node 1 first; within it -0.0, +0.0 (total order), then the binary64 value.
  EXPECT_TRUE(same_mapping(list_a[0].scale, {-0.0f}));
  EXPECT_TRUE(same_mapping(list_a[1].scale, {0.0f}));
  EXPECT_TRUE(same_mapping(list_a[2].scale, {2.0}));
  // The cable from node 5 comes first in the forward patch but last in the bound list, because the
  // source decides before the scale does.
  EXPECT_EQ(list_a[3].source_slot, a.nodes[4].first_output);
}

TEST(Wiring, ExpressionsAreSharedAndTheSlotMapIsDenseOnlyForLongRuns) {
  struct MapCase {
    std::vector<std::size_t> slots;
    bool dense;
  };
  // The two rows sit on either side of the threshold: four consecutive slots give a dense run,
  // three stay sparse.
  for (const MapCase& c : {MapCase{{3, 4, 5, 6}, true}, MapCase{{3, 4, 5}, false}}) {
    ModularPatch patch = graph();
    for (std::size_t s : c.slots)
      patch.modulation_routes.push_back(route(1, 2, slot_key(NodeKindCode::LadderFilter, s)));
    const Wired w = wire(patch);
    ASSERT_TRUE(w.result);
    const PlannedModulation& m = w.nodes[1].modulation;
    EXPECT_EQ(m.is_dense, c.dense) << c.slots.size();
    EXPECT_EQ(m.expressions.size(), 1u);  // equal single routes share one expression
    if (c.dense) {
      ASSERT_EQ(m.dense.size(), 1u);
      // The run starts at slot 3 and holds one expression index per slot, so slots 3 to 6 all
      // point to expression 0.
      EXPECT_EQ(m.dense[0], (DenseRun{3, {0, 0, 0, 0}}));
    } else {
      EXPECT_EQ(m.sparse, (std::vector<SlotExpression>{{3, 0}, {4, 0}, {5, 0}}));
    }
  }
  ModularPatch patch = graph();
  const ParameterKey cutoff = slot_key(NodeKindCode::LadderFilter, 0);
  // Two routes to one parameter must merge into a single expression. Node 5 is listed first on
  // purpose, so finding node 1 as the first term shows that terms are sorted by source.
  patch.modulation_routes = {route(5, 2, cutoff, {0.25f}), route(1, 2, cutoff, {0.5f})};
  const Wired w = wire(patch);
  ASSERT_TRUE(w.result);
  const PlannedModulation& m = w.nodes[1].modulation;
  ASSERT_EQ(m.expressions.size(), 1u);
  ASSERT_EQ(m.expressions[0].terms.size(), 2u);  // one sum, source node 1 first
  EXPECT_EQ(m.expressions[0].terms[0].source_slot, w.nodes[0].first_output);
}

// A unison node widens its per-oscillator outputs (2 on) only while a cable or a route of
// the program reads one; its two sums (0, 1) do not count.
TEST(Wiring, UnisonOscillatorOutputsAreUsedWhereACableOrRouteReadsOne) {
  struct FlagCase {
    const char* what;
    std::uint32_t port;
    bool routed;
    bool used;
  };
  // With 4 oscillators the outputs are ports 0 and 1 for the sums and 2 to 5 for the oscillators,
  // so ports 1, 2 and 5 test the edges of that range.
  for (const FlagCase& c : {FlagCase{"the left sum cabled", 0, false, false},
                            FlagCase{"the right sum cabled", 1, false, false},
                            FlagCase{"the first oscillator cabled", 2, false, true},
                            FlagCase{"the last oscillator cabled", 5, false, true},
                            FlagCase{"the left sum routed", 0, true, false},
                            FlagCase{"an oscillator routed", 3, true, true}}) {
    SCOPED_TRACE(c.what);
    ModularPatch patch = graph();
    // Appended as the eighth node, hence index 7 in the check below.
    patch.nodes.push_back(node_of(8, NodeKindCode::Unison, 4));
    if (c.routed) {
      patch.modulation_routes = {
          ModulationRoute{{NodeId{8}, c.port},
                          {NodeId{2}, slot_key(NodeKindCode::LadderFilter, 0)},
                          MappingValue{1.0f},
                          MappingValue{0.0f}}};
    } else {
      patch.cables = {cable(8, c.port, 3, 0)};
    }
    const Wired w = wire(patch);
    ASSERT_TRUE(w.result);
    EXPECT_EQ(w.nodes[7].oscillator_outputs_used, c.used);
  }
}

TEST(Wiring, ClockFlagsFollowTheirPorts) {
  struct FlagCase {
    Cable cable;
    bool trigonometric;
    bool clocked;
  };
  // Rows come in pairs that differ only by port: clock output 2 sets the trigonometric flag and
  // output 1 does not; sequencer input 0 counts as clocked and input 1 does not. Both flags are
  // checked in each row, so setting the wrong one also fails.
  for (const FlagCase& c : {FlagCase{cable(6, 2, 2, 0), true, false},
                            FlagCase{cable(6, 1, 2, 0), false, false},
                            FlagCase{cable(1, 0, 7, 0), false, true},
                            FlagCase{cable(1, 0, 7, 1), false, false}}) {
    ModularPatch patch = graph();
    patch.cables = {c.cable};
    const Wired w = wire(patch);
    ASSERT_TRUE(w.result);
    EXPECT_EQ(w.nodes[5].trigonometric_outputs_used, c.trigonometric);
    EXPECT_EQ(w.nodes[6].clock_connected, c.clocked);
  }
}

}  // namespace
}  // namespace synth
