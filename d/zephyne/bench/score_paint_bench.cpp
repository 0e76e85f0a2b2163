#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ostrel/notation/staff/music_glyph.h"
#include "ui/harness.h"
#include "ui/text_engine.h"
#include "views/score/paint/score_paint.h"
#include "views/score/score_view.h"

namespace {

using onset::DrumPiece;

// 500 bars of hats, kicks and snares on sixteenths (8,000 hits).
onset::DrumScore long_score() {
  constexpr DrumPiece kPattern[] = {DrumPiece::closed_hat, DrumPiece::kick, DrumPiece::closed_hat,
                                    DrumPiece::snare};
  onset::DrumScore score;
  for (std::uint64_t i = 0; i < 8000; ++i)
    score.events.push_back(
        {.id = "b" + std::to_string(i), .timestampMs = 125 * i, .piece = kPattern[i % 4]});
  score.normalize();
  return score;
}

// One frame painting the visible page (1200 x 800 points) of the long score.
void BM_PaintScorePage(benchmark::State& state) {
  zephyne::DrumSession session;
  session.score = long_score();
  const zephyne::DrumLayout layout =
      zephyne::DrumLayout::build(*session.score, zephyne::LayoutMetrics::make(1200.0f, 1.0f, 3));
  ui::Harness harness({1200, 800});
  harness.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions::builtin()));
  ostrel::notation::score_music_font(harness.ctx());
  zephyne::score::ScoreFrame frame;
  frame.height = layout.content_height;
  frame.clip = ui::Rect{{0, 0}, {1200, 800}};
  frame.layout = &layout;
  frame.session = &session;
  frame.palette.ink = ui::Color32::from_rgb(0, 0, 0);
  auto paint = [&](ui::Ui& ui) { zephyne::score::paint_score(ui.painter(), frame); };
  harness.step(paint);  // the glyph atlas fills once
  for (auto _ : state) benchmark::DoNotOptimize(harness.step(paint));
}
BENCHMARK(BM_PaintScorePage)->Unit(benchmark::kMillisecond);

// The layout of an unchanged score, width, grid and zoom comes from the cache.
void BM_LayoutCacheHit(benchmark::State& state) {
  const onset::DrumScore score = long_score();
  zephyne::score::LayoutCache cache;
  cache.get(score, zephyne::QuantizeGrid::sixteenth, 1, 1200, 1000);
  for (auto _ : state)
    benchmark::DoNotOptimize(cache.get(score, zephyne::QuantizeGrid::sixteenth, 1, 1200, 1000));
}
BENCHMARK(BM_LayoutCacheHit);

}  // namespace
