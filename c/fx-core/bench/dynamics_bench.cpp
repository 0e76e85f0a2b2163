/*
 * Times the stereo dynamics stage frame by frame on a near full-scale sine, with the compressor
 * off and then on; the stage keeps its state across iterations.
 */
#include <benchmark/benchmark.h>

#include "fx/dynamics_stage.h"
#include "testing/signals.h"

namespace {

void BM_DynamicsStagePerSample(benchmark::State& state) {
  fx::DynamicsStageSettings settings;
  settings.compressor_enabled = state.range(0) != 0;
  fx::DynamicsStage stage(48000.0f, settings);
  const auto input = testing_support::sine(220.0, 48000.0, 4096, 0.99);
  for (auto _ : state) {
    for (float x : input) {
      float l = x, r = -x;
      stage.process(l, r);
      benchmark::DoNotOptimize(l);
      benchmark::DoNotOptimize(r);
    }
  }
  // Items are stereo frames, 4096 per iteration.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_DynamicsStagePerSample)->Arg(0)->Arg(1);

}  // namespace
