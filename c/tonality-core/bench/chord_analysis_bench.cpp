// Spectral chord analysis of a 3-minute stereo song at 44.1 kHz (mono and side
// signals), with the process's peak resident memory as a counter.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "testing/peak_memory.h"
#include "testing/signals.h"
#include "tonality/chord_analysis.h"

namespace {

using testing_support::peak_resident_mib;

void BM_SpectralChordAnalysisThreeMinutes(benchmark::State& state) {
  constexpr std::uint32_t kRate = 44100;
  constexpr std::size_t kFrames = kRate * 180;
  // Chords of three harmonic tones changing every 2 s, with some noise.
  std::vector<float> mono = testing_support::noise(kFrames, 3, 0.02);
  std::vector<float> side = testing_support::noise(kFrames, 4, 0.01);
  const double roots[] = {261.63, 392.0, 220.0, 349.23};
  for (std::size_t i = 0; i < kFrames; ++i) {
    const double f = roots[(i / (2 * kRate)) % 4];
    const double t = static_cast<double>(i) / kRate;
    mono[i] += static_cast<float>(0.2 * std::sin(2 * M_PI * f * t) +
                                  0.15 * std::sin(2 * M_PI * f * 1.2599 * t) +
                                  0.15 * std::sin(2 * M_PI * f * 1.4983 * t));
  }
  const double before = peak_resident_mib();
  auto input = tonality::TonalSpectralInput::create(mono, side, kRate, 180.0f);
  for (auto _ : state) {
    auto result = tonality::analyze_chords(*input, tonality::SpectralChordConfig{}, {}, {});
    benchmark::DoNotOptimize(result);
  }
  state.counters["peak_rss_MiB"] = peak_resident_mib();
  state.counters["input_MiB"] = before;
}
BENCHMARK(BM_SpectralChordAnalysisThreeMinutes)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
