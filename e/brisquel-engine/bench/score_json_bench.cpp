/*
 * Times writing a large score to JSON text and reading it back. Both directions use the same
 * generated score, and the reader's input comes from the writer, so the two results cover
 * identical text. Each reports the bytes handled, from which the library derives a throughput.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "brisquel/domain/score_json.h"

namespace {

// A score of 100,000 notes, every fourth with a three-point bend.
brisquel::SingleTrackScore large_score() {
  brisquel::SingleTrackScore s;
  // 25,000 s covers the last note, which starts at 24,999.75 and ends at 24,999.95.
  s.sourceDurationS = 100'000 * 0.25;
  s.transcriptionVersion = "basic-pitch@0123456789abcdef";
  s.sourceFingerprint = "plugin-25000.000";
  s.notes.reserve(100'000);
  for (std::uint64_t i = 0; i < 100'000; ++i) {
    brisquel::MidiNote n;
    n.id = i;
    n.midiPitch = static_cast<std::uint8_t>(40 + i % 40);
    n.velocity = static_cast<std::uint8_t>(1 + i % 127);
    n.startS = static_cast<double>(i) * 0.25;
    n.endS = n.startS + 0.2;
    if (i % 4 == 0) n.bend = {{n.startS, 0.0f}, {n.startS + 0.1, 0.37f}, {n.endS, -0.12f}};
    s.notes.push_back(std::move(n));
  }
  return s;
}

void BM_WriteScore100000Notes(benchmark::State& state) {
  const brisquel::SingleTrackScore s = large_score();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = brisquel::score_to_json(s);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  // The score does not change between iterations, so the last text's size stands for all of them.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WriteScore100000Notes)->Unit(benchmark::kMillisecond);

void BM_ReadScore100000Notes(benchmark::State& state) {
  // Serialized once outside the loop, so that only reading is timed.
  const std::string text = brisquel::score_to_json(large_score());
  for (auto _ : state) {
    auto s = brisquel::score_from_json(text);
    if (!s) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadScore100000Notes)->Unit(benchmark::kMillisecond);

}  // namespace
