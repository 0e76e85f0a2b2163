// The toolbar's layout level as every frame computes it: about twenty label widths
// measured through the kit's button with the kit's fonts, in English and German.

#include <benchmark/benchmark.h>

#include "ostrel/fonts/fonts.h"
#include "ui/harness.h"
#include "ui/ui.h"
#include "views/toolbar.h"

namespace {

using tamblin::views::ToolbarLevelInputs;

void BM_ToolbarLayoutLevel(benchmark::State& state) {
  ui::Harness h;
  ostrel::register_fonts(h.ctx());
  ToolbarLevelInputs in;
  in.available = 760.0f;
  in.language = state.range(0) == 0 ? base::Language::English : base::Language::German;
  in.chords = true;
  in.stem_lanes = true;
  h.step([&](ui::Ui& ui) {
    const tamblin::views::ToolbarMeasure measure = tamblin::views::toolbar_button_measure(ui);
    for (auto _ : state)
      benchmark::DoNotOptimize(tamblin::views::toolbar_layout_level(in, measure));
  });
}
BENCHMARK(BM_ToolbarLayoutLevel)->Arg(0)->Arg(1);

}  // namespace
