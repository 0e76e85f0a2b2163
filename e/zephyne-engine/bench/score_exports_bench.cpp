#include <benchmark/benchmark.h>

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

}  // namespace
