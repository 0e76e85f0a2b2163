// Harmonic persistence per frame at the chord path's geometry (16384-point frames,
// 40 .. 5500 Hz at 44.1 kHz).
#include <benchmark/benchmark.h>

#include "testing/signals.h"
#include "tonality/harmonic_persistence.h"

namespace {

void BM_HarmonicPersistencePerFrame(benchmark::State& state) {
  constexpr std::size_t kN = 16384;
  const auto signal = testing_support::noise(44100, 5, 0.5);
  const auto frames = *(*fft::StftSpectrum::create(kN)).analyze(signal, {kN, 4410, 44100});
  const std::size_t lo = 40 * kN / 44100, hi = (5500 * kN + 44099) / 44100;
  for (auto _ : state) benchmark::DoNotOptimize(tonality::harmonic_persistence(frames, lo, hi));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}
BENCHMARK(BM_HarmonicPersistencePerFrame)->Unit(benchmark::kMillisecond);

}  // namespace
