/*
 * Times two routes from a group of input samples to a returned output, a free function on double
 * samples and a stage object on floats. Both keep their state across iterations.
 */
#include <benchmark/benchmark.h>

#include "synth/generator_return.h"

namespace {

// One output sample per iteration; the argument is the decimation mode (1: 2:1,
// 2: 4:1).
void BM_ReturnDecimate(benchmark::State& state) {
  const auto plan = synth::GeneratorReturnPlan::build();
  synth::ReturnDecimatorState rings{};
  const auto mode = static_cast<std::uint8_t>(state.range(0));
  double in[4] = {0.25, -0.5, 0.125, 0.75};
  for (auto _ : state) {
    benchmark::DoNotOptimize(synth::return_decimate(rings, plan, mode, in));
    // Flipping the first sample keeps successive inputs from being identical while the other three
    // stay fixed.
    in[0] = -in[0];
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_GraphReturnStage(benchmark::State& state) {
  synth::GraphReturnStage stage(static_cast<std::uint8_t>(state.range(0)), 79);
  float in[4] = {0.25f, -0.5f, 0.125f, 0.75f};
  for (auto _ : state) {
    benchmark::DoNotOptimize(stage.process(in));
    in[0] = -in[0];
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_ReturnDecimate)->ArgName("mode")->Arg(1)->Arg(2);
BENCHMARK(BM_GraphReturnStage)->ArgName("factor")->Arg(1)->Arg(2);
