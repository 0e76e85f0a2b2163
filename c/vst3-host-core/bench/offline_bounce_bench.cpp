// Offline bounce through a pass-through processor: the cost of the block loop
// itself (de-interleave, write-back, progress) in frames per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "vst3host/offline_render.h"

namespace {

class PassThrough : public vst3host::OfflineProcessor {
 public:
  std::expected<void, vst3host::Vst3HostError> bounce(std::span<float> left,
                                                      std::span<float> right) override {
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    return {};
  }
  bool bounce_still_valid() const override { return true; }
  std::uint32_t latency_samples() const override { return 0; }
};

void BM_OfflineBouncePassThrough(benchmark::State& state) {
  const auto frames = static_cast<std::size_t>(state.range(0));
  const auto latency = static_cast<std::uint32_t>(state.range(1));
  std::vector<float> samples(2 * frames, 0.25f);
  PassThrough processor;
  for (auto _ : state) {
    std::atomic<std::uint32_t> percent{0};
    auto r = vst3host::bounce_interleaved(processor, samples, latency, percent);
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * frames));
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * frames),
                                                  benchmark::Counter::kIsRate);
}
// Five minutes of 44.1 kHz stereo, without and with a plug-in latency.
BENCHMARK(BM_OfflineBouncePassThrough)->Args({44100 * 300, 0})->Args({44100 * 300, 4410});

}  // namespace
