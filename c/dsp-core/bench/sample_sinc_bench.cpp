#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "dsp/sample_sinc/sinc_table.h"

namespace {

struct Reads {
  std::vector<float> left, right;
  dsp::SincRowRef reads[8];
  dsp::SincWindowPair windows[8];
  Reads() : left(64 * 8), right(64 * 8) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> v(-1, 1);
    for (auto& x : left) x = v(gen);
    for (auto& x : right) x = v(gen);
    const auto& table = dsp::SincTable::get();
    for (int i = 0; i < 8; ++i) {
      reads[i] = {table.row(std::size_t(3 * i), std::size_t(60 * i)), 0.125 * i, 0.1 * i};
      windows[i] = {left.data() + 64 * i, right.data() + 64 * i};
    }
  }
};

const dsp::SincKernels& set_of(const benchmark::State& state) {
  return state.range(0) ? dsp::SincKernels::balanced() : dsp::SincKernels::plain();
}

void BM_SincRead1(benchmark::State& state) {
  const Reads r;
  const auto& set = set_of(state);
  state.SetLabel(set.name);
  for (auto _ : state) {
    auto s = set.read1(r.reads[5], r.windows[5].left, r.windows[5].right);
    benchmark::DoNotOptimize(s);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_SincRead4(benchmark::State& state) {
  const Reads r;
  const auto& set = set_of(state);
  state.SetLabel(set.name);
  dsp::SincSample out[4];
  for (auto _ : state) {
    set.read4(out, r.reads, r.windows);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 4);
}

void BM_SincRead8(benchmark::State& state) {
  const Reads r;
  const auto& set = set_of(state);
  state.SetLabel(set.name8);
  dsp::SincSample out[8];
  for (auto _ : state) {
    set.read8(out, r.reads, r.windows);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 8);
}

void BM_SincTableBuild(benchmark::State& state) {
  std::vector<float> values(dsp::kSincTableValues);
  for (auto _ : state) {
    dsp::SincTable::build(values.data());
    benchmark::DoNotOptimize(values.data());
  }
}

}  // namespace

// Argument 0: the plain set, 1: the balanced set.
BENCHMARK(BM_SincRead1)->Arg(0)->Arg(1);
BENCHMARK(BM_SincRead4)->Arg(0)->Arg(1);
BENCHMARK(BM_SincRead8)->Arg(0)->Arg(1);
BENCHMARK(BM_SincTableBuild)->Unit(benchmark::kMillisecond);
