// One frame of the response plot at the editor's size: live input and output spectra,
// the Depth waterfall of 60 curves, the Tone curve with its A/B band and the nodes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "fx/mixbus/param_table.h"
#include "ui/harness.h"
#include "views/plot/response_plot.h"

namespace {

namespace mb = fx::mixbus;
using namespace nattle::views;

constexpr std::size_t kWaterfallCurves = 60;

nattle::SpectrumAnalysis falling(float at_1k) {
  nattle::SpectrumAnalysis a;
  for (std::size_t i = 0; i < nattle::kCurvePoints; ++i)
    a.curve[i] =
        at_1k - 3.0f * std::log2(static_cast<float>(nattle::curve_frequency_hz(i)) / 1000.0f);
  a.tonal = {at_1k + 6.0f, at_1k + 3.0f, at_1k, at_1k - 3.0f};
  return a;
}

void BM_ResponsePlotFrame(benchmark::State& state) {
  ui::Harness harness({1080, 680});
  const nattle::SpectrumAnalysis input = falling(-32.0f), output = falling(-28.0f);
  std::vector<SpectrumCurve> curves(kWaterfallCurves);
  std::vector<AgedCurve> aged;
  for (std::size_t i = 0; i < kWaterfallCurves; ++i) {
    for (std::size_t b = 0; b < kSpectrumLevels; ++b)
      curves[i][b] = output.curve[b] - 0.2f * static_cast<float>(i) +
                     2.0f * std::sin(0.1f * static_cast<float>(b + 7 * i));
    aged.push_back({curves[i], stored_curve_age(i, kWaterfallCurves)});
  }
  PlotModel model;
  model.patch.set_param(mb::kBass, 4.0f);
  model.version_b = model.patch;
  model.blend = 0.4f;
  model.input = &input;
  model.output = &output;
  model.live_waterfall = aged;
  UiFlags flags;  // the Overview, Depth shown
  std::vector<EditorAction> actions;
  for (auto _ : state) {
    actions.clear();
    harness.step([&](ui::Ui& ui) { draw_plot_view(ui, model, flags, actions); });
    benchmark::DoNotOptimize(harness.output());
  }
}
BENCHMARK(BM_ResponsePlotFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
