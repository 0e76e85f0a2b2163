// The analysis displays at their largest inputs: the stereo-angle histogram of a full
// 4,096-frame slice, the loudness history with 600 live entries and with 100,000 stored
// ones on a 400-point graph, the vector scope's 2,048 frames, and the band lanes over a
// take of 10^6 frames. The painting benchmarks run whole frames (record and tessellate).

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <vector>

#include "ostrel/studio/analysis/band_lanes.h"
#include "ostrel/studio/analysis/loudness_graph.h"
#include "ostrel/studio/analysis/panel.h"
#include "ostrel/studio/analysis/stereo_angle.h"
#include "ostrel/studio/analysis/vector_scope.h"
#include "ui/context.h"
#include "ui/ui.h"

namespace {

using namespace ostrel::studio;

std::vector<StereoFrame> wide_noise(std::size_t n) {
  std::vector<StereoFrame> out(n);
  std::uint32_t s = 12345;
  const auto next = [&] {
    s = s * 1664525u + 1013904223u;
    return static_cast<float>(s >> 8) / 16777216.0f * 2.0f - 1.0f;
  };
  for (auto& f : out) {
    const float m = next(), d = next() * 0.4f;
    f = {m + d, m - d};
  }
  return out;
}

void run_frames(benchmark::State& state, const std::function<void(const ui::Painter&)>& paint) {
  ui::Context ctx;
  ui::RawInput in;
  in.screen_rect = ui::Rect{{0, 0}, {800, 600}};
  for (auto _ : state) {
    const ui::FrameOutput out = ctx.run(in, [&](ui::Ui& ui) { paint(ui.painter()); });
    benchmark::DoNotOptimize(out.primitives.size());
  }
}

void BM_AngleHistogram4096(benchmark::State& state) {
  const auto frames = wide_noise(4096);
  for (auto _ : state) {
    const AngleHistogram h = angle_histogram(frames);
    benchmark::DoNotOptimize(h.data());
  }
}
BENCHMARK(BM_AngleHistogram4096)->Unit(benchmark::kMicrosecond);

void BM_LoudnessGraph(benchmark::State& state) {
  std::vector<LoudnessEntry> history(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < history.size(); ++i)
    history[i] = {-20.0f + 6.0f * std::sin(0.01f * static_cast<float>(i)),
                  -19.0f + 3.0f * std::sin(0.003f * static_cast<float>(i))};
  const LoudnessGraph graph{{{10, 10}, {410, 190}}, rgb_hex(0x505A64), rgb_hex(0x3FD0C0), rgb_hex(0xF0B040)};
  run_frames(state, [&](const ui::Painter& p) { LoudnessGraph::paint(graph, p, history, -18.0f, 120); });
}
BENCHMARK(BM_LoudnessGraph)->Arg(600)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_VectorScope2048(benchmark::State& state) {
  const auto frames = wide_noise(2048);
  // Trace mode is the costlier one: 43 trail windows per slice on top of the dots.
  const VectorScope scope{frames, frames, rgb_hex(0x44505A), rgb_hex(0x6A7BFF), rgb_hex(0x7CF2C8), true};
  run_frames(state, [&](const ui::Painter& p) { VectorScope::paint(scope, p, {{10, 10}, {310, 310}}); });
}
BENCHMARK(BM_VectorScope2048)->Unit(benchmark::kMicrosecond);

void BM_BandLanesMillionFrames(benchmark::State& state) {
  std::vector<BandFrame> frames(1000000);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const float t = static_cast<float>(i) * 1e-4f;
    frames[i] = {std::abs(std::sin(t)), std::abs(std::sin(1.7f * t)), std::abs(std::sin(2.9f * t))};
  }
  const BandLanes lanes{{rgb_hex(0xE86A4A), rgb_hex(0x4AE8A0), rgb_hex(0x4A9CE8)}, rgb_hex(0x505860)};
  run_frames(state, [&](const ui::Painter& p) {
    BandLanes::paint(lanes, p, {{10, 10}, {610, 210}}, frames, true, 500000);
  });
}
BENCHMARK(BM_BandLanesMillionFrames)->Unit(benchmark::kMillisecond);

}  // namespace
