// Spectra per second of audio at the chord path's geometry: 16384-point frames
// every tenth of a second at 44.1 kHz.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "fft/radix2.h"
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

namespace {

// The vocoder's transform size: the recursive definition against the plan that
// reproduces it bit for bit.
void BM_Radix2Recursive2048(benchmark::State& state) {
  const auto input = testing_support::noise(2048, 5, 0.5);
  std::vector<float> re(2048), im(2048);
  for (auto _ : state) {
    re = input;
    std::fill(im.begin(), im.end(), 0.0f);
    fft::radix2_fft_recursive(re, im, -1.0f);
    benchmark::DoNotOptimize(re.data());
  }
}
BENCHMARK(BM_Radix2Recursive2048)->Unit(benchmark::kMicrosecond);

void BM_Radix2Plan2048(benchmark::State& state) {
  const auto input = testing_support::noise(2048, 5, 0.5);
  std::vector<float> re(2048), im(2048);
  const fft::Radix2Plan plan(2048);
  for (auto _ : state) {
    re = input;
    std::fill(im.begin(), im.end(), 0.0f);
    plan.transform(re, im, false);
    benchmark::DoNotOptimize(re.data());
  }
}
BENCHMARK(BM_Radix2Plan2048)->Unit(benchmark::kMicrosecond);

}  // namespace
