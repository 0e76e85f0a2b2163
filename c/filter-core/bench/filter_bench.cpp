/*
 * Measures the time per sample of the state-variable filter and of the ladder's basic, accurate
 * and multi-lane forms. Each benchmark sets up its filters and 4096 noise samples before the timed
 * loop, so only filtering is measured, and filter states carry over between iterations.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "filter/ladder_filter.h"
#include "filter/state_variable_filter.h"

namespace {

std::vector<float> noise(std::size_t n) {
  // The fixed seed gives every benchmark the same input, so their rates can be compared.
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
    // Consuming the sum keeps the compiler from discarding the filtering as unused work.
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
  // The same settings as the basic run: 2000 Hz, resonance 1, 12 dB drive (a gain of about 3.98),
  // full saturation, no compensation.
  f.apply_parameters_precise({2000, 1.0, 12, 1, 0});
  for (auto _ : state) {
    double acc = 0;
    for (float x : input) acc += f.process_precise(x)[3];
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(state.iterations() * input.size());
}

// Argument: filters stepped together through process_precise_lanes, each with its own
// cutoff and drive (so their solves' iteration counts differ), per sample.
void BM_LadderAccurateLanes(benchmark::State& state) {
  const auto voices = static_cast<std::size_t>(state.range(0));
  const auto input = noise(4096);
  std::vector<filter::LadderFilter> filters;
  std::vector<filter::LadderFilter*> lanes;
  for (std::size_t v = 0; v < voices; ++v) {
    filters.emplace_back(48000.0f);
    filters.back().apply_parameters_precise(
        {1500.0 + 400.0 * static_cast<double>(v), 1.0, 12.0 + static_cast<double>(v), 1, 0});
  }
  // Pointers are taken only once the vector is complete, since emplace_back may reallocate and
  // leave earlier ones dangling.
  for (auto& f : filters) lanes.push_back(&f);
  std::vector<double> x(voices);
  std::vector<filter::LadderOutputsPrecise> out(voices);
  for (auto _ : state) {
    double acc = 0;
    for (std::size_t n = 0; n < input.size(); ++n) {
      // Each voice reads the noise 97 samples further on, wrapping at the end: n = 4000, v = 1
      // reads sample 1.
      for (std::size_t v = 0; v < voices; ++v) x[v] = input[(n + 97 * v) % input.size()];
      filter::process_precise_lanes(lanes.data(), x.data(), out.data(), voices);
      acc += out[0][3];
    }
    benchmark::DoNotOptimize(acc);
  }
  // Counting every voice's samples makes the rate comparable with BM_LadderAccurate.
  state.SetItemsProcessed(state.iterations() * input.size() * voices);
}

}  // namespace

BENCHMARK(BM_StateVariableFilterStep);
BENCHMARK(BM_LadderBasic);
BENCHMARK(BM_LadderAccurate);
// Running every count from 1 to 8 also shows the cost of partly filled groups of four, such as 5
// voices.
BENCHMARK(BM_LadderAccurateLanes)->DenseRange(1, 8);
