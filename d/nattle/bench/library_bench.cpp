// One frame of the preset library page with the 72 factory sounds, 100 user presets and
// a query, every name lower-cased anew as each frame does. The page's share of the
// 16 ms frame budget is meant to stay under 2 ms.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "fx/mixbus/patch.h"
#include "nattle/service/spectrum/spectrum_analysis.h"
#include "ui/harness.h"
#include "views/library/library.h"

namespace {

using namespace nattle::views::library;

std::vector<nattle::LibraryEntry> user_store() {
  std::vector<nattle::LibraryEntry> store;
  for (std::uint64_t i = 0; i < 100; ++i)
    store.push_back(
        {"Übung Bus " + std::to_string(i), fx::mixbus::Patch::default_patch(), {i + 1, 3}, {i, 5}});
  return store;
}

void run_frames(benchmark::State& bench, const std::string& query) {
  ui::Harness harness({360, 900});
  const std::vector<nattle::LibraryEntry> store = user_store();
  nattle::SpectrumAnalysis track;
  LibraryView view;
  view.presets = store;
  view.track_analysis = &track;
  LibraryState state;
  state.query = query;
  harness.step([&](ui::Ui& ui) { show_library(ui, view, state); });  // thumbnails cached
  for (auto _ : bench)
    harness.step([&](ui::Ui& ui) { benchmark::DoNotOptimize(show_library(ui, view, state)); });
}

void BM_LibraryFrameWithQuery(benchmark::State& bench) {
  run_frames(bench, "  bUs 1");
}
BENCHMARK(BM_LibraryFrameWithQuery)->Unit(benchmark::kMicrosecond);

void BM_LibraryFrameEverything(benchmark::State& bench) {
  run_frames(bench, "");
}
BENCHMARK(BM_LibraryFrameEverything)->Unit(benchmark::kMicrosecond);

}  // namespace
