// The mix-bus stages over one second of stereo noise at 48 kHz, each alone and
// all together (goal for the four together: at most 20 ms per second of audio).

#include <benchmark/benchmark.h>

#include <vector>

#include "fx/mixbus/colour_stage.h"
#include "fx/mixbus/stereo_stages.h"
#include "fx/mixbus/tone_stage.h"
#include "testing/signals.h"

namespace {

using namespace fx::mixbus;

constexpr float kRate = 48000.0f;

// Every stage working: gains away from neutral, controls up, mixes on.
ParamValues busy_values() {
  Patch p = factory_patches()[9];
  p.set_param(kSaturationMix, 60);
  p.set_param(kSideAir, 2);
  return p.to_values();
}

struct Noise {
  std::vector<float> left = testing_support::noise(48000, 1, 0.5);
  std::vector<float> right = testing_support::noise(48000, 2, 0.5);
};

const Noise& noise() {
  static const Noise n;
  return n;
}

template <class Stage>
void run_stereo(benchmark::State& state) {
  Stage stage(kRate);
  stage.apply(busy_values());
  const Noise& n = noise();
  for (auto _ : state) {
    for (std::size_t i = 0; i < n.left.size(); ++i) {
      const StereoFrame out = stage.process({n.left[i], n.right[i]});
      benchmark::DoNotOptimize(out);
    }
  }
  state.SetItemsProcessed(state.iterations() * 48000);
}

template <class Stage>
void run_per_channel(benchmark::State& state) {
  Stage stage(kRate);
  stage.apply(busy_values());
  const Noise& n = noise();
  for (auto _ : state) {
    for (std::size_t i = 0; i < n.left.size(); ++i) {
      benchmark::DoNotOptimize(stage.process(0, n.left[i]));
      benchmark::DoNotOptimize(stage.process(1, n.right[i]));
    }
  }
  state.SetItemsProcessed(state.iterations() * 48000);
}

void BM_MixToneSecond(benchmark::State& state) {
  run_per_channel<ToneStage>(state);
}
void BM_MixColourSecond(benchmark::State& state) {
  run_per_channel<ColourStage>(state);
}
void BM_MixContourSecond(benchmark::State& state) {
  run_stereo<ContourStage>(state);
}
void BM_MixDynamicsSecond(benchmark::State& state) {
  run_stereo<DynamicsStage>(state);
}
void BM_MixImageSecond(benchmark::State& state) {
  run_stereo<ImageStage>(state);
}

// The chain's order: Tone, Contour, Dynamics, Colour, Image.
void BM_MixStagesTogetherSecond(benchmark::State& state) {
  const ParamValues values = busy_values();
  ToneStage tone(kRate);
  ContourStage contour(kRate);
  DynamicsStage dynamics(kRate);
  ColourStage colour(kRate);
  ImageStage image(kRate);
  tone.apply(values);
  contour.apply(values);
  dynamics.apply(values);
  colour.apply(values);
  image.apply(values);
  const Noise& n = noise();
  for (auto _ : state) {
    for (std::size_t i = 0; i < n.left.size(); ++i) {
      StereoFrame f{tone.process(0, n.left[i]), tone.process(1, n.right[i])};
      f = dynamics.process(contour.process(f));
      f = image.process({colour.process(0, f.left), colour.process(1, f.right)});
      benchmark::DoNotOptimize(f);
    }
  }
  state.SetItemsProcessed(state.iterations() * 48000);
}

BENCHMARK(BM_MixToneSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixColourSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixContourSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixDynamicsSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixImageSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixStagesTogetherSecond)->Unit(benchmark::kMillisecond);

}  // namespace
