// Peak memory of decoding one hour of stereo silence as FLAC (about 0.6 MB on disk,
// 1.27 GB of float samples): the container states its length, so the decode
// should peak near the final buffer instead of holding a doubled copy beside it.
//
//   build/default/c/codec-core/codec_core_bench --benchmark_filter=HourOfSilence

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "codec/decode.h"
#include "testing/peak_memory.h"

namespace {

namespace fs = std::filesystem;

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
    const testing_support::PeakMemory peak;
    auto decoded = codec::decode_audio_file(file);
    if (!decoded) {
      state.SkipWithError(decoded.error().message().c_str());
      return;
    }
    growth = static_cast<double>(peak.growth_bytes()) / 1048576.0;
    final_mib = static_cast<double>(decoded->samples.size() * sizeof(float)) / 1048576.0;
  }
  state.counters["file_MiB"] = static_cast<double>(fs::file_size(file)) / 1048576.0;
  state.counters["buffer_MiB"] = final_mib;
  state.counters["peak_growth_MiB"] = growth;
  state.counters["peak_over_buffer"] = final_mib > 0 ? growth / final_mib : 0.0;
}
BENCHMARK(BM_DecodeHourOfSilenceFlacPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
