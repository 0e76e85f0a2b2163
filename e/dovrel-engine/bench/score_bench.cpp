/*
 * Times the way from a project to MusicXML text: a synthetic project is built once, then each
 * iteration lays out its score and writes the timeline to a string. Text size and peak memory are
 * reported as counters after the loop.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "dovrel/domain/notation.h"
#include "score/musicxml.h"
#include "testing/peak_memory.h"

namespace {

// 20,000 notes over 400 bars of 4/4 at 960 PPQ: fifty a bar, some crossing bar
// lines, both hands, on the sixteenth grid.
dovrel::Project score_project() {
  dovrel::Project p("Bench");
  p.end_tick = 400 * 3840;
  for (std::uint64_t i = 0; i < 20'000; ++i) {
    dovrel::Note n;
    n.start = i * 76;
    n.end = n.start + 240 + (i % 7) * 300;
    n.end = std::min(n.end, p.end_tick);
    // 7 and 60 share no factor, so the line passes through all 60 pitches from 36 to 95 before
    // repeating, and the split at 60 gives 24 of them to the left hand.
    n.pitch = static_cast<std::uint8_t>(36 + (i * 7) % 60);
    n.hand = n.pitch < 60 ? dovrel::Hand::Left : dovrel::Hand::Right;
    n.velocity = static_cast<std::uint8_t>(40 + i % 80);
    p.push_note(n);
  }
  p.normalize();
  return p;
}

void BM_BuildAndWriteScore(benchmark::State& state) {
  const dovrel::Project project = score_project();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const dovrel::ScoreLayout layout = dovrel::build_score(project);
    const std::string xml = score::write_musicxml(layout.timeline, {}, false);
    bytes = xml.size();
    benchmark::DoNotOptimize(xml.data());
  }
  state.counters["xml_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = testing_support::peak_resident_mib();
}
BENCHMARK(BM_BuildAndWriteScore)->Unit(benchmark::kMillisecond);

}  // namespace
