#include <benchmark/benchmark.h>

#include <string>

#include "zephyne/domain/layout.h"

namespace {

// 500 bars at 120 BPM 4/4 with 8,000 hits: per bar eight hats, four kicks and four
// snares on sixteenths, so every bar has chords in both voices, beams and flags.
onset::DrumScore long_score() {
  using onset::DrumPiece;
  constexpr DrumPiece kPattern[] = {DrumPiece::closed_hat, DrumPiece::kick, DrumPiece::closed_hat,
                                    DrumPiece::snare};
  onset::DrumScore score;
  for (std::uint64_t i = 0; i < 8000; ++i) {
    onset::DrumScoreEvent e;
    e.id = "b" + std::to_string(i);
    e.timestampMs = 125 * i;
    e.piece = kPattern[i % 4];
    score.events.push_back(e);
  }
  score.normalize();
  return score;
}

void BM_BuildDrumLayout(benchmark::State& state) {
  const onset::DrumScore score = long_score();
  const zephyne::LayoutMetrics metrics = zephyne::LayoutMetrics::make(1200.0f, 1.0f, 3);
  for (auto _ : state) {
    zephyne::DrumLayout layout = zephyne::DrumLayout::build(score, metrics);
    benchmark::DoNotOptimize(layout);
  }
}
BENCHMARK(BM_BuildDrumLayout)->Unit(benchmark::kMillisecond);

}  // namespace
