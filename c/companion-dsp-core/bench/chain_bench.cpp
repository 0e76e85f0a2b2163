// The companion chain on 512-frame stereo blocks, as the plug-in's block output
// runs it. Arguments: preset, sample rate. The "per_frame" counter (seconds) is
// the figure to read.

#include <benchmark/benchmark.h>

#include <vector>

#include "companion/chain.h"
#include "testing/signals.h"

namespace {

constexpr std::size_t kFrames = 512;

void BM_CompanionChain(benchmark::State& state) {
  companion::CompanionChain chain(static_cast<float>(state.range(1)));
  chain.select_preset(static_cast<std::size_t>(state.range(0)));
  const auto input_left = testing_support::noise(kFrames, 3, 0.5);
  const auto input_right = testing_support::noise(kFrames, 4, 0.5);
  std::vector<float> left(kFrames), right(kFrames);
  for (auto _ : state) {
    std::copy(input_left.begin(), input_left.end(), left.begin());
    std::copy(input_right.begin(), input_right.end(), right.begin());
    chain.process(left, right);
    benchmark::DoNotOptimize(left.data());
    benchmark::DoNotOptimize(right.data());
    benchmark::ClobberMemory();
  }
  const auto frames = static_cast<double>(state.iterations()) * kFrames;
  state.SetItemsProcessed(static_cast<std::int64_t>(frames));
  state.SetLabel(std::string(companion::chain_presets()[state.range(0)].name));
  state.counters["per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompanionChain)->ArgsProduct({benchmark::CreateDenseRange(0, 16, 1), {48000, 96000}});

}  // namespace
