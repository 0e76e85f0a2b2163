// Text costs of a kit frame: 40 elided labels (new texts every frame, and the same
// texts again through the layout cache), and what the first CJK character costs: the
// one search and read of the CJK font per process, then a context's registration and
// first glyph.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ostrel/fonts/fonts.h"
#include "ostrel/primitives/text.h"
#include "ui/context.h"
#include "ui/text_engine.h"

namespace {

constexpr int kLabels = 40;
const ui::FontId kLabel{13.0f, "ostrel-button"};

struct KitContext {
  ui::Context ctx;
  std::shared_ptr<ui::TextEngine> engine = std::make_shared<ui::TextEngine>();
  KitContext() {
    ctx.set_text_layouter(engine);
    ostrel::register_fonts(ctx);
  }
};

std::string label(int frame, int i) {
  return "Bass guitar DI, take " + std::to_string(frame) + "." + std::to_string(i) + " (comped)";
}

void BM_LayoutElided40LabelsCold(benchmark::State& state) {
  KitContext k;
  int frame = 0;
  for (auto _ : state) {
    k.engine->begin_frame(1.0f);
    for (int i = 0; i < kLabels; ++i)
      benchmark::DoNotOptimize(ostrel::layout_elided(k.ctx, label(frame, i), kLabel, 120.0f));
    k.engine->end_frame();
    ++frame;
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LayoutElided40LabelsCold);

void BM_LayoutElided40LabelsCached(benchmark::State& state) {
  KitContext k;
  std::vector<std::string> labels;
  for (int i = 0; i < kLabels; ++i) labels.push_back(label(0, i));
  for (auto _ : state) {
    k.engine->begin_frame(1.0f);
    for (const std::string& text : labels)
      benchmark::DoNotOptimize(ostrel::layout_elided(k.ctx, text, kLabel, 120.0f));
    k.engine->end_frame();
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_LayoutElided40LabelsCached);

// Once per process: locate, read (and unpack) the CJK font.
void BM_FindCjkFont(benchmark::State& state) {
  const auto starts = ostrel::cjk_font_start_folders();
  for (auto _ : state) benchmark::DoNotOptimize(ostrel::find_cjk_font(starts));
}
BENCHMARK(BM_FindCjkFont)->Unit(benchmark::kMillisecond);

// Per context: a fresh engine, the kit's registration and the first CJK glyph.
void BM_FirstCjkGlyph(benchmark::State& state) {
  benchmark::DoNotOptimize(ostrel::cjk_font_bytes());  // the process-wide load, done once
  for (auto _ : state) {
    KitContext k;
    k.engine->begin_frame(1.0f);
    benchmark::DoNotOptimize(ostrel::layout_single_line(k.ctx, "日", kLabel));
    k.engine->end_frame();
  }
}
BENCHMARK(BM_FirstCjkGlyph)->Unit(benchmark::kMillisecond);

}  // namespace
