// A registry hit (canonical path, one lock, one lookup) and one probe round trip
// (start the probe child, load the test plug-in there, read and parse the reply).

#include <benchmark/benchmark.h>

#include "bench_bundle.h"
#include "vst3host/module_registry.h"
#include "vst3host/probe.h"

namespace {

void BM_RegistryHit(benchmark::State& state) {
  BenchBundle b;
  auto held = vst3host::SharedModule::load(b.bundle.module).value();
  for (auto _ : state) {
    auto hit = vst3host::SharedModule::load(b.bundle.module);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_RegistryHit);

void BM_ProbeRoundTrip(benchmark::State& state) {
  BenchBundle b;
  const vst3host::ProbeConfig config{VST3_PROBE_CHILD, std::chrono::seconds(8)};
  for (auto _ : state) {
    auto classes = vst3host::probe_bundle(config, b.bundle.bundle);
    if (!classes) state.SkipWithError(vst3host::to_string(classes.error()).c_str());
    benchmark::DoNotOptimize(classes);
  }
}
BENCHMARK(BM_ProbeRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
