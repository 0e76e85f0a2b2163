// Peak evidence per analysis frame (8193-bin spectra of a three-note chord).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "fft/stft_spectrum.h"
#include "spectrum/peak_evidence.h"

namespace {

void BM_PeakEvidencePerFrame(benchmark::State& state) {
  constexpr std::size_t kN = 16384;
  // Exactly one frame long, giving 16384 / 2 + 1 = 8193 bins.
  std::vector<float> chord(kN);
  for (std::size_t i = 0; i < kN; ++i) {
    double v = 0;
    for (double f : {261.63, 329.63, 392.0, 130.81})
      for (int h = 1; h <= 6; ++h)
        v += 0.2 / h * std::sin(2 * std::numbers::pi * f * h * i / 44100);
    chord[i] = static_cast<float>(v);
  }
  // Computed ahead of the loop, so the transform is not timed.
  const auto mags = *fft::StftSpectrum::create(kN)->magnitudes(chord, kN);
  for (auto _ : state) {
    // The same spectrum serves as harmonic and plain magnitudes, so peak strengths are read from
    // the unfiltered frame.
    benchmark::DoNotOptimize(spectrum::peak_evidence(mags, mags, 44100, kN, 0.0f));
  }
}
BENCHMARK(BM_PeakEvidencePerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
