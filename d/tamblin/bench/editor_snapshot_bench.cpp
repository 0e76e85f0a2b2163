// How long the editor's snapshot holds the engine lock (the audio thread answers
// silence meanwhile): a session with a 2,000-chord timeline and six stem states,
// copied once per frame.

#include <benchmark/benchmark.h>

#include <chrono>

#include "shell/editor/embedded/editor_host_link.h"

namespace {

using namespace tamblin;

SharedPluginEngine engine_with_chords(std::size_t count) {
  PluginEngineServices services;
  services.start_worker = false;
  SharedPluginEngine engine = make_plugin_engine(kPluginStartRate, std::move(services));
  PracticeSession session;
  session.audioMetadata = AudioMetadata{};
  session.audioMetadata->durationMs = count * 2'000;
  auto chords = std::make_shared<std::vector<ChordTimelineEvent>>();
  for (std::size_t i = 0; i < count; ++i) {
    ChordTimelineEvent chord;
    chord.timestamp = 2.0f * static_cast<float>(i);
    chord.endTimestamp = chord.timestamp + 2.0f;
    chord.chordName = i % 2 ? "Am7" : "C";
    chord.confidence = 0.8f;
    chord.alternatives.push_back({"Em", "E", "m", std::nullopt, 0.1f});
    chords->push_back(std::move(chord));
  }
  session.chordTimeline = std::move(chords);
  engine->lock.with_lock([&] { engine->state.install_session(std::move(session)); });
  return engine;
}

// The body the link runs under the lock: take the retired engines, take over the
// worker's results, copy.
void BM_SnapshotLockHold2000Chords(benchmark::State& state) {
  const SharedPluginEngine engine = engine_with_chords(2'000);
  for (auto _ : state) {
    std::vector<std::unique_ptr<PluginPlayback>> retired;
    editor::EditorSnapshot snapshot;
    // Timed from inside the lock to its end; the copy is freed outside.
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point stop;
    engine->lock.with_lock([&] {
      start = std::chrono::steady_clock::now();
      retired = engine->state.take_retired_engines();
      engine->state.drain_worker_events();
      snapshot = editor::copy_engine_snapshot(engine->state);
      stop = std::chrono::steady_clock::now();
    });
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}
BENCHMARK(BM_SnapshotLockHold2000Chords)->UseManualTime();

// The whole per-frame call, freeing the copy included.
void BM_EditorSnapshot2000Chords(benchmark::State& state) {
  const SharedPluginEngine engine = engine_with_chords(2'000);
  editor::EditorHostLink link(engine, std::make_shared<plugin::HandlerSlot>());
  for (auto _ : state) benchmark::DoNotOptimize(link.snapshot());
}
BENCHMARK(BM_EditorSnapshot2000Chords);

}  // namespace
