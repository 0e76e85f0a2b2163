#include <benchmark/benchmark.h>

#include <string>

#include "brisquel/service/presets/builtin_catalog.h"

namespace {

// What the engine pays at start: the manifest read and one compile per modular preset.
void BM_BuiltinCatalog(benchmark::State& state) {
  for (auto _ : state) {
    brisquel::PresetCatalog catalog = brisquel::builtin_catalog();
    benchmark::DoNotOptimize(catalog);
  }
}
BENCHMARK(BM_BuiltinCatalog)->Unit(benchmark::kMillisecond);

// Each of the ten factory patches a manifest may name, raised and compiled.
void BM_ModularPresetSpec(benchmark::State& state) {
  static const char* const kWords[] = {
      "modular:init",      "modular:fm-bell", "modular:wavetable-pad",   "modular:ladder-bass",
      "modular:filter-bank", "modular:additive", "modular:unison",        "modular:mono-lead",
      "modular:sync-oscillator", "modular:wavefolder"};
  const char* word = kWords[state.range(0)];
  state.SetLabel(word);
  for (auto _ : state) {
    auto spec = brisquel::preset_spec(word);
    if (!spec) state.SkipWithError("the factory patch does not compile");
    benchmark::DoNotOptimize(spec);
  }
}
BENCHMARK(BM_ModularPresetSpec)->DenseRange(0, 9)->Unit(benchmark::kMicrosecond);

}  // namespace
