// Per-call cost of the program operations the audio thread and the host's
// automation reach: a plain value set on a program, and the heard patch.

#include <benchmark/benchmark.h>

#include "nattle/model/program.h"

namespace {

using namespace nattle;

Program blended() {
  Program p = initial_program();
  p.scenes[1] = *Scene::from_factory(42);
  p.morph = 0.35f;
  return p;
}

void BM_ProgramSetPlainValue(benchmark::State& state) {
  const Program start = blended();
  float value = 0.0f;
  for (auto _ : state) {
    Program p = start;
    // Alternating values so that each call really stores.
    value = value > 100.0f ? 20.0f : value + 7.0f;
    p.set_plain_value(fx::mixbus::kWidth, value);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_ProgramSetPlainValue);

void BM_ProgramHeardPatch(benchmark::State& state) {
  const Program p = blended();
  for (auto _ : state) benchmark::DoNotOptimize(p.heard_patch());
}
BENCHMARK(BM_ProgramHeardPatch);

}  // namespace
