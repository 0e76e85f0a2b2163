/*
 * Times PhasorBall::mul as a dependent chain: each product is the next call's operand, so the
 * figure reflects latency, not throughput.
 */
#include <benchmark/benchmark.h>

#include "dsp/phasor_ball.h"

namespace {

using dsp::PhasorBall;

void BM_PhasorBallMul(benchmark::State& state) {
  PhasorBall a{0.6, 0.8, 1e-15};
  // The centre is (cos 0.2, sin 0.2), of modulus one, so repeated products neither grow nor
  // vanish.
  const PhasorBall step{0.9800665778412416, 0.19866933079506122, 2e-16};
  for (auto _ : state) {
    a = PhasorBall::mul(a, step);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_PhasorBallMul)->Name("PhasorBall/mul");

}  // namespace
