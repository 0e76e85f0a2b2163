/*
 * Times writing a large plugin state as JSON and reading it back. Both benchmarks start from the
 * same generated session, and the reading one makes its text once before the loop, so neither
 * includes the cost of building the data.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "grumbolt/domain/session/plugin_state_wire.h"

namespace {

// 10,000 notes and 500 chord regions of a long session.
grumbolt::PluginStateWire long_session() {
  grumbolt::PluginStateWire s;
  s.title = "Long session";
  s.keySignature = grumbolt::KeySignature{"E", "minor", 0.6f};
  const char* names[] = {"Em", "C", "G/B", "D7", "Am7", "Bm7b5"};
  for (std::uint64_t i = 0; i < 500; ++i) {
    grumbolt::ChordRegion r;
    // A symbol that doesn't parse leaves the region with its default chord, so there are 500
    // regions either way.
    if (auto chord = harmony::parse_chord_symbol(names[i % 6])) r.chord = std::move(*chord);
    r.startMs = i * 2000;
    r.endMs = r.startMs + 2000;
    r.confidence = 0.8f;
    s.chords.push_back(std::move(r));
  }
  for (std::uint64_t i = 0; i < 10'000; ++i) {
    grumbolt::EditorNote n;
    n.id = "note-" + std::to_string(i + 1);
    // Notes every 100 ms fill 1,000 s, the same span as 500 chords of 2 s.
    n.startMs = i * 100;
    n.endMs = n.startMs + 90;
    n.pitch = static_cast<std::int32_t>(28 + i % 24);
    n.string = i % 4;
    n.fret = static_cast<std::uint8_t>(i % 12);
    n.velocity = 96;
    n.confidence = 0.75f;
    // Sets the optional bend on one note in ten, so both forms of a note are written and read.
    if (i % 10 == 0) n.bendCents = 12.5f;
    n.sourceStem = "bass";
    s.notes.push_back(std::move(n));
  }
  return s;
}

void BM_WriteState10000Notes(benchmark::State& state) {
  const auto s = long_session();
  for (auto _ : state) benchmark::DoNotOptimize(grumbolt::write_plugin_state_json(s));
}
BENCHMARK(BM_WriteState10000Notes)->Unit(benchmark::kMillisecond);

void BM_ReadState10000Notes(benchmark::State& state) {
  const std::string text = grumbolt::write_plugin_state_json(long_session());
  for (auto _ : state) benchmark::DoNotOptimize(grumbolt::read_plugin_state_json(text));
}
BENCHMARK(BM_ReadState10000Notes)->Unit(benchmark::kMillisecond);

}  // namespace
