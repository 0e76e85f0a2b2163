// The two waveform painters over long clips: the lane's column mesh at its 8,192-column
// ceiling over a million peaks, and the preview's envelope over a million samples. Each
// iteration runs one frame that paints once (the frame's own cost is small beside it).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "ostrel/studio/waveform_preview/envelope.h"
#include "ostrel/studio/waveform_preview/lane.h"
#include "ostrel/theme/theme.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace {

using namespace ostrel;
using namespace ostrel::studio;

constexpr std::size_t kPoints = 1'000'000;

// A fast sine with a period of about 483 samples, under a slow swell of about 62,800. The swell
// factor stays within 0..1, so no value exceeds `scale` in size. Indexes below 2^24 convert to
// float exactly, so a million points lose no steps.
std::vector<float> signal(float scale) {
  std::vector<float> s(kPoints);
  for (std::size_t i = 0; i < kPoints; ++i)
    s[i] = scale * std::sin(static_cast<float>(i) * 0.013f) *
           (0.5f + 0.5f * std::sin(static_cast<float>(i) * 1e-4f));
  return s;
}

ui::RawInput screen(float width) {
  ui::RawInput in;
  in.screen_rect = ui::Rect{{0, 0}, {width, 200}};
  return in;
}

void BM_LaneColumns8192Over1MPeaks(benchmark::State& state) {
  const std::vector<float> peaks = signal(1.0f);
  // The same shape at 0.7 of the size, so the RMS stays in step with the peaks and never exceeds
  // them.
  const std::vector<float> rms = signal(0.7f);
  ui::Context ctx;
  const Theme theme = Theme::from_settings(ctx, {});
  const LaneColourSet played = lane_colour_set(theme.accent);
  const LaneColourSet unplayed = lane_colour_set(theme.text_muted);
  std::size_t vertices = 0;
  for (auto _ : state) {
    // The screen is as wide as the painted rectangle, 8,192 points, so each point of width stands
    // for about 122 peaks.
    const ui::FrameOutput out = ctx.run(screen(8192.0f), [&](ui::Ui& ui) {
      paint_lane_columns(played, unplayed, 0.0, 1.0, 0.5f, ui.painter(), {{0, 0}, {8192, 60}},
                         peaks.size(), peaks, rms);
    });
    // Reset each frame, so the counter gives the vertices of one frame and not a running total.
    vertices = 0;
    // Only mesh primitives are counted; other kinds are passed over.
    for (const auto& p : out.primitives)
      if (const auto* m = std::get_if<ui::Mesh>(&p.primitive)) vertices += m->vertices.size();
    benchmark::DoNotOptimize(vertices);
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_LaneColumns8192Over1MPeaks)->Unit(benchmark::kMillisecond);

void BM_EnvelopeOver1MSamples(benchmark::State& state) {
  const std::vector<float> samples = signal(1.0f);
  const std::vector<float> rms = signal(0.7f);
  ui::Context ctx;
  const Theme theme = Theme::from_settings(ctx, {});
  for (auto _ : state) {
    const ui::FrameOutput out = ctx.run(screen(1200.0f), [&](ui::Ui& ui) {
      // The second rectangle leaves out 40 points at the left and 4 at top and bottom, so it is
      // 1,000 points wide, or 1,000 samples per point for the full million.
      paint_envelope(ui.painter(), {{0, 0}, {1040, 120}}, {{40, 4}, {1040, 116}}, samples, rms, 0.0,
                     1.0, false, theme);
    });
    benchmark::DoNotOptimize(out.primitives.size());
  }
}
BENCHMARK(BM_EnvelopeOver1MSamples)->Unit(benchmark::kMillisecond);

}  // namespace
