#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "filter/vector_math.h"
#include "stereo_sample.h"
#include "synth/grain_cloud.h"
#include "synth/physical_noise.h"
#include "synth/sample_playback.h"
#include "synth/unison_voice.h"

namespace {

using namespace synth;

using bench::stereo_sample;

// 64 slots born by triggers with spread positions at the sample's own pitch; with
// `every_fourth_idle` the slots 3, 7, ... get 1 ms grains that end before timing starts, so no
// group of four is complete and every read is a single one.
GrainCloud grain_template(const PreparedSample& s, bool every_fourth_idle) {
  GrainResources r;
  r.capacity = 64;
  r.slots.resize(64);
  GrainCloud cloud(s.levels, 48000.0, std::move(r), 11, GrainWindowCache::create(0, 0, 0, {}));
  GrainSettings g;
  g.density = 0.0f;
  g.position_spread = 1.0f;
  g.pan_spread = 1.0f;
  for (int k = 0; k < 64; ++k) {
    g.duration = every_fourth_idle && k % 4 == 3 ? 1.0f : 2000.0f;
    cloud.step(g, 1.0, false, true);
    cloud.step(g, 1.0, false, false);
  }
  g.duration = 2000.0f;
  for (int n = 0; n < 100; ++n) cloud.step(g, 1.0, false, false);
  return cloud;
}

void grain_steps(benchmark::State& state, bool every_fourth_idle) {
  const PreparedSample s = stereo_sample(1 << 18);
  const GrainCloud templ = grain_template(s, every_fourth_idle);
  GrainCloud cloud = templ;
  GrainSettings g;
  g.density = 0.0f;
  constexpr int kSteps = 1000;
  const double grains = static_cast<double>(templ.counters().active);
  for (auto _ : state) {
    cloud.copy_from(templ);
    float sum = 0.0f;
    for (int n = 0; n < kSteps; ++n) sum += cloud.step(g, 1.0, false, false).left;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["grains"] = grains;
  state.counters["ns_per_grain_step"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kSteps * grains,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(state.iterations() * kSteps);
}

// GrainCloud::step with 64 active grains, every group read by one eight-lane batch.
void BM_GrainCloudStep64Batched(benchmark::State& state) {
  grain_steps(state, false);
}
BENCHMARK(BM_GrainCloudStep64Batched)->Unit(benchmark::kMicrosecond);

// GrainCloud::step with 48 active grains in a 3-of-4 pattern: single reads only.
void BM_GrainCloudStep48SingleReads(benchmark::State& state) {
  grain_steps(state, true);
}
BENCHMARK(BM_GrainCloudStep48SingleReads)->Unit(benchmark::kMicrosecond);

// SamplePlayback::step: a forward loop with a 20 ms seam at 1.3x speed.
void BM_SamplePlaybackStep(benchmark::State& state) {
  const PreparedSample s = stereo_sample(1 << 16);
  SamplePlayback p(s.levels, 48000.0);
  SamplePlaybackControls c;
  c.mode = 1;
  c.loop_overlap = 20.0f;
  p.step(c, 1.3, 0.0f, true, false);
  for (auto _ : state) {
    const PlaybackStep r = p.step(c, 1.3, 0.0f, true, false);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SamplePlaybackStep);

// UnisonVoice::render_sample with 16 oscillators per waveform.
void BM_UnisonRender16(benchmark::State& state) {
  UnisonVoice v(48000.0f, static_cast<Waveform>(state.range(0)), 16);
  const std::vector<UnisonOscillatorControls> o(16);
  const UnisonControls c;
  for (auto _ : state) {
    const UnisonFrame f = v.render_sample(220.0f, 0.0f, 0.0f, c, o);
    benchmark::DoNotOptimize(f);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnisonRender16)->DenseRange(0, 3);

// The same with counts that fill the vectors of the oscillators' step or leave the last
// one part-filled (4 lanes on the baseline, 8 on AVX): waveform x count x road (1: the
// wide one where the processor has it, 0: the baseline).
void BM_UnisonRenderCount(benchmark::State& state) {
  if (!filter::choose_vector_math_road(state.range(2) != 0)) {
    state.SkipWithError("no wide road here");
    filter::choose_vector_math_road(true);
    return;
  }
  const auto count = static_cast<std::size_t>(state.range(1));
  UnisonVoice v(48000.0f, static_cast<Waveform>(state.range(0)), count);
  const std::vector<UnisonOscillatorControls> o(count);
  const UnisonControls c;
  for (auto _ : state) {
    const UnisonFrame f = v.render_sample(220.0f, 0.0f, 0.0f, c, o);
    benchmark::DoNotOptimize(f);
  }
  state.SetItemsProcessed(state.iterations());
  filter::choose_vector_math_road(true);
}
BENCHMARK(BM_UnisonRenderCount)->ArgsProduct({{1, 2, 3}, {1, 3, 4, 5, 8, 9, 12, 16}, {1, 0}});

// PhysicalNoiseSpectrum::process with 32 sections.
void BM_PhysicalNoiseProcess32(benchmark::State& state) {
  PhysicalNoiseSpectrum s(48000.0f, 32, NoiseSpectrumParameters{});
  WhiteNoise white;
  for (auto _ : state) benchmark::DoNotOptimize(s.process(white.next()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicalNoiseProcess32);

// PhysicalNoiseSpectrum::retune with 32 sections: range 0 changes the slope (the design
// memory is reused), range 1 moves an edge (the centres are laid out again).
void BM_PhysicalNoiseRetune32(benchmark::State& state) {
  PhysicalNoiseSpectrum s(48000.0f, 32, NoiseSpectrumParameters{});
  const bool edges = state.range(0) == 1;
  NoiseSpectrumParameters a;
  NoiseSpectrumParameters b = a;
  if (edges) {
    b.low_edge = 30.0f;
  } else {
    b.slope = -4.0f;
  }
  bool flip = false;
  for (auto _ : state) {
    s.retune(flip ? a : b);
    flip = !flip;
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PhysicalNoiseRetune32)->Arg(0)->Arg(1);

}  // namespace
