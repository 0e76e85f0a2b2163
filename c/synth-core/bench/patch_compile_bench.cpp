// The first compile stages of a large patch: validation and the node plan of 128 nodes and
// 512 cables; asset planning of an edited patch against its previous program and afresh.

#include <benchmark/benchmark.h>

#include <vector>

#include "synth/asset_plan.h"
#include "synth/node_plan.h"
#include "synth/patch_validation.h"
#include "synth/program.h"
#include "testing/allocation_counter.h"

namespace {

using namespace synth;

ModularPatch large_patch() {
  ModularPatch patch;
  const NodeKindCode kinds[] = {NodeKindCode::Oscillator, NodeKindCode::Filter, NodeKindCode::Vca,
                                NodeKindCode::Lfo};
  for (std::uint32_t i = 0; i < 127; ++i) {
    ModularPatchNode node;
    node.id = NodeId{127 - i};  // listed in reverse, so the plan sorts
    node.kind.code = kinds[i % 4];
    node.parameters.write_binary32(ParameterKeyCode::Level, 0, 0.5f);
    patch.nodes.push_back(std::move(node));
  }
  patch.nodes[0].kind.code = NodeKindCode::Oscillator;
  ModularPatchNode output;
  output.id = NodeId{500};
  output.kind.code = NodeKindCode::Output;
  patch.nodes.push_back(std::move(output));
  patch.output_node = NodeId{500};
  for (std::uint32_t i = 0; i < 512; ++i)
    patch.cables.push_back(Cable{{NodeId{1 + i % 127}, 0}, {NodeId{1 + (i * 7) % 127}, 0}});
  // Remove the authored Level from kinds that have none.
  for (ModularPatchNode& node : patch.nodes)
    if (!node.kind.parameter_spec(ParameterKey{ParameterKeyCode::Level, 0}))
      node.parameters = PatchParameters{};
  return patch;
}

void BM_ValidateAndPlanNodes(benchmark::State& state) {
  const ModularPatch patch = large_patch();
  const AssetPreparers preparers = AssetPreparers::standard();
  for (auto _ : state) {
    auto tuning = validate_patch(patch);
    auto plan = plan_nodes(patch, nullptr, nullptr, preparers);
    if (!tuning || !plan) state.SkipWithError("patch rejected");
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_ValidateAndPlanNodes);

ModularPatch bank_patch() {
  ModularPatch patch = large_patch();
  for (std::uint32_t b = 0; b < 4; ++b) {
    WavetableBank bank;
    bank.id = b;
    bank.frames.assign(4, std::vector<float>(2048, 0.125f * static_cast<float>(b)));
    patch.wavetable_banks.push_back(std::move(bank));
  }
  return patch;
}

// state.range(0): 1 plans against the previous program, 0 afresh.
void BM_PlanAssets(benchmark::State& state) {
  ModularPatch patch = bank_patch();
  const AssetPreparers preparers = AssetPreparers::standard();
  const auto planned = plan_assets(patch, nullptr, preparers);
  if (!planned) {
    state.SkipWithError("banks rejected");
    return;
  }
  const UnlimitedAssets& first = *planned;
  const ModularPatch earlier = patch;
  AssetReuseSource previous;
  previous.wavetable_definitions = earlier.wavetable_banks;
  previous.wavetables = first.wavetables;
  patch.wavetable_banks[3].frames[2][100] = 0.5f;  // one edited bank
  const bool reuse = state.range(0) == 1;
  for (auto _ : state) {
    auto plan = plan_assets(patch, reuse ? &previous : nullptr, preparers);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_PlanAssets)->Arg(0)->Arg(1);

// The whole driver on 128 nodes, 512 cables and 2048 routes; "peak_heap" is the most heap
// one compile holds at once (blocks as malloc sized them).
void BM_CompilePatch(benchmark::State& state) {
  ModularPatch patch = large_patch();
  const ParameterKey level{ParameterKeyCode::Level, 0};
  for (std::uint32_t i = 0; patch.modulation_routes.size() < 2048; ++i) {
    const std::uint32_t target = 1 + (i * 13) % 127;
    const ModularPatchNode* node = nullptr;
    for (const ModularPatchNode& n : patch.nodes)
      if (n.id.value == target) node = &n;
    if (!node->kind.parameter_spec(level)) continue;
    // Sources below their targets keep the graph free of cycles.
    const std::uint32_t source = 1 + (i * 7) % 127;
    if (source <= target) continue;
    patch.modulation_routes.push_back(ModulationRoute{{NodeId{source}, 0}, {NodeId{target}, level}});
  }
  auto kind_of = [&patch](std::uint32_t id) {
    for (const ModularPatchNode& n : patch.nodes)
      if (n.id.value == id) return n.kind;
    return NodeKind{};
  };
  patch.cables.clear();
  for (std::uint32_t i = 0; patch.cables.size() < 512; ++i) {
    const std::uint32_t from = 1 + (i * 5) % 127;
    const std::uint32_t to = 1 + (i * 11) % 127;
    if (from > to && !kind_of(from).output_ports().empty() && !kind_of(to).input_ports().empty())
      patch.cables.push_back(Cable{{NodeId{from}, 0}, {NodeId{to}, 0}});
  }
  std::size_t peak = 0;
  for (auto _ : state) {
    testing_support::AllocationCounter counter;
    auto program = compile_patch(patch);
    peak = counter.peak_bytes();
    if (!program) {
      state.SkipWithError(debug_text(program.error()).c_str());
      return;
    }
    benchmark::DoNotOptimize(program);
  }
  state.counters["peak_heap"] = static_cast<double>(peak);
}
BENCHMARK(BM_CompilePatch);

}  // namespace
