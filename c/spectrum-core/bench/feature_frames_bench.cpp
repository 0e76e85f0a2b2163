/*
 * Times feature extraction over a long synthetic signal at two pairs of frame size and hop. The
 * signal and the extractor are prepared before the timed loop, so only extraction is measured.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "spectrum/feature_frames.h"

namespace {

// Three minutes of a decaying chord at 22,050 Hz, with both frame geometries
// the harmony service extracts.
std::vector<float> take() {
  std::vector<float> x(180 * 22050);
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double t = static_cast<double>(i) / 22050.0;
    // The envelope restarts every half second, falling from 1 to about 0.22, which gives the
    // signal repeated onsets.
    const double env = std::exp(-3.0 * std::fmod(t, 0.5));
    x[i] = static_cast<float>(
        env * 0.2 *
        (std::sin(2 * std::numbers::pi * 220 * t) + std::sin(2 * std::numbers::pi * 277.2 * t)));
  }
  return x;
}

void BM_FeatureFrames(benchmark::State& state) {
  // Built once and shared by both argument sets.
  static const std::vector<float> x = take();
  const spectrum::FeatureExtractor extractor(spectrum::FrameSpec{
      static_cast<std::uint64_t>(state.range(0)), static_cast<std::uint64_t>(state.range(1)),
      22050});
  for (auto _ : state) {
    auto frames = extractor.extract(x);
    benchmark::DoNotOptimize(frames);
  }
}
BENCHMARK(BM_FeatureFrames)->Args({4096, 512})->Args({8192, 2048})->Unit(benchmark::kMillisecond);

}  // namespace
