// Peak memory of opening a project at the size ceiling (64 MiB): one whose bulk is
// an overview of waveform points, as a long song's project has, and one whose bulk
// is an array of single-digit numbers under a key the reader skips (the JSON
// layer's densest shape: a value every two bytes). Reported as the peak growth
// of resident memory over the file's size.
//
//   build/default/e/tamblin-engine/tamblin_engine_bench --benchmark_filter=ProjectAtTheCeiling

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tamblin/config_files.h"
#include "testing/peak_memory.h"

namespace {

namespace fs = std::filesystem;

// A project of just under `bytes`: `item(i)` repeated inside "<head>[" … "]}".
template <class Item>
fs::path write_project(const std::string& name, std::uint64_t bytes, const std::string& head,
                       Item item) {
  const fs::path file = fs::temp_directory_path() / name;
  std::string text = head + "[";
  for (std::size_t i = 0;; ++i) {
    const std::string next = (i ? "," : "") + item(i);
    if (text.size() + next.size() + 2 > bytes) break;
    text += next;
  }
  text += "]}";
  std::ofstream(file, std::ios::binary) << text;
  return file;
}

void report_open(benchmark::State& state, const fs::path& file) {
  double growth = 0.0;
  for (auto _ : state) {
    const testing_support::PeakMemory peak;  // the peak starts from here
    auto session = tamblin::open_project(file);
    growth = static_cast<double>(peak.growth_bytes()) / 1048576.0;
    if (!session) {
      state.SkipWithError(session.error().c_str());
      break;
    }
  }
  const double file_mib = static_cast<double>(fs::file_size(file)) / 1048576.0;
  state.counters["file_MiB"] = file_mib;
  state.counters["peak_growth_MiB"] = growth;
  state.counters["peak_over_file"] = growth / file_mib;
  fs::remove(file);
}

void BM_ProjectAtTheCeilingWithAnOverview(benchmark::State& state) {
  const fs::path file =
      write_project("tamblin-bench-overview.wendra", tamblin::kMaxProjectFileBytes,
                    R"({"currentAudioPath":"/music/song.flac","waveform":)", [](std::size_t i) {
                      return R"({"offsetMs":)" + std::to_string(i * 10) +
                             R"(,"min":-0.43157312,"max":0.4276123,"rms":0.18371582})";
                    });
  report_open(state, file);
}
BENCHMARK(BM_ProjectAtTheCeilingWithAnOverview)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ProjectAtTheCeilingWithSmallNumbers(benchmark::State& state) {
  const fs::path file =
      write_project("tamblin-bench-numbers.wendra", tamblin::kMaxProjectFileBytes,
                    R"({"currentAudioPath":"/music/song.flac","extra":)",
                    [](std::size_t i) { return std::string(1, static_cast<char>('0' + i % 10)); });
  report_open(state, file);
}
BENCHMARK(BM_ProjectAtTheCeilingWithSmallNumbers)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
