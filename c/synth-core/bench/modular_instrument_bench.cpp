// The modular instrument on the audio thread: 16 sounding voices of the base factory patch
// rendering blocks of 512 frames, and one host parameter write with its effective-value
// refresh handed to every voice.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "synth/modular_instrument.h"

namespace {

using namespace synth;

std::unique_ptr<ModularInstrument> base_instrument() {
  auto program = compile_patch(authored_factory_preset(0));
  if (!program) std::abort();
  return ModularInstrument::build(*program, 48000.0f, 16);
}

void SixteenVoicesBlock(benchmark::State& state) {
  auto host = base_instrument();
  for (std::uint8_t k = 0; k < 16; ++k)
    host->note_on(static_cast<std::uint8_t>(48 + k), 0.0f, 0.8f);
  std::vector<float> l(512), r(512);
  for (auto _ : state) {
    std::fill(l.begin(), l.end(), 0.0f);
    std::fill(r.begin(), r.end(), 0.0f);
    host->render(l, r);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["sounding"] = host->active_voice_count();
  state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(SixteenVoicesBlock)->Unit(benchmark::kMicrosecond);

// Alternating values so that every write changes the effective value and reaches the voices.
void WriteParameterWithRefresh(benchmark::State& state) {
  auto host = base_instrument();
  const Program& p = host->program();
  const ExecutableNode* target = nullptr;
  for (const ExecutableNode& n : p.layout.nodes) {
    if (!n.kind.parameter_specs().empty()) {
      target = &n;
      break;
    }
  }
  if (target == nullptr) {
    state.SkipWithError("the base patch has no parameter");
    return;
  }
  const ParameterAddress address{target->id, target->kind.parameter_specs()[0].key};
  const auto& spec = target->kind.parameter_specs()[0];
  const float values[2] = {spec.minimum, spec.maximum};
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(host->write_parameter(address, ParameterValue{values[i & 1]}));
    ++i;
  }
}
BENCHMARK(WriteParameterWithRefresh);

}  // namespace
