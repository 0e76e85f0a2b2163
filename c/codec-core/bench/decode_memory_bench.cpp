// Peak memory of decoding one hour of stereo silence as FLAC (about 0.6 MB on disk,
// 1.27 GB of float samples): the container states its length, so the decode
// should peak near the final buffer instead of holding a doubled copy beside it.
//
//   build/default/c/codec-core/codec_core_bench --benchmark_filter=HourOfSilence

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "codec/decode.h"

namespace {

namespace fs = std::filesystem;

// VmRSS or VmHWM of this process, in MiB.
double status_mib(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + ":", 0) == 0) return std::stod(line.substr(key.size() + 1)) / 1024.0;
  }
  return 0.0;
}

// Resets the peak to the present size, so the next peak belongs to what follows.
void reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_DecodeHourOfSilenceFlacPeakMemory(benchmark::State& state) {
  const fs::path file = fs::temp_directory_path() / "codec-bench-hour-of-silence.flac";
  if (!fs::exists(file)) {
    const std::string command =
        "ffmpeg -v error -y -f lavfi -i anullsrc=r=44100:cl=stereo -t 3600 "
        "-c:a flac -sample_fmt s16 '" +
        file.string() + "'";
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg could not make the test file");
      return;
    }
  }
  double growth = 0.0, final_mib = 0.0;
  for (auto _ : state) {
    const double before = status_mib("VmRSS");
    reset_peak();
    auto decoded = codec::decode_audio_file(file);
    if (!decoded) {
      state.SkipWithError(decoded.error().message().c_str());
      return;
    }
    growth = status_mib("VmHWM") - before;
    final_mib = static_cast<double>(decoded->samples.size() * sizeof(float)) / 1048576.0;
  }
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / 1048576.0;
  state.counters["buffer_MiB"] = final_mib;
  state.counters["peak_growth_MiB"] = growth;
  state.counters["peak_over_buffer"] = final_mib > 0 ? growth / final_mib : 0.0;
}
BENCHMARK(BM_DecodeHourOfSilenceFlacPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
