// The response plot's smoothed curve across a box 1200 points wide (five sub-steps
// per grid interval, 1201 points), as the plot view builds it every frame.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "nattle/views/scale.h"

namespace {

void BM_CurvePolyline(benchmark::State& state) {
  std::array<float, nattle::views::kScalePoints> curve{};
  for (std::size_t i = 0; i < curve.size(); ++i) {
    curve[i] = -30.0f + 12.0f * std::sin(0.11f * static_cast<float>(i));
  }
  const nattle::views::ScaleBox box{0, 0, 1200, 300, 0, -60};
  for (auto _ : state) benchmark::DoNotOptimize(nattle::views::curve_polyline(box, curve));
}
BENCHMARK(BM_CurvePolyline)->Unit(benchmark::kMicrosecond);

}  // namespace
