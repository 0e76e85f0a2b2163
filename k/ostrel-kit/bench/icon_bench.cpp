// Painting the whole icon set at 16 points in one frame (shapes built and tessellated),
// and one cell lookup of a decoded picture atlas.

#include <benchmark/benchmark.h>

#include <variant>

#include "ostrel/primitives/atlas.h"
#include "ostrel/primitives/icon.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace {

// Lays the icons out 40 to a row in cells of 20 points, leaving 4 points between neighbours. Icon
// 43 has column 3 and row 1, so it fills (60, 20) to (76, 36).
void paint_all_icons(ui::Ui& ui) {
  for (int v = 0; v < ostrel::kIconCount; ++v) {
    const float x = static_cast<float>(v % 40) * 20.0f;
    const float y = static_cast<float>(v / 40) * 20.0f;
    ostrel::paint_icon(static_cast<ostrel::Icon>(v), ui.painter(), {{x, y}, {x + 16, y + 16}},
                       ui::Color32::from_rgb(20, 24, 30));
  }
}

// Uses two contexts: one keeps its shapes and supplies the counters, the other runs with default
// options and is timed. Keeping shapes therefore adds nothing to the measured time.
void BM_AllIconsAt16Points(benchmark::State& state) {
  ui::ContextOptions options;
  options.keep_shapes = true;
  ui::Context counting(options);
  const ui::FrameOutput sample = counting.run({}, paint_all_icons);
  std::size_t vertices = 0;
  for (const auto& p : sample.primitives)
    if (const auto* mesh = std::get_if<ui::Mesh>(&p.primitive)) vertices += mesh->vertices.size();

  ui::Context ctx;
  for (auto _ : state) benchmark::DoNotOptimize(ctx.run({}, paint_all_icons));
  state.counters["shapes"] = static_cast<double>(counting.last_shapes().size());
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_AllIconsAt16Points)->Unit(benchmark::kMicrosecond);

// Each pass asks for the same cell with the same arguments and context, so the loop times a
// repeated lookup and not the first decode.
void BM_AtlasCellLookup(benchmark::State& state) {
  const ostrel::IconAtlas& prints = ostrel::channel_prints_atlas();
  ui::Context ctx;
  benchmark::DoNotOptimize(prints.icon_image(ctx, 3, 0.0f, 4.0f));  // decode and upload once
  for (auto _ : state) benchmark::DoNotOptimize(prints.icon_image(ctx, 3, 0.0f, 4.0f));
}
BENCHMARK(BM_AtlasCellLookup);

}  // namespace
