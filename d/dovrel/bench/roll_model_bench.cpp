// Rebuilding the piano roll's note model after a project change, for a project at its
// note limit (120,000 notes): the shell does this once per change, never per frame.

#include <benchmark/benchmark.h>

#include "views/workspace/roll_pane.h"

namespace {

dovrel::Project full_project() {
  dovrel::Project p("bench");
  p.notes.reserve(dovrel::Project::kMaxNotes);
  for (std::size_t i = 0; i < dovrel::Project::kMaxNotes; ++i) {
    dovrel::Note n;
    n.start = i * 120;
    n.end = n.start + 240;
    n.pitch = static_cast<std::uint8_t>(21 + i % 88);
    p.push_note(n);
  }
  p.normalize();
  return p;
}

void BM_PianoRollFromProject(benchmark::State& state) {
  const dovrel::Project project = full_project();
  for (auto _ : state) {
    ostrel::studio::RollNotes notes = dovrel::piano_roll_from_project(project);
    benchmark::DoNotOptimize(notes.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(project.notes.size()));
}
BENCHMARK(BM_PianoRollFromProject)->Unit(benchmark::kMillisecond);

}  // namespace
