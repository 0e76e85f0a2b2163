// One editor frame of the meters panel and of each stage at the editor's 1080 x 680
// points, counted in tessellated primitives per second.

#include <benchmark/benchmark.h>

#include <cmath>

#include "ostrel/studio/analysis/display_fonts.h"
#include "ui/harness.h"
#include "views/controls/stage_view.h"
#include "views/meters/meters.h"

namespace {

using namespace nattle::views;

constexpr ui::Vec2 kEditor{1080.0f, 680.0f};

// A playing mix: levels, loudness history and a moving scope.
FrameModel busy_model() {
  FrameModel m;
  m.meters.input_left = -9.0f;
  m.meters.input_right = -10.5f;
  m.meters.output_left = -4.0f;
  m.meters.output_right = -4.6f;
  m.meters.held_peak = {-6.0f, -7.0f, -1.2f, -1.5f};
  m.meters.true_peak = -0.6f;
  m.meters.momentary = -10.0f;
  m.meters.short_term = -11.0f;
  m.meters.integrated = -11.8f;
  m.meters.correlation = 0.7f;
  m.meters.has_signal = true;
  m.meters.sample_rate = 48000;
  for (int i = 0; i < 600; ++i) {
    const float t = static_cast<float>(i);
    m.meters.history.push_back({-12.0f + 3.0f * std::sin(0.05f * t), -11.5f});
  }
  for (std::size_t i = 0; i < kScopeFrames; ++i) {
    const float t = static_cast<float>(i) * 0.05f;
    m.meters.scope_output[i] = {0.5f * std::sin(t), 0.45f * std::sin(t + 0.3f)};
    m.meters.scope_input[i] = m.meters.scope_output[i];
  }
  return m;
}

// Call after the timing loop, when iterations() is final. The count of one frame stands for all of
// them, and kIsRate divides the product by the elapsed time: 500 primitives over 1000 iterations
// in 2 s report 250,000 per second.
void count_primitives(benchmark::State& state, std::size_t primitives) {
  state.counters["primitives"] =
      benchmark::Counter(static_cast<double>(primitives) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

void BM_MetersPanelFrame(benchmark::State& state) {
  ui::Harness harness(kEditor);
  ostrel::studio::register_display_fonts(harness.ctx());
  FrameModel model = busy_model();
  UiFlags flags;
  // The 260 points at the right edge, x from 820 to 1080 over the full height; the stage
  // benchmark's pane ends at the same x = 820.
  const ui::Rect pane{{kEditor.x - 260.0f, 0.0f}, kEditor};
  std::size_t primitives = 0;
  for (auto _ : state) {
    // Moves the sample count on by 1/60 s at the model's 48000 Hz, so successive frames don't get
    // an identical model. This is why the model isn't const here.
    model.meters.processed_samples += 800;
    const ui::FrameOutput& out = harness.step([&](ui::Ui& ui) {
      ui::Ui panel = ui.child(pane, ui::Layout::top_down());
      benchmark::DoNotOptimize(show_meters(panel, model, flags));
    });
    // Overwritten on each pass, so the last frame's count is the one reported.
    primitives = out.primitives.size();
  }
  count_primitives(state, primitives);
}
BENCHMARK(BM_MetersPanelFrame)->Unit(benchmark::kMicrosecond);

// The stage view in the editor's lower left pane, one stage per argument (6 Overview).
void BM_StageViewFrame(benchmark::State& state) {
  ui::Harness harness(kEditor);
  ostrel::studio::register_display_fonts(harness.ctx());
  const FrameModel model = busy_model();
  UiFlags flags;
  // The benchmark argument picks the stage; the registered range of 0 to 6 fits the narrowing
  // cast.
  flags.open_stage = static_cast<std::uint8_t>(state.range(0));
  // Spans x from 0 to 820 and y from 300 to 680, a pane of 820 x 380 points.
  const ui::Rect pane{{0.0f, 300.0f}, {kEditor.x - 260.0f, kEditor.y}};
  std::size_t primitives = 0;
  for (auto _ : state) {
    const ui::FrameOutput& out = harness.step([&](ui::Ui& ui) {
      ui::Ui stage = ui.child(pane, ui::Layout::top_down());
      benchmark::DoNotOptimize(show_stage_view(stage, model, flags));
    });
    primitives = out.primitives.size();
  }
  count_primitives(state, primitives);
}
// DenseRange includes both ends, which gives seven separately reported runs, each with its own
// harness and model.
BENCHMARK(BM_StageViewFrame)->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

}  // namespace
