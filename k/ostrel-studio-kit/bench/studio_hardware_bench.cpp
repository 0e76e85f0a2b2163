// Studio hardware: making all sixteen cap images (what a new context pays on first
// paint), and one frame of 40 caps, 8 hardware knob faces and the tape reels once the
// images exist (layout, painting and tessellation).

#include <benchmark/benchmark.h>

#include <cmath>

#include "ostrel/studio/instrument/caps.h"
#include "ostrel/studio/instrument/faces.h"
#include "ostrel/studio/instrument/reels.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace {

using namespace ostrel::studio;

void BM_MakeSixteenCapImages(benchmark::State& state) {
  for (auto _ : state)
    for (CapStyle s = 0; s < kCapStyles; ++s) {
      // Calls the generator directly, without a context, so painting and layout stay out of the
      // figure. One iteration covers the full set of styles.
      const ui::ColorImage image = generate_cap_image(s);
      benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(BM_MakeSixteenCapImages)->Unit(benchmark::kMillisecond);

void BM_HardwareFrame(benchmark::State& state) {
  // One context serves the whole run, so cap images made in the first frame remain for the later
  // ones. A new context per iteration would time their making again.
  ui::Context ctx;
  ui::RawInput in;
  in.screen_rect = ui::Rect{{0, 0}, {1200, 700}};
  const FaceColours colours{ui::Color32::from_rgb(200, 210, 220), ui::Color32::from_rgb(240, 180, 70)};
  double t = 0.0;
  for (auto _ : state) {
    // Time advances by a fixed 1/60 s per iteration, not by the clock, so the reels get the same
    // sequence of times on a fast or a slow machine.
    t += 1.0 / 60.0;
    in.time = t;
    const ui::FrameOutput out = ctx.run(in, [&](ui::Ui& ui) {
      const ui::Painter p = ui.painter();
      // Lays the caps out in four rows of ten, 56 points apart: cap 13 falls in column 3, row 1,
      // at (198, 86). The style index wraps, so sixteen styles all appear, the first eight of them
      // three times.
      for (int i = 0; i < 40; ++i) {
        const float a = knob_angle(static_cast<float>(i) / 40.0f);
        paint_knob_cap(p, 30.0f + static_cast<float>(i % 10) * 56.0f, 30.0f + static_cast<float>(i / 10) * 56.0f,
                       20.0f, static_cast<CapStyle>(i % kCapStyles), std::cos(a), std::sin(a), colours.accent);
      }
      // Two rows of four, using styles 0 to 7 with values from 0.3 to 0.65.
      for (int i = 0; i < 8; ++i) {
        const ui::Rect r = ui::Rect::from_min_size({600.0f + static_cast<float>(i % 4) * 90.0f,
                                                    20.0f + static_cast<float>(i / 4) * 90.0f},
                                                   {84.0f, 84.0f});
        paint_hardware_knob(p, {0.5f, r, 0.3f + 0.05f * static_cast<float>(i), i % 2 == 0},
                            static_cast<CapStyle>(i), colours, i >= 4, 0.6f);
      }
      paint_tape_reels({true, 900.0, t}, p, {{0, 300}, {520, 640}}, colours.accent, 0.6f, 0.4f);
    });
    benchmark::DoNotOptimize(out.primitives.size());
  }
}
BENCHMARK(BM_HardwareFrame)->Unit(benchmark::kMillisecond);

}  // namespace
