// The melody editor's per-frame work: one `update` of an idle editor holding 10,000
// notes (snapshot without the score, texts, the view, no drawing), and rebuilding the
// roll model from 100,000 bent notes after an edit.

#include <benchmark/benchmark.h>

#include "state/editor/editor_state.h"
#include "ui/harness.h"

namespace {

using namespace brisquel;

SingleTrackScore many_notes(std::size_t count) {
  SingleTrackScore s;
  s.tempoBpm = 120.0;
  s.sourceDurationS = static_cast<double>(count) * 0.25;
  s.transcriptionVersion = "bench";
  for (std::size_t i = 0; i < count; ++i) {
    MidiNote n;
    n.id = i + 1;
    n.startS = static_cast<double>(i) * 0.25;
    n.endS = n.startS + 0.2;
    n.midiPitch = static_cast<std::uint8_t>(48 + i % 24);
    n.velocity = 90;
    n.bend = {{n.startS, 0.0f}, {n.startS + 0.1, 0.5f}};
    s.notes.push_back(std::move(n));
  }
  return s;
}

struct Editor {
  explicit Editor(std::size_t notes) {
    bridge->send(command::ReplaceScore{many_notes(notes)});
    state = std::make_unique<editor::EditorState>(bridge);
  }
  std::shared_ptr<plugin::LockedEngine> engine =
      std::make_shared<plugin::LockedEngine>(EngineParts{});
  std::shared_ptr<plugin::EditorBridge> bridge =
      std::make_shared<plugin::EditorBridge>(engine, std::make_shared<plugin::HandlerSlot>());
  std::unique_ptr<editor::EditorState> state;
};

void BM_UpdateWithTenThousandNotes(benchmark::State& st) {
  Editor e(10'000);
  ui::Harness harness;
  harness.step([&](ui::Ui& ui) { e.state->update(ui); });  // fonts and language once
  for (auto _ : st) harness.step([&](ui::Ui& ui) { e.state->update(ui); });
}
BENCHMARK(BM_UpdateWithTenThousandNotes)->Unit(benchmark::kMicrosecond);

void BM_RebuildRollOfHundredThousandNotes(benchmark::State& st) {
  Editor e(100'000);
  for (auto _ : st) {
    e.state->rebuild_roll();
    benchmark::DoNotOptimize(e.state->roll_end_s);
  }
}
BENCHMARK(BM_RebuildRollOfHundredThousandNotes)->Unit(benchmark::kMillisecond);

}  // namespace
