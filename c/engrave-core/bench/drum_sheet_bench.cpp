/*
 * Times the rendering of a long drum score to PDF bytes; the score is built and normalised once,
 * before the timed loop.
 */
#include <benchmark/benchmark.h>

#include "engrave/percussion/drum_sheet.h"

namespace {

// 400 measures of 4/4 at 120 BPM with sixteen hits each (kick, snare and hats on
// sixteenths): 100 systems on 20 pages.
onset::DrumScore long_score() {
  onset::DrumScore score;
  score.durationMs = 400 * 2000;
  const onset::DrumPiece pieces[] = {onset::DrumPiece::kick, onset::DrumPiece::closed_hat,
                                     onset::DrumPiece::snare, onset::DrumPiece::closed_hat};
  // The four pieces repeat every four hits, so each beat runs kick, hat, snare, hat.
  for (std::uint64_t i = 0; i < 400 * 16; ++i) {
    onset::DrumScoreEvent e;
    e.id = "b" + std::to_string(i);
    // A sixteenth at 120 BPM lasts 500 / 4 = 125 ms, so 16 hits fill a 2000 ms measure. The last
    // hit falls at 799,875 ms, inside the 800,000 ms duration.
    e.timestampMs = 125 * i;
    e.piece = pieces[i % 4];
    score.events.push_back(e);
  }
  score.normalize();
  return score;
}

void BM_RenderDrumSheetPdf(benchmark::State& state) {
  const onset::DrumScore score = long_score();
  for (auto _ : state) {
    auto pdf = engrave::render_drum_sheet_pdf(score);
    benchmark::DoNotOptimize(pdf);
  }
}
BENCHMARK(BM_RenderDrumSheetPdf)->Unit(benchmark::kMillisecond);

}  // namespace
