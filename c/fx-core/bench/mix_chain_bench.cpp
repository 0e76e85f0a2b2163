// The whole mix chain, its limiter and the loudness meter per second of 48 kHz
// stereo (goal for the monitored chain: at most 50 ms per second of audio, 5 %
// of real time, idle or gliding).

#include <benchmark/benchmark.h>

#include <vector>

#include "fx/loudness/loudness_meter.h"
#include "fx/mixbus/mix_chain.h"
#include "testing/signals.h"

namespace {

using namespace fx::mixbus;

constexpr double kRate = 48000;

struct Noise {
  std::vector<float> left = testing_support::noise(48000, 1, 0.5);
  std::vector<float> right = testing_support::noise(48000, 2, 0.5);
};

const Noise& noise() {
  static const Noise n;
  return n;
}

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
  auto chain = MixChain::create(kRate, busy_patch(9));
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
  Limiter limiter(float(kRate), {});
  const std::vector<float> x = testing_support::sine(997, kRate, 48000, 1.0);
  for (auto _ : state) {
    for (float v : x) benchmark::DoNotOptimize(limiter.process({v, v}));
  }
  state.SetItemsProcessed(state.iterations() * 48000);
}

void BM_LoudnessMeterPush(benchmark::State& state) {
  fx::loudness::LoudnessMeter meter(kRate);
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
  fx::loudness::LoudnessMeter meter(kRate);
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
