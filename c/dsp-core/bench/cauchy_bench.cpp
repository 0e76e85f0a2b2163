// The Cauchy tail bound of a 20-coefficient phase with three amplitude factors: plain, with
// the power cache, and with the phase plan (and the power cache) that a panel keeps across
// its repeated calls.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

#include "dsp/cauchy/bounds.h"

namespace {

struct Problem {
  std::array<dsp::Enclosure, 20> phase{};
  std::array<std::array<dsp::Enclosure, 20>, 3> factors{};
  std::array<std::span<const dsp::Enclosure>, 3> views{};

  Problem() {
    for (std::size_t k = 0; k < 20; ++k) {
      const double v = std::sin(double(k) + 1.0) * std::pow(0.3, double(k));
      phase[k] = {v - 1e-15, v + 1e-15};
      for (std::size_t j = 0; j < 3; ++j) {
        const double f = std::cos(double(k * 3 + j)) * std::pow(0.5, double(k));
        factors[j][k] = {f, f + 1e-14};
      }
    }
    for (std::size_t j = 0; j < 3; ++j) views[j] = factors[j];
  }
};

// Argument: 0 plain, 1 power cache, 2 phase plan with the power cache.
void BM_CauchyTailBound(benchmark::State& state) {
  const Problem p;
  dsp::TailPowerCache powers;
  dsp::CauchyPhasePlan plan(p.phase.data());
  if (!dsp::cauchy_tail_bound(p.phase, p.views, 0.8, 3, 0.9, 24).certified) {
    state.SkipWithError("the problem is not certified");
    return;
  }
  for (auto _ : state) {
    dsp::CauchyTailBound b;
    switch (state.range(0)) {
      case 0:
        b = dsp::cauchy_tail_bound(p.phase, p.views, 0.8, 3, 0.9, 24);
        break;
      case 1:
        b = dsp::cauchy_tail_bound_powers(p.phase, p.views, 0.8, 3, 0.9, 24, powers);
        break;
      default:
        b = dsp::cauchy_tail_bound_cached(plan, p.views, 0.8, 3, 0.9, 24, &powers);
        break;
    }
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_CauchyTailBound)->ArgName("cache")->Arg(0)->Arg(1)->Arg(2);

}  // namespace
