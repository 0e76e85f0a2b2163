// The stem player's animated and per-channel views: one tape-deck frame at a typical
// empty-canvas size, and one 180-point channel strip with a print and footer. Each
// iteration runs one whole frame (layout, painting and tessellation).

#include <benchmark/benchmark.h>

#include "ostrel/studio/stem_strip/widget.h"
#include "ostrel/studio/tape/deck.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace {

using namespace ostrel;
using namespace ostrel::studio;

ui::RawInput screen(float width, float height, double time) {
  ui::RawInput in;
  in.screen_rect = ui::Rect{{0, 0}, {width, height}};
  in.time = time;
  return in;
}

void BM_TapeDeckFrame(benchmark::State& state) {
  ui::Context ctx;
  const Theme theme = Theme::from_settings(ctx, {});
  const TapeDeck deck;
  double t = 0.0;
  for (auto _ : state) {
    t += 1.0 / 60.0;
    const ui::FrameOutput out = ctx.run(screen(1000.0f, 420.0f, t), [&](ui::Ui& ui) {
      deck.show(ui.painter(), ui.make_id("deck"), theme, {{0, 0}, {1000, 420}}, 220.0f, true);
    });
    benchmark::DoNotOptimize(out.primitives.size());
  }
}
BENCHMARK(BM_TapeDeckFrame)->Unit(benchmark::kMicrosecond);

void BM_StemStrip180(benchmark::State& state) {
  ui::Context ctx;
  float value = 0.8f;
  for (auto _ : state) {
    const ui::FrameOutput out = ctx.run(screen(200.0f, 200.0f, 0.0), [&](ui::Ui& ui) {
      stem::MixerStrip s(ui.make_id("drums"), "Drums", value);
      s.with_print(stem::channel_print(ui.ctx(), 3, 42.0f))
          .with_levels(0.6f, 0.8f)
          .min_size(96.0f, 180.0f)
          .solo(false)
          .mute(true);
      s.show(ui);
    });
    benchmark::DoNotOptimize(out.primitives.size());
  }
}
BENCHMARK(BM_StemStrip180)->Unit(benchmark::kMicrosecond);

}  // namespace
