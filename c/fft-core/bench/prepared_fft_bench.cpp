// One forward plus one inverse transform with a prepared plan, at the sizes the
// convolver uses (2 x its block).

#include <benchmark/benchmark.h>

#include <vector>

#include "fft/prepared_fft.h"
#include "testing/signals.h"

namespace {

void BM_PreparedFftForwardInverse(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const fft::PreparedFft plan(n);
  std::vector<float> re = testing_support::noise(n, 5), im = testing_support::noise(n, 6);
  for (auto _ : state) {
    plan.forward(re, im);
    plan.inverse(re, im);
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
  }
}
BENCHMARK(BM_PreparedFftForwardInverse)
    ->Arg(32)
    ->Arg(512)
    ->Arg(8192)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
