#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "stereo_sample.h"
#include "synth/grain_cloud.h"

namespace {

using namespace synth;

using bench::stereo_sample;

// A playing cloud: grains launched at 1000 per second with 100 ms windows keep all 64
// slots busy; range 0 reads every grain at the sample's own pitch, range 1 spreads the
// pitches over an octave each way (every read blends two bandwidth blocks and half of
// them two levels). Both carry a window memo, as compiled patches do.
void BM_GrainCloudBlock512(benchmark::State& state) {
  const PreparedSample s = stereo_sample(1 << 18);
  GrainResources r;
  r.capacity = 64;
  r.slots.resize(64);
  GrainCloud cloud(s.levels, 48000.0, std::move(r), 11,
                   GrainWindowCache::create(8, 8192, 8191, nullptr));
  GrainSettings g;
  g.density = 1000.0f;
  g.duration = 100.0f;
  g.position_spread = 0.4f;
  g.pan_spread = 1.0f;
  g.pitch_spread = state.range(0) == 0 ? 0.0f : 1200.0f;
  for (int n = 0; n < 9600; ++n) cloud.step(g, 1.0, true, false);
  constexpr int kBlock = 512;
  double grains = 0.0;
  for (auto _ : state) {
    float sum = 0.0f;
    for (int n = 0; n < kBlock; ++n) {
      const GrainStep step = cloud.step(g, 1.0, true, false);
      sum += step.left;
      grains += static_cast<double>(step.active);
    }
    benchmark::DoNotOptimize(sum);
  }
  const double samples = static_cast<double>(state.iterations()) * kBlock;
  state.counters["grains"] = grains / samples;
  state.counters["per_sample"] =
      benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(static_cast<std::int64_t>(samples));
}
BENCHMARK(BM_GrainCloudBlock512)->ArgName("pitch_spread")->Arg(0)->Arg(1)->Unit(
    benchmark::kMicrosecond);

}  // namespace
