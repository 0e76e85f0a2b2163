// Imposing a clip gain curve of 600 note spans on five minutes of mono audio at 48 kHz.

#include <benchmark/benchmark.h>

#include <vector>

#include "ludmark/service/render/gain.h"

namespace {

void BM_GainCurveApply(benchmark::State& state) {
  constexpr std::uint64_t kFrames = 5 * 60 * 48000;
  constexpr std::uint64_t kNotes = 600;
  constexpr std::uint64_t kSlot = kFrames / kNotes;
  ludmark::GainCurve curve;
  for (std::uint64_t i = 0; i < kNotes; ++i) {
    // A slot is 14,400,000 / 600 = 24,000 frames; each span fills the first 18,000 and leaves
    // 6,000 uncovered.
    curve.spans.push_back({i * kSlot, i * kSlot + kSlot * 3 / 4, i % 3 == 0 ? 0.0f : 0.8f});
  }
  const pcm::AudioBuffer source(pcm::ChannelLayout::mono(), std::vector<float>(kFrames, 0.5f), 48000);
  for (auto _ : state) {
    state.PauseTiming();
    // The curve is applied in place, so each pass needs a fresh copy or the gains would pile up;
    // the timer is paused so that copying does not count.
    pcm::AudioBuffer buffer = source;
    state.ResumeTiming();
    curve.apply(buffer, 0, 48000);
    benchmark::DoNotOptimize(buffer.samples.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames));
}
BENCHMARK(BM_GainCurveApply)->Unit(benchmark::kMillisecond);

}  // namespace
