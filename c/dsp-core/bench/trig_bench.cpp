/*
 * Times the sine and cosine of angles given in turns, as fractions and as intervals, varying the
 * angle on each call.
 */
#include <benchmark/benchmark.h>

#include <cstdint>

#include "dsp/spectral_proof/trig.h"

namespace {

void BM_TurnSinCosRational(benchmark::State& state) {
  std::int64_t k = 1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dsp::turn_sincos_rational(k, 4093));
    // Runs k through 1 to 4092 and back to 1, so it never lands on a whole turn.
    k = k % 4092 + 1;
  }
}
BENCHMARK(BM_TurnSinCosRational)->Name("turn_sincos_rational/k_of_4093");

void BM_TurnSinCosRationalQuarter(benchmark::State& state) {
  std::int64_t k = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dsp::turn_sincos_rational(k, 4096));
    // Visits 0, 1024, 2048 and 3072 of 4096: exact quarter turns only.
    k = (k + 1024) % 4096;
  }
}
BENCHMARK(BM_TurnSinCosRationalQuarter)->Name("turn_sincos_rational/quarter_turns");

void BM_TurnSinCosInterval(benchmark::State& state) {
  double a = 0.01;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dsp::turn_sincos_interval(a, a + 1e-3));
    // Restarts once a passes 0.9, so the interval's upper end stays below 0.915, within one turn.
    a = a > 0.9 ? 0.01 : a + 0.0137;
  }
}
BENCHMARK(BM_TurnSinCosInterval)->Name("turn_sincos_interval");

}  // namespace
