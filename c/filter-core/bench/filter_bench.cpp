#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "filter/ladder_filter.h"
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

// Per sample, driven hard enough that the saturating solve iterates.
void BM_LadderBasic(benchmark::State& state) {
  const auto input = noise(4096);
  filter::LadderFilter f(48000);
  f.apply_parameters({2000, 1.0f, 12, 1, 0});
  for (auto _ : state) {
    float acc = 0;
    for (float x : input) acc += f.process(x)[3];
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * input.size());
}

void BM_LadderAccurate(benchmark::State& state) {
  const auto input = noise(4096);
  filter::LadderFilter f(48000);
  f.apply_parameters_precise({2000, 1.0, 12, 1, 0});
  for (auto _ : state) {
    double acc = 0;
    for (float x : input) acc += f.process_precise(x)[3];
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * input.size());
}

}  // namespace

BENCHMARK(BM_StateVariableFilterStep);
BENCHMARK(BM_LadderBasic);
BENCHMARK(BM_LadderAccurate);
