#include <benchmark/benchmark.h>

#include <array>

#include "dsp/enclosure.h"

namespace {

using dsp::Enclosure;

template <Enclosure (*Op)(Enclosure, Enclosure)>
void BM_EnclosureOp(benchmark::State& state) {
  Enclosure a{0.75, 1.25};
  const Enclosure b{0.999, 1.001};
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    Enclosure r = Op(a, b);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_EnclosureOp<&Enclosure::add>)->Name("Enclosure/add");
BENCHMARK(BM_EnclosureOp<&Enclosure::sub>)->Name("Enclosure/sub");
BENCHMARK(BM_EnclosureOp<&Enclosure::mul>)->Name("Enclosure/mul");
BENCHMARK(BM_EnclosureOp<&Enclosure::div>)->Name("Enclosure/div");
BENCHMARK(BM_EnclosureOp<&Enclosure::clamp_to>)->Name("Enclosure/clamp_to");

void BM_AddToEach(benchmark::State& state) {
  std::array<Enclosure, 8> lanes{};
  for (int i = 0; i < 8; ++i) lanes[i] = {i - 0.5, i + 0.5};
  const Enclosure e{-1e-12, 1e-12};
  for (auto _ : state) {
    Enclosure::add_to_each(lanes, e);
    benchmark::DoNotOptimize(lanes);
  }
}
BENCHMARK(BM_AddToEach)->Name("Enclosure/add_to_each");

}  // namespace
