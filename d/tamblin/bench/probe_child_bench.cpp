// A scan's probes of the zam-plugins bundles (/usr/lib/vst3), one child after another
// as the companion host's scan starts them: through the program itself
// ("tamblin --vst3-probe"), and through the host library's minimal probe child, which
// is the probe entry alone and loads nothing but the module. The program's start-up
// before the probe dispatch is what the two differ by; it should cost at most half
// again the minimal child's time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "vst3host/probe.h"

#if defined(TAMBLIN_PROGRAM) && defined(VST3_PROBE_CHILD)

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> zam_bundles() {
  std::vector<fs::path> bundles;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib/vst3", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("Za") && name.ends_with(".vst3")) bundles.push_back(entry.path());
  }
  std::sort(bundles.begin(), bundles.end());
  return bundles;
}

void probe_every_bundle(benchmark::State& state, const char* program) {
  const std::vector<fs::path> bundles = zam_bundles();
  if (bundles.empty()) {
    state.SkipWithError("zam-plugins is not installed in /usr/lib/vst3");
    return;
  }
  const vst3host::ProbeConfig config{program, std::chrono::seconds(8)};
  for (auto _ : state) {
    for (const fs::path& bundle : bundles) {
      auto classes = vst3host::probe_bundle(config, bundle);
      if (!classes) {
        state.SkipWithError(vst3host::to_string(classes.error()).c_str());
        return;
      }
      benchmark::DoNotOptimize(classes->size());
    }
  }
  state.counters["bundles"] = static_cast<double>(bundles.size());
}

BENCHMARK_CAPTURE(probe_every_bundle, through_tamblin, TAMBLIN_PROGRAM)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK_CAPTURE(probe_every_bundle, minimal_child, VST3_PROBE_CHILD)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);

}  // namespace

#endif
