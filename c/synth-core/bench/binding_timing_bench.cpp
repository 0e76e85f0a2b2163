/*
 * Times the timing planner on a fixed graph of 256 nodes. The graph is built once before the timed
 * loop, which then plans the same constant input again and again.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "synth/binding_timing.h"

namespace {

// 256 nodes: chains of a late oscillator, an Lfo and a mixer that also reads the previous
// mixer, so every mixer aligns a delayed cable and the epochs settle in one pass.
std::vector<synth::TimingNode> patch_256(std::size_t& slots) {
  using synth::NodeKind;
  using synth::NodeKindCode;
  std::vector<synth::TimingNode> nodes;
  slots = 0;
  auto add = [&](NodeKindCode code, std::uint8_t latency_class) {
    synth::TimingNode node;
    node.kind = NodeKind{code, 1};
    node.latency_class = latency_class;
    // Output slots are numbered consecutively across nodes, and the running total becomes the next
    // node's first slot. Inputs therefore refer to slot numbers, not node indexes.
    node.first_slot = slots;
    node.slot_count = node.kind.output_ports().size();
    node.inputs.resize(node.kind.input_ports().size());
    slots += node.slot_count;
    nodes.push_back(node);
    return nodes.size() - 1;
  };
  std::size_t previous = add(NodeKindCode::Lfo, 0);
  // From one node, 84 rounds of three reach 253. Two constants and the output then bring the total
  // to exactly 256. Oscillator latency classes alternate 2, 1, 2 and so on.
  while (nodes.size() + 3 < 256) {
    const auto osc = add(NodeKindCode::Oscillator, static_cast<std::uint8_t>(1 + nodes.size() % 2));
    const auto lfo = add(NodeKindCode::Lfo, 0);
    const auto mixer = add(NodeKindCode::Mixer, 0);
    nodes[mixer].inputs[0].push_back(nodes[osc].first_slot);
    nodes[mixer].inputs[1].push_back(nodes[lfo].first_slot);
    nodes[mixer].inputs[2].push_back(nodes[previous].first_slot);
    previous = mixer;
  }
  while (nodes.size() < 255) add(NodeKindCode::Constant, 0);
  const auto out = add(NodeKindCode::Output, 0);
  nodes[out].inputs[0].push_back(nodes[previous].first_slot);
  return nodes;
}

void plan_binding_timing_256(benchmark::State& state) {
  std::size_t slots = 0;
  const auto nodes = patch_256(slots);
  for (auto _ : state) {
    // The output was added last, so its index is size minus one.
    auto plan = synth::plan_binding_timing(nodes, slots, nodes.size() - 1);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(plan_binding_timing_256);

}  // namespace
