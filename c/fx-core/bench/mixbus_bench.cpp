// The mix-bus stages over one second of stereo noise at 48 kHz, each alone and
// all together (goal for the four together: at most 20 ms per second of audio);
// the whole chain monitored, idle and gliding (goal: at most 50 ms per second,
// 5 % of real time), its limiter and the loudness meter.

#include <benchmark/benchmark.h>

#include <vector>

#include "fx/loudness/loudness_meter.h"
#include "fx/mixbus/colour_stage.h"
#include "fx/mixbus/mix_chain.h"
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

// The whole chain.

Patch busy_patch(unsigned factory) {
  Patch p = factory_patches()[factory];
  p.set_param(kSaturationMix, 60);
  p.set_param(kLimiterEnabled, 1);
  p.set_param(kGain, 6);
  return p;
}

// Idle: a fixed patch. Gliding: a new target every 100 ms, so that a glide is
// always running and the stages are retuned every 8 frames.
void run_chain(benchmark::State& state, bool gliding) {
  auto chain = MixChain::create(double(kRate), busy_patch(9));
  chain->set_listen(true, ListenMode::Normal);
  const Noise& n = noise();
  unsigned flip = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < n.left.size(); ++i) {
      if (gliding && i % 4800 == 0) chain->set_patch(busy_patch(9 + 20 * (++flip % 2)));
      benchmark::DoNotOptimize(chain->process_monitored({n.left[i], n.right[i]}));
    }
  }
  state.SetItemsProcessed(state.iterations() * 48000);
}

void BM_MixChainMonitoredIdleSecond(benchmark::State& state) {
  run_chain(state, false);
}
void BM_MixChainMonitoredGlidingSecond(benchmark::State& state) {
  run_chain(state, true);
}

// A full-scale sine keeps the predictor's exact step running on every frame.
void BM_MixLimiterFullScaleSineSecond(benchmark::State& state) {
  Limiter limiter(kRate, {});
  const std::vector<float> x = testing_support::sine(997, kRate, 48000, 1.0);
  for (auto _ : state) {
    for (float v : x) benchmark::DoNotOptimize(limiter.process({v, v}));
  }
  state.SetItemsProcessed(state.iterations() * 48000);
}

void BM_LoudnessMeterPush(benchmark::State& state) {
  fx::loudness::LoudnessMeter meter{double(kRate)};
  const Noise& n = noise();
  std::size_t i = 0;
  for (auto _ : state) {
    meter.push(n.left[i], n.right[i]);
    if (meter.pending_frames() == meter.hop()) meter.end_hop();
    i = i + 1 == n.left.size() ? 0 : i + 1;
  }
}

// One hop end with a full history and a gate that takes every block.
void BM_LoudnessMeterEndHop(benchmark::State& state) {
  fx::loudness::LoudnessMeter meter{double(kRate)};
  double level = 0.01;
  for (auto _ : state) {
    meter.push(level, level);
    meter.end_hop();
    level = level > 0.5 ? 0.01 : level * 1.01;
  }
}

BENCHMARK(BM_MixChainMonitoredIdleSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixChainMonitoredGlidingSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixLimiterFullScaleSineSecond)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoudnessMeterPush);
BENCHMARK(BM_LoudnessMeterEndHop);

}  // namespace
