// Eight stems of five minutes at 48 kHz mixed to stereo, with and without a peak
// ceiling (the ceiling sums every stem twice). Four stems share one stereo buffer
// and four one mono buffer, at different offsets, so the bench needs little memory.

#include <benchmark/benchmark.h>

#include <vector>

#include "mix/mixdown.h"
#include "testing/signals.h"

namespace {

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = std::size_t{kRate} * 300;

struct Stems {
  pcm::AudioBuffer stereo;
  pcm::AudioBuffer mono;
  std::vector<mix::MixdownStem> stems;

  Stems()
      : stereo(pcm::ChannelLayout::stereo(),
               testing_support::interleave({testing_support::sine(220.0, kRate, kFrames),
                                            testing_support::noise(kFrames, 3, 0.2)}),
               kRate),
        mono(pcm::ChannelLayout::mono(), testing_support::noise(kFrames, 7, 0.3), kRate) {
    for (int i = 0; i < 8; ++i)
      stems.push_back({i % 2 == 0 ? stereo : mono, (i - 4) * 12345,
                       mix::StemMix{0.3f + 0.1f * i, -0.8f + 0.2f * i}});
  }
};

void run(benchmark::State& state, std::optional<float> ceiling) {
  static const Stems fixture;
  mix::MixdownRequest request;
  request.stems = fixture.stems;
  request.start_frame = 0;
  request.end_frame = kFrames;
  request.sample_rate = kRate;
  request.peak_ceiling = ceiling;
  request.memory_budget = std::uint64_t{1} << 32;
  const pcm::CancelToken token;
  for (auto _ : state) {
    auto out = mix::render_mixdown(request, token);
    if (!out) state.SkipWithError("mixdown failed");
    benchmark::DoNotOptimize(out->audio.samples.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kFrames * 8));
}

void BM_Mixdown8Stems5Min(benchmark::State& state) {
  run(state, std::nullopt);
}
void BM_Mixdown8Stems5MinWithCeiling(benchmark::State& state) {
  run(state, 0.9f);
}

BENCHMARK(BM_Mixdown8Stems5Min)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mixdown8Stems5MinWithCeiling)->Unit(benchmark::kMillisecond);

}  // namespace
