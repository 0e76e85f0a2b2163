// The real-time paths of a hosted instance behind its shared handle, on 512-frame
// blocks through a pass-through instance of the test plug-in: one block through
// SharedPlugin::process_block (fully wet, and mixed with its dry copy), and the master
// insert's processor with and without a delay line.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_bundle.h"
#include "vst3host/master_insert.h"
#include "vst3host/module_registry.h"
#include "vst3host/shared_plugin.h"

namespace {

using namespace vst3host;

constexpr std::size_t kFrames = 512;

std::optional<SharedPlugin> open_shared(const BenchBundle& b, benchmark::State& state) {
  auto module = SharedModule::load(b.bundle.module);
  auto classes = list_factory_classes((*module)->factory(), b.bundle.bundle, b.bundle.module, {});
  auto plugin =
      HostedPlugin::create(*module, classes->at(0), "Tamblin", {48000, kMasterChunkFrames, false});
  if (!plugin) {
    state.SkipWithError(to_string(plugin.error()).c_str());
    return std::nullopt;
  }
  return SharedPlugin(std::move(*plugin));
}

// Argument: wet level in percent.
void BM_SharedProcessBlock(benchmark::State& state) {
  BenchBundle b(R"({"instance": {"process": {"record": false}}})");
  auto shared = open_shared(b, state);
  if (!shared) return;
  shared->set_wet(static_cast<float>(state.range(0)) / 100.0f);
  std::vector<float> left(kFrames, 0.25f), right(kFrames, -0.25f);
  std::vector<float> dry_left(kMasterChunkFrames), dry_right(kMasterChunkFrames);
  const HostTransport transport{48000, 120, 0, 0.0, 4, 4, true};
  for (auto _ : state) {
    auto r = shared->process_block(left, right, dry_left, dry_right, transport);
    benchmark::DoNotOptimize(r);
  }
  state.counters["blocks/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SharedProcessBlock)->Arg(100)->Arg(50);

// Argument: the insert's latency in frames.
void BM_MasterInsertProcess(benchmark::State& state) {
  BenchBundle b(R"({"instance": {"process": {"record": false}}})");
  auto shared = open_shared(b, state);
  if (!shared) return;
  MasterInsertProcessor processor(*shared, static_cast<std::uint32_t>(state.range(0)));
  std::vector<float> left(kFrames, 0.25f), right(kFrames, -0.25f);
  for (auto _ : state) {
    processor.process(left, right, {});
    benchmark::DoNotOptimize(left.data());
  }
  state.counters["blocks/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MasterInsertProcess)->Arg(0)->Arg(1024);

}  // namespace
