/*
 * Times taking a reservation from a pool and from a credit already held; r leaves scope inside the
 * loop, so its destruction is timed as well.
 */
#include <benchmark/benchmark.h>

#include "dsp/memory/resources.h"

namespace {

void BM_ReserveRelease(benchmark::State& state) {
  const dsp::ResourcePool pool({1 << 30, 1 << 20});
  for (auto _ : state) {
    auto r = pool.reserve(4096, 1);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ReserveRelease)->Name("ResourcePool/reserve_release");

void BM_CreditTake(benchmark::State& state) {
  const dsp::ResourcePool pool({1ull << 62, 1ull << 62});
  // The whole credit is reserved once, before timing.
  dsp::ResourceCredit credit(*pool.reserve(1ull << 61, 1ull << 61));
  for (auto _ : state) {
    auto r = credit.take(64, 1);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CreditTake)->Name("ResourceCredit/take_release");

}  // namespace
