// Music glyphs on screen at eight sizes: the first layout of each (shaping and
// rasterising into the atlas) and the cached layouts of later frames.

#include <benchmark/benchmark.h>

#include <memory>

#include "ostrel/notation/staff/music_glyph.h"
#include "ui/harness.h"
#include "ui/text_engine.h"

namespace {
using namespace ostrel::notation;

// Staff spaces in points. A glyph is laid out at four times this, so font sizes run from 20 to
// 81.6 and each entry needs its own layouts.
constexpr float kSizes[] = {5.0f, 6.0f, 7.5f, 8.5f, 10.0f, 12.0f, 16.0f, 20.4f};

void draw_all(const ui::Painter& p) {
  float x = 10;
  for (float u : kSizes) {
    draw_music_glyph(p, "\uE050", x, 60, u, GlyphAlign::left, ui::Color32::white());
    draw_music_glyph(p, "\uE0A4", x + 30, 60, u, GlyphAlign::centre, ui::Color32::white());
    x += 60;
  }
}

void BM_DrawMusicGlyphCold(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    ui::Harness harness({600, 120});
    // The text engine must be set before score_music_font, which does nothing without one. Both
    // are new in each iteration, so no layout carries over.
    harness.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions{}));
    score_music_font(harness.ctx());
    state.ResumeTiming();
    harness.step([](ui::Ui& ui) { draw_all(ui.painter()); });
  }
}
BENCHMARK(BM_DrawMusicGlyphCold)->Unit(benchmark::kMicrosecond);

void BM_DrawMusicGlyphCached(benchmark::State& state) {
  ui::Harness harness({600, 120});
  harness.ctx().set_text_layouter(std::make_shared<ui::TextEngine>(ui::FontDefinitions{}));
  score_music_font(harness.ctx());
  // This step before the loop lays out the sixteen glyph and size pairs, so the timed frames
  // repeat draws already cached.
  harness.step([](ui::Ui& ui) { draw_all(ui.painter()); });
  for (auto _ : state) harness.step([](ui::Ui& ui) { draw_all(ui.painter()); });
}
BENCHMARK(BM_DrawMusicGlyphCached)->Unit(benchmark::kMicrosecond);

}  // namespace
