// One spectrum snapshot of 8192 stereo frames at 48 kHz: the scope service takes two
// per editor frame.

#include <benchmark/benchmark.h>

#include "nattle/service/spectrum/spectrum_analysis.h"
#include "testing/signals.h"

namespace {

void BM_AnalyzeSpectrum(benchmark::State& state) {
  const std::vector<float> left = testing_support::noise(nattle::kSpectrumFrames, 1, 0.5);
  const std::vector<float> right = testing_support::noise(nattle::kSpectrumFrames, 2, 0.5);
  nattle::SpectrumAnalyzer analyzer;
  for (auto _ : state) {
    benchmark::DoNotOptimize(nattle::analyze_spectrum(analyzer, 48000, left, right, 0));
  }
}
BENCHMARK(BM_AnalyzeSpectrum)->Unit(benchmark::kMicrosecond);

}  // namespace
