// The editor's per-frame control work: every parameter face built cold and read from
// the cache, 40 controls painted, and the trail's smoothed spectrum points.

#include <benchmark/benchmark.h>

#include <cmath>

#include "fx/mixbus/patch.h"
#include "nattle/views/control_painter.h"
#include "nattle/views/faces.h"
#include "nattle/views/trails.h"
#include "ui/harness.h"

namespace {

namespace mb = fx::mixbus;
using namespace nattle::views;

// No context is passed, so nothing carries over and each iteration pays for building the whole
// set. The time reported is for all faces together, not for one.
void BM_BuildAllFacesCold(benchmark::State& state) {
  const mb::Patch patch = mb::Patch::default_patch();
  for (auto _ : state)
    for (unsigned id = 0; id < mb::kPatchParams; ++id)
      benchmark::DoNotOptimize(build_parameter_face(id, patch, 48000.0f));
}
BENCHMARK(BM_BuildAllFacesCold)->Unit(benchmark::kMicrosecond);

void BM_AllFacesFromTheCache(benchmark::State& state) {
  ui::Context ctx;
  const mb::Patch patch = mb::Patch::default_patch();
  // Fills the context's cache before the timed loop, so that the loop measures lookups only. The
  // patch and sample rate must stay the same as in the loop.
  for (unsigned id = 0; id < mb::kPatchParams; ++id) parameter_face(ctx, id, patch, 48000.0f);
  for (auto _ : state)
    for (unsigned id = 0; id < mb::kPatchParams; ++id)
      benchmark::DoNotOptimize(parameter_face(ctx, id, patch, 48000.0f));
}
BENCHMARK(BM_AllFacesFromTheCache)->Unit(benchmark::kMicrosecond);

// One frame of 40 controls (dial, fader, glyph tile and level ring in turn).
void BM_PaintFortyControls(benchmark::State& state) {
  // The harness outlives the loop, so its context keeps the faces from one frame to the next.
  // Eight columns and five rows of 150 points take 1200 by 750, so all controls fit the window.
  ui::Harness harness({1200, 800});
  const mb::Patch patch = mb::Patch::default_patch();
  constexpr std::uint8_t kStyles[] = {3, kFaderStyle, kGlyphTileStyle, kLevelRingStyle};
  const EditorPalette palette = kWellPalette;
  for (auto _ : state) {
    harness.step([&](ui::Ui& ui) {
      for (unsigned id = 0; id < mb::kParamCount; ++id) {
        ControlDescriptor d;
        d.style = kStyles[id % 4];
        d.section = mb::param_info(id).section;
        d.level = {palette[8], 7.0f, id};
        ControlState s;
        const float x = static_cast<float>(id % 8) * 150.0f;
        const float y = static_cast<float>(id / 8) * 150.0f;
        s.box = {{x, y}, {x + 140.0f, y + 140.0f}};
        s.value = 0.4f;
        // Parameters from kPatchParams on have no face and are painted with a null one.
        const ParameterFace face =
            id < mb::kPatchParams ? parameter_face(ui.ctx(), id, patch, 48000.0f) : nullptr;
        paint_control(d, ui.painter(), s, palette, face);
      }
    });
  }
}
BENCHMARK(BM_PaintFortyControls)->Unit(benchmark::kMicrosecond);

void BM_SmoothedSpectrumPoints(benchmark::State& state) {
  SpectrumCurve levels{};
  // The levels swing between -60 and -20, inside the plot's range of -90 to 0, so the curve stays
  // clear of both edges.
  for (std::size_t i = 0; i < levels.size(); ++i)
    levels[i] = -40.0f + 20.0f * std::sin(0.07f * static_cast<float>(i));
  const SpectrumPlot plot{{{0, 0}, {900, 300}}, -90.0f, 0.0f};
  for (auto _ : state) benchmark::DoNotOptimize(smoothed_spectrum_points(plot, levels));
}
BENCHMARK(BM_SmoothedSpectrumPoints)->Unit(benchmark::kMicrosecond);

}  // namespace
