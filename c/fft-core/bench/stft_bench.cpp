// Spectra per second of audio at the chord path's geometry: 16384-point frames
// every tenth of a second at 44.1 kHz.
#include <benchmark/benchmark.h>

#include "fft/stft_spectrum.h"
#include "testing/signals.h"

namespace {

void BM_StftSecondOfAudio16384(benchmark::State& state) {
  const auto signal = testing_support::noise(44100, 7, 0.5);
  const auto stft = *fft::StftSpectrum::create(16384);
  for (auto _ : state) {
    auto frames = stft.analyze(signal, {16384, 4410, 44100});
    benchmark::DoNotOptimize(frames);
  }
  state.SetItemsProcessed(state.iterations() * 10);  // frames
}
BENCHMARK(BM_StftSecondOfAudio16384)->Unit(benchmark::kMillisecond);

void BM_StftOneFrame16384(benchmark::State& state) {
  const auto signal = testing_support::noise(16384, 3, 0.5);
  const auto stft = *fft::StftSpectrum::create(16384);
  for (auto _ : state) benchmark::DoNotOptimize(stft.magnitudes(signal, 16384));
}
BENCHMARK(BM_StftOneFrame16384)->Unit(benchmark::kMicrosecond);

}  // namespace
