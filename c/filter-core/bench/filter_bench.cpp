#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "filter/state_variable_filter.h"

namespace {

std::vector<float> noise(std::size_t n) {
  std::mt19937 gen(2);
  std::uniform_real_distribution<float> v(-1, 1);
  std::vector<float> out(n);
  for (auto& x : out) x = v(gen);
  return out;
}

void BM_StateVariableFilterStep(benchmark::State& state) {
  const auto input = noise(4096);
  filter::StateVariableFilter f(48000);
  f.set_cutoff_resonance(1800, 0.7f);
  for (auto _ : state) {
    float acc = 0;
    for (float x : input) acc += f.step(x);
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * input.size());
}

}  // namespace

BENCHMARK(BM_StateVariableFilterStep);
