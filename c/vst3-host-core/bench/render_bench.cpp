// The host's own cost of one 512-frame bounce through a pass-through instance of the
// test plug-in: binding, context, parameter queues (none, or 128 automation lanes
// with a ramp each), the process call and copying back.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_bundle.h"
#include "vst3host/hosted_plugin.h"
#include "vst3host/module_registry.h"

namespace {

using namespace vst3host;

void BM_BounceOverhead(benchmark::State& state) {
  constexpr std::size_t kFrames = 512;
  const auto lane_count = static_cast<std::size_t>(state.range(0));
  BenchBundle b(R"({"instance": {"process": {"record": false}}})");
  auto module = SharedModule::load(b.bundle.module);
  auto classes = list_factory_classes((*module)->factory(), b.bundle.bundle, b.bundle.module, {});
  auto plugin = HostedPlugin::create(*module, classes->at(0), "Tamblin", {48000, kFrames, false});
  if (!plugin) {
    state.SkipWithError(to_string(plugin.error()).c_str());
    return;
  }
  const std::vector<AutomationPoint> ramp = {{0, 0.0}, {kFrames - 1, 1.0}};
  std::vector<AutomationLane> lanes;
  for (std::size_t i = 0; i < lane_count; ++i)
    lanes.push_back({static_cast<std::uint32_t>(i), ramp});
  RenderRequest request;
  request.automation = std::span<const AutomationLane>(lanes);
  request.clock = HostTransport{48000, 120, 0, 0.0, 4, 4, true};
  std::vector<float> left(kFrames, 0.25f), right(kFrames, -0.25f);
  for (auto _ : state) {
    auto r = lane_count == 0
                 ? (*plugin)->bounce(left, right, std::get<HostTransport>(request.clock))
                 : (*plugin)->render(request, {left, right, std::nullopt});
    benchmark::DoNotOptimize(r);
  }
  state.counters["blocks/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// No lanes (the real-time insert), and the full 128 lanes.
BENCHMARK(BM_BounceOverhead)->Arg(0)->Arg(128);

}  // namespace
