// Thinning a 30,000-frame contour for the clip canvas.

#include <benchmark/benchmark.h>

#include <vector>

#include "ludmark/service/render/contour.h"

namespace {

void BM_DisplayCurve(benchmark::State& state) {
  constexpr std::size_t kFrames = 30'000;
  std::vector<ludmark::ContourFrame> frames;
  for (std::size_t k = 0; k < kFrames; ++k) {
    // Every 50th frame has a false flag, which breaks the contour into 600 runs of 49 frames; the
    // values climb from 200 to 296 and start over.
    frames.push_back({k % 50 != 0, 200.0f + static_cast<float>(k % 97), k * 256});
  }
  const resample::TimeMap map = resample::TimeMap::identity(kFrames * 256);
  const ludmark::VoiceSpanMap spans{&map, 0.0, 48000};
  // Both ranges lie inside the 7,680,000 positions of the identity map.
  const std::vector<ludmark::FrameRange> removed{{1000, 50000}, {400000, 500000}};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ludmark::display_curve(frames, removed, spans, 440.0));
  }
}
BENCHMARK(BM_DisplayCurve)->Unit(benchmark::kMicrosecond);

}  // namespace
