/*
 * Times refingering and quantizing on one fixed list of 5,000 bass notes. The list is built before
 * the timed loop, and for quantizing it is also fingered there, so only the edit itself is
 * measured.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "grumbolt/domain/note/note_edits.h"
#include "grumbolt/domain/tuning/fingering.h"

namespace {

// 5,000 notes of a walking line over two octaves, a few overlapping, off the grid.
std::vector<grumbolt::EditorNote> bass_line() {
  std::vector<grumbolt::EditorNote> notes;
  notes.reserve(5000);
  for (std::uint64_t i = 0; i < 5000; ++i) {
    grumbolt::EditorNote n;
    n.id = "note-" + std::to_string(i + 1);
    // Shifts each onset by 0 to 22 ms off the even 180 ms step; note 1 starts at 180 + 14 = 194.
    n.startMs = i * 180 + (i * 37) % 23;
    // Every seventh note lasts 270 ms and runs into the next; the others last 150 ms and end
    // before it.
    n.endMs = n.startMs + 150 + (i % 7 == 0 ? 120 : 0);
    n.pitch = static_cast<std::int32_t>(28 + (i * 5) % 26);
    n.velocity = 96;
    notes.push_back(std::move(n));
  }
  return notes;
}

void BM_RefingerNotes5000(benchmark::State& state) {
  const auto notes = bass_line();
  for (auto _ : state) {
    benchmark::DoNotOptimize(grumbolt::refinger_notes(notes, grumbolt::Tuning::Standard5));
  }
}
BENCHMARK(BM_RefingerNotes5000)->Unit(benchmark::kMillisecond);

void BM_QuantizeNotes5000(benchmark::State& state) {
  const auto notes = grumbolt::refinger_notes(bass_line(), grumbolt::Tuning::Standard4);
  for (auto _ : state) {
    benchmark::DoNotOptimize(grumbolt::quantize_notes(notes, grumbolt::BassGrid::Sixteenth, true,
                                                      120.0f, {}, 1'000'000));
  }
}
BENCHMARK(BM_QuantizeNotes5000)->Unit(benchmark::kMillisecond);

}  // namespace
