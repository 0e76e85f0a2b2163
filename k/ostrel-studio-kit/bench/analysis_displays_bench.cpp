// The heaviest analysis displays at their full sizes, one frame each (recording and
// tessellation): the harmonic waterfall at 32 rows of 1,281 points (128 harmonics), and
// the band field with its grid at 48 bands in a 600-point rectangle.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ostrel/primitives/color.h"
#include "ostrel/studio/analysis/band_field.h"
#include "ostrel/studio/analysis/harmonic.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace {

using namespace ostrel::studio;

// Levels and snapshots are built before the timed loop, so an iteration covers only the frame
// itself.
void BM_HarmonicWaterfall32RowsOf1281Points(benchmark::State& state) {
  std::vector<std::vector<float>> levels(32, std::vector<float>(128));
  std::vector<HarmonicSnapshot> snaps;
  for (std::size_t e = 0; e < 32; ++e) {
    // Levels fall by 0.5 per harmonic, from -6 at k = 0 to -69.5 at k = 127, with a ripple of up
    // to 4 either way. The ripple's phase depends on e + k, so each row is shifted by one harmonic
    // against the row before.
    for (std::size_t k = 0; k < 128; ++k)
      levels[e][k] = -6.0f - 0.5f * static_cast<float>(k) + 4.0f * std::sin(0.3f * static_cast<float>(e + k));
    snaps.push_back({{}, {}, levels[e]});
  }
  const ui::Color32 low = ui::Color32::from_rgb(47, 199, 232), high = ui::Color32::from_rgb(242, 160, 61);
  const WaterfallPalette palette{low, ostrel::mix_colors(low, high, 0.55f), high,
                                 ui::Color32::from_rgb(58, 70, 82), ui::Color32::white()};
  // One context serves all iterations, which keeps its construction out of the timing.
  ui::Context ctx;
  ui::RawInput in;
  in.screen_rect = ui::Rect{{0, 0}, {1000, 400}};
  for (auto _ : state) {
    const ui::FrameOutput out = ctx.run(in, [&](ui::Ui& ui) {
      paint_harmonic_waterfall(palette, ui.painter(), {{20, 20}, {980, 380}}, snaps, true, 5);
    });
    // Using the primitive count keeps the compiler from discarding the frame's result.
    benchmark::DoNotOptimize(out.primitives.size());
  }
}
BENCHMARK(BM_HarmonicWaterfall32RowsOf1281Points)->Unit(benchmark::kMillisecond);

void BM_BandField48BandsAt600Points(benchmark::State& state) {
  std::vector<BandSample> bands;
  // Dividing by 47 makes t run from 0 to exactly 1 over the 48 bands. The second value rises from
  // 0.3 to about 0.9 and returns, the third falls from -20 to -50, and the last is 1 for band 30
  // alone.
  for (int i = 0; i < 48; ++i) {
    const float t = static_cast<float>(i) / 47.0f;
    bands.push_back({0.5f * std::sin(5.0f * t), 0.3f + 0.6f * std::sin(3.14159f * t), -20.0f - 30.0f * t,
                     static_cast<std::uint8_t>(i == 30)});
  }
  const BandField field{{{0, 0}, {600, 300}},
                        ui::Color32::from_rgb(47, 199, 232),
                        ui::Color32::from_rgb(154, 124, 240),
                        ui::Color32::from_rgb(242, 160, 61),
                        ui::Color32::from_rgb(70, 80, 92),
                        ui::Color32::from_rgb(255, 77, 94)};
  ui::Context ctx;
  ui::RawInput in;
  in.screen_rect = ui::Rect{{0, 0}, {640, 320}};
  for (auto _ : state) {
    const ui::FrameOutput out = ctx.run(in, [&](ui::Ui& ui) {
      // The grid is painted first so that the bands lie over it; both count towards the measured
      // frame.
      field.paint_grid(ui.painter());
      field.paint(ui.painter(), bands, 12);
    });
    benchmark::DoNotOptimize(out.primitives.size());
  }
}
BENCHMARK(BM_BandField48BandsAt600Points)->Unit(benchmark::kMillisecond);

}  // namespace
