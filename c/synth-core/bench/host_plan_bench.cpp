// The modular host's work on a UI-thread preset switch: the host plan, the prepared
// resources and both parameter matrices of a compiled wavetable patch at 48 kHz and
// render quality 2, with the bytes its prepared resources reserve. (The factory presets are
// all the initial, empty patch until their builders exist, so they have no figure yet.)

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "synth/host_plan.h"
#include "synth/parameter_matrix.h"
#include "synth/prepared_resources.h"
#include "synth/program.h"

namespace {

using namespace synth;

ModularPatch wavetable_patch() {
  ModularPatch patch;
  WavetableBank bank;
  bank.id = 1;
  for (int f = 0; f < 4; ++f) {
    std::vector<float> frame(2048);
    for (std::size_t i = 0; i < frame.size(); ++i)
      frame[i] = static_cast<float>(std::sin(6.283185307179586 * (f + 1) * i / 2048.0) * 0.5);
    bank.frames.push_back(std::move(frame));
  }
  patch.wavetable_banks = {bank};
  ModularPatchNode source;
  source.id = NodeId{1};
  source.kind.code = NodeKindCode::Wavetable;
  source.kind.asset = 1;
  source.phase_source_law = PhaseSourceLaw::Moment20;
  ModularPatchNode output;
  output.id = NodeId{2};
  output.kind.code = NodeKindCode::Output;
  patch.nodes = {source, output};
  patch.output_node = NodeId{2};
  patch.cables.push_back(Cable{{NodeId{1}, 0}, {NodeId{2}, 0}});
  patch.render_quality = 2;
  patch.schema_version = 33;
  return patch;
}

void switch_preset(const Program& program, benchmark::State& state) {
  auto plan = plan_host(program, 48000.0f, {});
  if (!plan) {
    state.SkipWithError("host plan failed");
    return;
  }
  const ConsumedLayout layout{program.layout.nodes.size(), program.layout.nodes.size(),
                              program.wavetables.size()};
  const PreparedResources resources =
      PreparedResources::build(plan->resources, layout, dsp::ResourceCredit::unlimited());
  const MatrixLayout rows = matrix_layout(program);
  const float rate = plan->resources.internal_rate;
  const ParameterMatrix built = build_matrix(program, rows, rate);
  const ParameterMatrix effective = effective_matrix(program, rows, built, plan->macros, rate);
  benchmark::DoNotOptimize(resources);
  benchmark::DoNotOptimize(effective);
}

void BM_HostPlanResourcesMatrices(benchmark::State& state) {
  auto program = compile_patch(wavetable_patch());
  if (!program) {
    state.SkipWithError(std::string(program.error().message()).c_str());
    return;
  }
  for (auto _ : state) switch_preset(**program, state);
  auto plan = plan_host(**program, 48000.0f, {});
  state.counters["reserved_bytes"] = static_cast<double>(plan->resources.total.bytes);
}
BENCHMARK(BM_HostPlanResourcesMatrices)->Unit(benchmark::kMicrosecond);

}  // namespace
