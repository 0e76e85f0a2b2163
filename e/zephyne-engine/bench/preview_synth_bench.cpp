#include <benchmark/benchmark.h>

#include <vector>

#include "zephyne/service/preview_synth.h"

namespace {

// The twelve-sample bank rendered for a rate, as a rate change does it.
void BM_PreviewBank(benchmark::State& state) {
  const auto rate = static_cast<std::uint32_t>(state.range(0));
  for (auto _ : state) {
    zephyne::PreviewSynth synth(rate);
    benchmark::DoNotOptimize(synth.bank_size());
  }
}
BENCHMARK(BM_PreviewBank)->Arg(48000)->Arg(384000)->Unit(benchmark::kMillisecond);

// One 512-frame block with all sixteen voices sounding, at 48 kHz. The block lasts
// 10.7 ms; the aim is below 1 % of it, 107 us.
void BM_PreviewRender(benchmark::State& state) {
  zephyne::PreviewSynth synth(48000);
  std::vector<float> left(512, 0.0f), right(512, 0.0f);
  const std::uint8_t keys[] = {36, 38, 42, 46, 44, 51, 49, 50, 47, 43, 37, 53, 57, 59, 55, 52};
  for (auto _ : state) {
    state.PauseTiming();
    synth.silence();
    for (std::uint8_t k : keys) synth.note_on(k, 100);
    state.ResumeTiming();
    synth.render(left, right, 0.78f);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
  }
}
BENCHMARK(BM_PreviewRender)->Unit(benchmark::kMicrosecond);

}  // namespace
