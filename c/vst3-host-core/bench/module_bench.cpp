// A registry hit (canonical path, one lock, one lookup) and one probe round trip
// (start the probe child, load the test plug-in there, read and parse the reply).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>

#include "test_plugin/bundle.h"
#include "vst3host/module_registry.h"
#include "vst3host/probe.h"

namespace {

namespace fs = std::filesystem;

// A bundle of the test plug-in in a fresh temporary folder, removed at the end.
struct BenchBundle {
  BenchBundle() {
    std::string pattern = (fs::temp_directory_path() / "vst3-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    bundle = test_plugin::make_bundle(folder, "Bench");
  }
  ~BenchBundle() { fs::remove_all(folder); }
  fs::path folder;
  test_plugin::TestBundle bundle;
};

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
