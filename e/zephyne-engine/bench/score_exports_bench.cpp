#include <benchmark/benchmark.h>

#include <filesystem>

#include "testing/peak_memory.h"
#include "testing/temp_dir.h"
#include "zephyne/service/score_exports.h"

namespace {

// 20,000 hits on sixteenths at 120 BPM, cycling through the ten pieces.
void BM_RenderDrumMidi(benchmark::State& state) {
  onset::DrumScore score;
  for (std::uint64_t i = 0; i < 20000; ++i) {
    onset::DrumScoreEvent e;
    e.id = "m" + std::to_string(i);
    e.timestampMs = 125 * i;
    e.piece = static_cast<onset::DrumPiece>(i % onset::kDrumPieceCount);
    score.events.push_back(e);
  }
  score.normalize();
  for (auto _ : state) {
    auto bytes = zephyne::render_drum_midi(score);
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_RenderDrumMidi)->Unit(benchmark::kMillisecond);

// The largest state the plug-in keeps: 9,999 bars of 4/4 at 120 BPM holding 110,000
// hits, eleven a bar on a sixteenth grid, through every piece and articulation
// (chords, beams, flags, ghosts, accents and rests all drawn).
onset::DrumScore score_at_the_limits() {
  constexpr std::uint64_t kBars = 9'999;
  constexpr std::uint64_t kHits = 110'000;
  constexpr std::uint64_t kBarMs = 2000;
  constexpr std::uint64_t kPerBar = kHits / kBars + 1;  // 11
  constexpr std::uint64_t kSixteenthMs = kBarMs / 16;
  onset::DrumScore score;
  score.title = "Largest groove";
  score.durationMs = kBars * kBarMs;
  for (std::uint64_t i = 0; i < kHits; ++i) {
    onset::DrumScoreEvent e;
    e.id = "h" + std::to_string(i);
    e.timestampMs = (i / kPerBar) * kBarMs + (i % kPerBar) * kSixteenthMs;
    e.piece = static_cast<onset::DrumPiece>(i % onset::kDrumPieceCount);
    e.articulation = static_cast<onset::Articulation>(i % onset::kArticulationCount);
    score.events.push_back(e);
  }
  score.normalize();
  return score;
}

// What the user runs: Export PDF of that state, to a file.
void BM_ExportPdfOfTheLargestState(benchmark::State& state) {
  const onset::DrumScore score = score_at_the_limits();
  const testing_support::TempDir dir;
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    auto written = zephyne::export_pdf_file(score, dir / "largest.pdf");
    if (!written) {
      state.SkipWithError(written.error().c_str());
      return;
    }
    bytes = std::filesystem::file_size(dir / "largest.pdf");
  }
  state.counters["file_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = testing_support::peak_resident_mib();
}
BENCHMARK(BM_ExportPdfOfTheLargestState)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
