// One editor frame's text lookups (every key of the catalog and some forty more, about
// 300 in all) in English and in Russian, whose table is searched before English, with
// the frame's allocations counted (there must be none); and the per-frame snapshot of
// a 2,000-note take.

#include <benchmark/benchmark.h>

#include "state/editor_snapshot.h"
#include "testing/allocation_counter.h"
#include "views/shell/editor_catalog.h"

namespace {

using ludmark::editor::editor_text;
using ludmark::editor::editor_texts_english;

void frame_of_lookups(benchmark::State& state, base::Language language) {
  const auto keys = editor_texts_english();
  std::size_t allocations = 0;
  for (auto _ : state) {
    const testing_support::AllocationCounter counter;
    std::size_t bytes = 0;
    for (const auto& entry : keys) bytes += editor_text(language, entry.key).size();
    // The labels drawn twice a frame (toolbar and menu) and a key no table holds.
    for (std::size_t i = 0; i < 40; ++i) bytes += editor_text(language, keys[i * 6].key).size();
    bytes += editor_text(language, "no.such.key").size();
    benchmark::DoNotOptimize(bytes);
    allocations += counter.allocations();
  }
  state.counters["allocations"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(keys.size() + 41));
}

void BM_FrameLookupsEnglish(benchmark::State& state) {
  frame_of_lookups(state, base::Language::English);
}
void BM_FrameLookupsRussian(benchmark::State& state) {
  frame_of_lookups(state, base::Language::Russian);
}
BENCHMARK(BM_FrameLookupsEnglish)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameLookupsRussian)->Unit(benchmark::kMicrosecond);

void BM_BuildSnapshot2000Notes(benchmark::State& state) {
  auto clip = std::make_shared<ludmark::ClipView>();
  clip->notes.resize(2000);
  for (std::size_t i = 0; i < clip->notes.size(); ++i) {
    ludmark::NoteView& note = clip->notes[i];
    note.id = pitch::NoteId{i + 1};
    note.source_start = i * 4800;
    note.source_end = note.source_start + 4000;
    note.envelope.shape.assign(24, 0.5f);
  }
  clip->original.resize(1400);
  clip->corrected.resize(1400);
  clip->project_rate = 48000;
  ludmark::editor::ProcessorView view;
  view.engine.emplace();
  view.engine->clip = clip;
  for (auto _ : state) {
    auto snapshot = ludmark::editor::build_snapshot(view);
    benchmark::DoNotOptimize(snapshot.analysis.notes.data());
  }
  state.SetItemsProcessed(state.iterations() * 2000);
}
BENCHMARK(BM_BuildSnapshot2000Notes)->Unit(benchmark::kMicrosecond);

}  // namespace
