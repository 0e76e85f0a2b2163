// Binding the caller's stereo block into the host buffers and copying the main output
// back: the host's own cost around every process call.
#include <benchmark/benchmark.h>

#include <vector>

#include "vst3host/host_buffers.h"

namespace {

void BM_BindAndCopyBack(benchmark::State& state) {
  constexpr std::size_t kFrames = 4096;
  const auto channels = static_cast<std::uint64_t>(state.range(0));
  vst3host::HostAudioBuffers buffers;
  buffers.build({{{channels, true}}, {{channels, true}}}, kFrames);
  const std::vector<float> left(kFrames, 0.25f), right(kFrames, -0.25f);
  std::vector<float> out_left(kFrames), out_right(kFrames);
  for (auto _ : state) {
    const vst3host::BoundBuses bound = buffers.bind(left, right, kFrames);
    benchmark::DoNotOptimize(bound.outputs);
    benchmark::ClobberMemory();
    buffers.copy_back(out_left, out_right, kFrames);
    benchmark::DoNotOptimize(out_left.data());
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations() * kFrames),
                                                  benchmark::Counter::kIsRate);
}
// Stereo and 6-channel main buses, one 4096-frame block.
BENCHMARK(BM_BindAndCopyBack)->Arg(2)->Arg(6);

}  // namespace
