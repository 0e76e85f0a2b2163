/*
 * Times interval arithmetic at two scales: single Enclosure operations, then the packed kernels
 * that process a whole row of lanes per call. The packed runs take an argument that selects the
 * baseline or the AVX2 kernel, and both choices get identical operands, so their times compare
 * directly. Operands are built before the timed loop, and results pass through DoNotOptimize so
 * that the work is not discarded.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "base/cpu_features.h"
#include "dsp/enclosure.h"
#include "dsp/enclosure/packed.h"

namespace {

using dsp::Enclosure;

// Op is a template argument, so the call is bound at compile time and no function pointer is
// loaded in the loop. One pair of operands serves all the operations: b is [0.999, 1.001], which
// excludes zero, so division is well defined too.
template <Enclosure (*Op)(Enclosure, Enclosure)>
void BM_EnclosureOp(benchmark::State& state) {
  Enclosure a{0.75, 1.25};
  const Enclosure b{0.999, 1.001};
  for (auto _ : state) {
    // Tells the compiler that a may have changed; without it the result could be computed once,
    // outside the loop.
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
    // The lanes are updated in place and not reset, so they widen by about 1e-12 on each side per
    // iteration, or about 1e-6 after a million.
    Enclosure::add_to_each(lanes, e);
    benchmark::DoNotOptimize(lanes);
  }
}
BENCHMARK(BM_AddToEach)->Name("Enclosure/add_to_each");

}  // namespace

namespace {

// 24 lanes: a row of 24-tap coefficients, as in the certified integrators' inner loops.
std::vector<dsp::Enclosure> packed_row(double base) {
  std::vector<dsp::Enclosure> row(24);
  for (std::size_t i = 0; i < row.size(); ++i) {
    // Lanes get distinct values: with base 0.5 they run from 0.5 to 0.73, each 1e-9 wide.
    const double v = base + 0.01 * static_cast<double>(i);
    row[i] = {v, v + 1e-9};
  }
  return row;
}

void BM_PackedHorner(benchmark::State& state) {
  const auto source = packed_row(0.5);
  auto destination = packed_row(0.25);
  const dsp::Enclosure x{0.125, 0.1250001};
  const bool avx2 = state.range(0) != 0;
  // Executing AVX2 instructions on a CPU that lacks them faults, so the run must end here, before
  // the kernel is reached.
  if (avx2 && !(base::cpu_features() & base::kCpuAvx2)) {
    state.SkipWithError("no AVX2");
    return;
  }
  // The destination is not refilled between iterations, so what one call leaves there is what the
  // next one starts from.
  for (auto _ : state) {
    (avx2 ? dsp::packed_enclosure_horner_avx2 : dsp::packed_enclosure_horner_sse2)(x, source,
                                                                                   destination);
    benchmark::DoNotOptimize(destination.data());
  }
}
BENCHMARK(BM_PackedHorner)->Name("packed_enclosure_horner/24")->ArgName("avx2")->Arg(0)->Arg(1);

void BM_PackedEval(benchmark::State& state) {
  const auto source = packed_row(0.5);
  auto destination = packed_row(0.25);
  const dsp::Enclosure x{1e-3, 1.0000001e-3};
  const bool avx2 = state.range(0) != 0;
  if (avx2 && !(base::cpu_features() & base::kCpuAvx2)) {
    state.SkipWithError("no AVX2");
    return;
  }
  for (auto _ : state) {
    (avx2 ? dsp::packed_enclosure_eval_avx2 : dsp::packed_enclosure_eval_sse2)(x, source,
                                                                               destination);
    benchmark::DoNotOptimize(destination.data());
  }
}
BENCHMARK(BM_PackedEval)->Name("packed_enclosure_eval/24")->ArgName("avx2")->Arg(0)->Arg(1);

void BM_PackedSymmetric(benchmark::State& state) {
  const auto first = packed_row(0.5);
  const auto second = packed_row(0.75);
  auto destination = packed_row(0.25);
  const bool avx2 = state.range(0) != 0;
  if (avx2 && !(base::cpu_features() & base::kCpuAvx2)) {
    state.SkipWithError("no AVX2");
    return;
  }
  for (auto _ : state) {
    // This routine takes the AVX2 choice as its first argument, so unlike the two benchmarks
    // above, any dispatch inside it is part of the time.
    dsp::packed_enclosure_symmetric(avx2, 1e-3, first, second, destination);
    benchmark::DoNotOptimize(destination.data());
  }
  state.SetItemsProcessed(state.iterations() * 24);  // lanes
}
BENCHMARK(BM_PackedSymmetric)
    ->Name("packed_enclosure_symmetric/24")
    ->ArgName("avx2")
    ->Arg(0)
    ->Arg(1);

void BM_GaussRow(benchmark::State& state) {
  std::array<dsp::Enclosure, 8> a, b, acc{};
  for (std::size_t m = 0; m < 8; ++m) {
    // The lower ends mirror each other: a rises from 0.25 to 0.32 while b falls from 0.75 to 0.68,
    // so each pair sums to about 1.
    a[m] = {0.25 + 0.01 * m, 0.25 + 0.01 * m + 1e-12};
    b[m] = {0.75 - 0.01 * m, 0.75 - 0.01 * m + 1e-12};
  }
  // The binomial coefficients of order 7, which sum to 128.
  const std::array<double, 8> w{1, 7, 21, 35, 35, 21, 7, 1};
  const dsp::Enclosure x{1e-3, 1.0000001e-3};
  const bool avx2 = state.range(0) != 0;
  if (avx2 && !(base::cpu_features() & base::kCpuAvx2)) {
    state.SkipWithError("no AVX2");
    return;
  }
  for (auto _ : state) {
    if (avx2) {
      dsp::gauss_row_accumulate_avx2(x, a, b, w, acc);
    } else {
      // The four-lane routine needs two calls, at lanes 0 and 4, to cover the eight lanes that the
      // AVX2 routine handles in one; dropping either would make the comparison unequal.
      dsp::reflected_product_accumulate4(x, a, b, w, acc, 0);
      dsp::reflected_product_accumulate4(x, a, b, w, acc, 4);
    }
    benchmark::DoNotOptimize(acc.data());
  }
}
BENCHMARK(BM_GaussRow)->Name("gauss_row_accumulate")->ArgName("avx2")->Arg(0)->Arg(1);

}  // namespace
