// Loading a custom preset file of 1,000 presets, as the editor does once when it opens.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "state/tuning_presets.h"

namespace {

void BM_ParseThousandPresets(benchmark::State& state) {
  std::vector<ludmark::editor::CustomPreset> presets;
  for (int i = 0; i < 1000; ++i) {
    presets.push_back(
        {"Preset " + std::to_string(i), ludmark::editor::builtin_presets()[i % 6].tuning});
  }
  const std::string text = ludmark::editor::custom_presets_text(presets);
  for (auto _ : state) {
    auto read = ludmark::editor::parse_custom_presets(text);
    benchmark::DoNotOptimize(read.data());
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ParseThousandPresets)->Unit(benchmark::kMicrosecond);

}  // namespace
