// Peak memory of a separation (argument: song minutes; ten by default) with the gain stand-in model
// at the shipped segment length: what the run adds on top of its input should stay near the six
// stem accumulators (about 16.5 MB) plus one model output, the session and the runtime's working
// memory, independently of the length.
//
//   build/default/c/demix-core/demix_core_bench --benchmark_filter=Separation

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "demix/separate_stream.h"
#include "onnx/exact_runtime.h"
#include "onnx/runtime_identity.h"

namespace {

namespace fs = std::filesystem;

double peak_rss_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB on Linux
}

bool bind_runtime() {
  fs::path path = fs::path(DEMIX_SOURCE_ROOT) / "resources/linux-x64/libonnxruntime.so.1";
  if (const char* env = std::getenv("ORT_DYLIB_PATH"); env && *env) path = env;
  auto exact = onnx::ExactRuntime::measure(path);
  return exact && onnx::bind_exact_runtime(*exact);
}

void BM_SeparationPeakMemoryTenMinutes(benchmark::State& state) {
  if (!bind_runtime()) {
    state.SkipWithError("ONNX Runtime missing: run scripts/setup");
    return;
  }
  const std::uint64_t frames = static_cast<std::uint64_t>(state.range(0)) * 60 * 44100;
  std::vector<float> samples(2 * frames);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
  for (float& s : samples) s = uniform(random);
  const pcm::AudioBuffer input(pcm::ChannelLayout::stereo(), std::move(samples), 44100);
  const fs::path model = fs::path(DEMIX_TEST_MODELS_DIR) / "stem_gain.onnx";
  const demix::SixStemSeparator separator{model, model, demix::HTDEMUCS_6S};
  const fs::path out = fs::temp_directory_path() / "demix-separation-memory-bench";

  const double before = peak_rss_mb();
  for (auto _ : state) {
    auto files = demix::separate_stream(separator, input, out, {});
    if (!files) {
      state.SkipWithError(files.error().message().c_str());
      break;
    }
  }
  const double after = peak_rss_mb();
  std::error_code ec;
  fs::remove_all(out, ec);
  state.counters["input_MiB"] = input.samples.size() * sizeof(float) / 1048576.0;
  state.counters["accumulators_MiB"] =
      6.0 * 2 * static_cast<double>(demix::HTDEMUCS_6S.segment) * sizeof(float) / 1048576.0;
  state.counters["peak_rss_MiB"] = after;
  state.counters["run_peak_growth_MiB"] = after - before;
}
BENCHMARK(BM_SeparationPeakMemoryTenMinutes)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
