/*
 * Times the whole tempo analysis on a synthetic mono take, which is built before the timed loop so
 * that its cost is not counted.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "bpm/beat_grid.h"

namespace {

// Decaying notes every 0.6 s at 22,050 Hz for the given length.
pcm::AudioBuffer take(double seconds) {
  std::vector<float> x(static_cast<std::size_t>(seconds * 22050), 0.0f);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / 22050.0;
    // Restarts both the decay and the sine every 0.6 s, which makes 100 onsets a minute, inside
    // the 60 to 168 range passed below.
    const double local = std::fmod(t, 0.6);
    x[i] = static_cast<float>(0.3 * std::exp(-8.0 * local) *
                              std::sin(2 * std::numbers::pi * 261.6 * local));
  }
  return pcm::AudioBuffer(pcm::ChannelLayout::mono(), std::move(x), 22050);
}

void BM_AnalyzeTempo(benchmark::State& state) {
  const pcm::AudioBuffer audio = take(static_cast<double>(state.range(0)));
  for (auto _ : state) {
    auto a = bpm::grid::analyze_tempo(audio, {60.0f, 168.0f});
    benchmark::DoNotOptimize(a);
  }
}
// The arguments are seconds of audio, 3 and 30 minutes, each analysed once.
BENCHMARK(BM_AnalyzeTempo)->Arg(180)->Arg(1800)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
